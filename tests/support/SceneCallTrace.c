/* A preload that writes down the scene's GL and GLU calls of any program,
 * one line each with its arguments (floats exactly, pixel data as a hash),
 * so that two programs can be shown to draw the same scene.
 *   VELOMIRE_SCENE_TRACE         the file it writes
 *   VELOMIRE_SCENE_TRACE_FRAMES  how many frames it keeps (default 3)
 * It keeps everything up to the end of that many frames (a frame begins
 * with its glClear), then writes "end" and nothing more. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

static FILE* g_out;
/* g_frames counts the glClear calls seen while keeping. g_done is final: once set, by the last
   frame or a file that can't be opened, nothing more is written. */
static int g_frames, g_done;

/* The file is opened by the first traced call, not at load, so a program that makes none leaves no
   file. A failed open isn't tried again. */
static int Keeping(void) {
    if (g_done) return 0;
    if (g_out == NULL) {
        const char* path = getenv("VELOMIRE_SCENE_TRACE");
        if (path == NULL || (g_out = fopen(path, "w")) == NULL) {
            g_done = 1;
            return 0;
        }
    }
    return 1;
}

static void Note(const char* format, ...) {
    if (!Keeping()) return;
    va_list args;
    va_start(args, format);
    vfprintf(g_out, format, args);
    va_end(args);
    fputc('\n', g_out);
    /* Flushed line by line, so the trace is complete up to the last call even when the program is
       killed or leaves through _exit. */
    fflush(g_out);
}

/* Each byte is xored in before the multiplication, so the order of bytes counts; the product wraps
   at 64 bits. Null data gives the starting value whatever the size, so a call without pixels can
   be traced too. */
static unsigned long long Hash(const void* data, size_t size) {
    const unsigned char* p = data;
    unsigned long long h = 1469598103934665603ULL;
    for (size_t i = 0; p != NULL && i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

/* Declares the wrapper's own static pointer, looked up on its first call. RTLD_NEXT searches the
   libraries after this one; a plain lookup could find the wrapper itself and recurse without end. */
#define REAL(name) \
    static __typeof__(&name) real; \
    if (real == NULL) real = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

void glClear(GLbitfield mask) {
    REAL(glClear);
    const char* frames = getenv("VELOMIRE_SCENE_TRACE_FRAMES");
    /* With the default 3, clears one to three are written and the fourth makes 4 > 3, which ends
       the trace before its own line. Calls made ahead of the first clear are kept as well. */
    if (Keeping() && ++g_frames > (frames != NULL ? atoi(frames) : 3)) {
        /* Has to come before g_done is set, since Note() writes nothing afterwards. */
        Note("end");
        g_done = 1;
    }
    Note("glClear %x", mask);
    /* The real call is made whether or not the trace is still kept, so the program goes on drawing
       as usual. */
    real(mask);
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    REAL(glClearColor);
    /* %a prints the value in hexadecimal without rounding, 0.5 as 0x1p-1, so a difference in the
       last bit shows. */
    Note("glClearColor %a %a %a %a", r, g, b, a);
    real(r, g, b, a);
}
void glPushMatrix(void) {
    REAL(glPushMatrix);
    Note("glPushMatrix");
    real();
}
void glPopMatrix(void) {
    REAL(glPopMatrix);
    Note("glPopMatrix");
    real();
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    REAL(glTranslatef);
    Note("glTranslatef %a %a %a", x, y, z);
    real(x, y, z);
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    REAL(glRotatef);
    Note("glRotatef %a %a %a %a", angle, x, y, z);
    real(angle, x, y, z);
}
void glEnable(GLenum cap) {
    REAL(glEnable);
    /* Enums are written in hex, as the GL headers give them: GL_DEPTH_TEST comes out as b71. */
    Note("glEnable %x", cap);
    real(cap);
}
void glDisable(GLenum cap) {
    REAL(glDisable);
    Note("glDisable %x", cap);
    real(cap);
}
void glBindTexture(GLenum target, GLuint name) {
    REAL(glBindTexture);
    /* The texture's name is part of the line, so two traces match only when both programs use the
       same names in the same order. */
    Note("glBindTexture %x %u", target, name);
    real(target, name);
}
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    REAL(glColor4f);
    Note("glColor4f %a %a %a %a", r, g, b, a);
    real(r, g, b, a);
}
void glPixelStorei(GLenum name, GLint value) {
    REAL(glPixelStorei);
    Note("glPixelStorei %x %d", name, value);
    real(name, value);
}
void glRasterPos3d(GLdouble x, GLdouble y, GLdouble z) {
    REAL(glRasterPos3d);
    Note("glRasterPos3d %a %a %a", x, y, z);
    real(x, y, z);
}
void glBitmap(GLsizei w, GLsizei h, GLfloat xo, GLfloat yo, GLfloat xm, GLfloat ym, const GLubyte* bits) {
    REAL(glBitmap);
    /* A bitmap row takes whole bytes: 10 pixels wide gives (10 + 7) / 8 = 2 bytes, and 12 rows
       make 24. This holds for rows packed with an unpack alignment of 1. */
    Note("glBitmap %d %d %a %a %a %a %llx", w, h, xo, yo, xm, ym, Hash(bits, (size_t)h * ((w + 7) / 8)));
    real(w, h, xo, yo, xm, ym, bits);
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    REAL(glViewport);
    Note("glViewport %d %d %d %d", x, y, w, h);
    real(x, y, w, h);
}
void glDepthFunc(GLenum func) {
    REAL(glDepthFunc);
    Note("glDepthFunc %x", func);
    real(func);
}
void glBlendFunc(GLenum src, GLenum dst) {
    REAL(glBlendFunc);
    Note("glBlendFunc %x %x", src, dst);
    real(src, dst);
}
/* The pixels' hash assumes 3 bytes a pixel and rows without padding: the
 * scene's own texture. */
void glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    REAL(glTexImage2D);
    /* The cast comes first so that the whole product is worked out in size_t: 64 by 64 pixels hash
       12288 bytes. */
    Note("glTexImage2D %x %d %d %d %d %d %x %x %llx", target, level, internal, w, h, border, format, type,
         Hash(pixels, (size_t)w * h * 3));
    real(target, level, internal, w, h, border, format, type, pixels);
}
void glTexParameterf(GLenum target, GLenum name, GLfloat value) {
    REAL(glTexParameterf);
    Note("glTexParameterf %x %x %a", target, name, value);
    real(target, name, value);
}
void glTexEnvf(GLenum target, GLenum name, GLfloat value) {
    REAL(glTexEnvf);
    Note("glTexEnvf %x %x %a", target, name, value);
    real(target, name, value);
}
GLUquadric* gluNewQuadric(void) {
    REAL(gluNewQuadric);
    GLUquadric* q = real();
    /* The quadric's address is left out here and in the calls that take one, since it can differ
       from run to run and would make equal scenes look different. */
    Note("gluNewQuadric");
    return q;
}
void gluDeleteQuadric(GLUquadric* q) {
    REAL(gluDeleteQuadric);
    Note("gluDeleteQuadric");
    real(q);
}
void gluQuadricTexture(GLUquadric* q, GLboolean on) {
    REAL(gluQuadricTexture);
    Note("gluQuadricTexture %d", on);
    real(q, on);
}
void gluQuadricDrawStyle(GLUquadric* q, GLenum style) {
    REAL(gluQuadricDrawStyle);
    Note("gluQuadricDrawStyle %x", style);
    real(q, style);
}
void gluSphere(GLUquadric* q, GLdouble radius, GLint slices, GLint stacks) {
    REAL(gluSphere);
    /* Slices and stacks are noted with the radius because they set how finely the sphere is
       divided, which changes the picture at the same size. */
    Note("gluSphere %a %d %d", radius, slices, stacks);
    real(q, radius, slices, stacks);
}
void gluDisk(GLUquadric* q, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
    REAL(gluDisk);
    Note("gluDisk %a %a %d %d", inner, outer, slices, loops);
    real(q, inner, outer, slices, loops);
}
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    REAL(gluPerspective);
    /* The aspect ratio is exact too, so programs compared by their traces need windows of the same
       proportions. */
    Note("gluPerspective %a %a %a %a", fovy, aspect, zNear, zFar);
    real(fovy, aspect, zNear, zFar);
}
