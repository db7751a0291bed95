// One frame of the scene: the textured planet, its five translucent rings,
// the credit line, then the swap.
#include "DrawWnd.h"
#include "SpinAngle.h"

namespace {

struct Ring {
    GLdouble inner;
    GLdouble outer;
    GLfloat alpha;
};

const Ring kRings[] = {
    {35.0, 37.0, 0.2f}, {37.5, 38.5, 0.4f}, {38.5, 42.0, 0.6f}, {42.5, 43.0, 0.5f}, {43.5, 46.0, 0.2f},
};
const int kRingCount = sizeof kRings / sizeof kRings[0];

}  // namespace

void CDrawWnd::DrawFrame(CDC* pDC) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);  // takes effect at the next frame's clear

    // A quadric that cannot be had leaves its object out of this frame.
    GLUquadricObj* sphere = gluNewQuadric();
    GLUquadricObj* rings[kRingCount];
    for (int i = 0; i < kRingCount; ++i) rings[i] = gluNewQuadric();

    s_fSpinAngle = NextSpinAngle(s_fSpinAngle);

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -100.0f);
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);           // fixed lean of the spin axis
    glRotatef(s_fSpinAngle, 0.0f, 1.0f, 0.0f);    // the spin
    glRotatef(70.0f, 1.0f, 0.0f, 0.0f);           // polar axis 20 degrees off the spin axis

    glDisable(GL_BLEND);
    if (sphere != NULL) {
        gluQuadricTexture(sphere, GL_TRUE);
        glBindTexture(GL_TEXTURE_2D, kPlanetTexture);
        gluQuadricDrawStyle(sphere, GLU_FILL);
        gluSphere(sphere, 30.0, 30, 30);
    }
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    for (int i = 0; i < kRingCount; ++i) {
        glColor4f(0.0f, 0.0f, 1.0f, kRings[i].alpha);
        if (rings[i] != NULL) gluDisk(rings[i], kRings[i].inner, kRings[i].outer, 50, 10);
    }
    glEnable(GL_TEXTURE_2D);
    glPopMatrix();

    if (sphere != NULL) gluDeleteQuadric(sphere);
    for (int i = 0; i < kRingCount; ++i)
        if (rings[i] != NULL) gluDeleteQuadric(rings[i]);

    glDisable(GL_BLEND);
    DrawBanner();
    glEnable(GL_BLEND);

    ::SwapBuffers(pDC->GetSafeHdc());
}
