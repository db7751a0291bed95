/* The scene's cost floor, drawn: what the floor programs share whatever
 * window system shows it. SceneSetUp takes the current context and the
 * window's size; SceneDraw draws one frame (the caller swaps).
 *
 * The same work per frame as the saver: clear; the planet (a GLU sphere of
 * radius 30, 30 slices and stacks, textured with the 512 x 256 picture
 * uploaded once); five blended GLU disks of 50 slices and 10 loops; the same
 * transforms; the 71-character credit line as one glBitmap per character of
 * an 8 x 13 font. The glyph bits are a stand-in pattern: the cost of a
 * glBitmap call does not depend on which bits are set. */
#ifndef VELOMIRE_BENCH_SCENE_DRAW_H
#define VELOMIRE_BENCH_SCENE_DRAW_H

#include <GL/gl.h>
#include <GL/glu.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef VELOMIRE_PLANET_BMP
#define VELOMIRE_PLANET_BMP "res/planet.bmp"
#endif

enum { kPlanetWidth = 512, kPlanetHeight = 256, kGlyphHeight = 13, kGlyphCount = 95 };

static const char kCreditLine[] = "This ** FREE ** screensaver is designed by *** www.velomire.example ***";
static const struct {
    double inner, outer;
    float alpha;
} kRings[] = {{35.0, 37.0, 0.2f}, {37.5, 38.5, 0.4f}, {38.5, 42.0, 0.6f}, {42.5, 43.0, 0.5f}, {43.5, 46.0, 0.2f}};

static GLubyte g_font[kGlyphCount * kGlyphHeight];
static GLUquadricObj* g_sphere;
static GLUquadricObj* g_disk;
static float g_spin;

static uint32_t Le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The picture's pixels, bottom row first, BGR: the layout of a 24-bit BMP
 * whose rows (512 * 3 bytes) need no padding. */
static unsigned char* ReadPlanet(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    unsigned char header[54];
    unsigned char* pixels = NULL;
    if (fread(header, 1, sizeof header, f) == sizeof header && header[0] == 'B' && header[1] == 'M' &&
        Le32(header + 18) == kPlanetWidth && Le32(header + 22) == kPlanetHeight && header[28] == 24) {
        const size_t size = (size_t)kPlanetWidth * kPlanetHeight * 3;
        pixels = malloc(size);
        if (pixels != NULL &&
            (fseek(f, (long)Le32(header + 10), SEEK_SET) != 0 || fread(pixels, 1, size, f) != size)) {
            free(pixels);
            pixels = NULL;
        }
    }
    fclose(f);
    return pixels;
}

static void SceneSetUp(int argc, char** argv, int width, int height) {
    const char* path = VELOMIRE_PLANET_BMP;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') path = argv[i];
    unsigned char* pixels = ReadPlanet(path);
    if (pixels == NULL) {
        fprintf(stderr, "scene_floor: cannot read %s (a 512 x 256 24-bit BMP)\n", path);
        exit(1);
    }

    gluPerspective(45.0, height != 0 ? (double)width / height : 1.0, 1.0, 1000.0);
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);

    glBindTexture(GL_TEXTURE_2D, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, kPlanetWidth, kPlanetHeight, 0, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    free(pixels);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLfloat)GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLfloat)GL_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLfloat)GL_MODULATE);
    glEnable(GL_TEXTURE_2D);

    for (int i = 0; i < kGlyphCount * kGlyphHeight; ++i) g_font[i] = (GLubyte)(0x5a ^ (i * 37));
    g_sphere = gluNewQuadric();
    g_disk = gluNewQuadric();
    gluQuadricTexture(g_sphere, GL_TRUE);
    gluQuadricDrawStyle(g_sphere, GLU_FILL);
}

static void SceneDraw(void) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    g_spin = g_spin > 360.0f ? 0.0f : g_spin + 0.2f;
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -100.0f);
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(g_spin, 0.0f, 1.0f, 0.0f);
    glRotatef(70.0f, 1.0f, 0.0f, 0.0f);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 1);
    gluSphere(g_sphere, 30.0, 30, 30);
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    for (size_t i = 0; i < sizeof kRings / sizeof kRings[0]; ++i) {
        glColor4f(0.0f, 0.0f, 1.0f, kRings[i].alpha);
        gluDisk(g_disk, kRings[i].inner, kRings[i].outer, 50, 10);
    }
    glEnable(GL_TEXTURE_2D);
    glPopMatrix();

    /* The credit line, drawn as the saver draws it: blending off, texturing
     * on, colour left over from the last ring. */
    glDisable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos3d(-190.0, 190.0, -500.0);
    for (const char* c = kCreditLine; *c != '\0'; ++c)
        glBitmap(8, kGlyphHeight, 0.0f, 0.0f, 10.0f, 0.0f, &g_font[(size_t)(*c - 32) * kGlyphHeight]);
    glEnable(GL_BLEND);
}

#endif
