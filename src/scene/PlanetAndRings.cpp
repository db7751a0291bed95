// The frame's body: the clear, the textured planet at its spin, and its five
// translucent rings round it.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstddef>

#include "Rings.h"
#include "Scene.h"
#include "SpinAngle.h"

void SceneDrawPlanetAndRings(float* spinDegrees) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);  // takes effect at the next frame's clear

    // A quadric that cannot be had leaves its object out of this frame.
    GLUquadricObj* sphere = gluNewQuadric();
    GLUquadricObj* rings[kSceneRingCount];
    for (int i = 0; i < kSceneRingCount; ++i) rings[i] = gluNewQuadric();

    *spinDegrees = NextSpinAngle(*spinDegrees);

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -100.0f);
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);           // fixed lean of the spin axis
    glRotatef(*spinDegrees, 0.0f, 1.0f, 0.0f);    // the spin
    glRotatef(70.0f, 1.0f, 0.0f, 0.0f);           // polar axis 20 degrees off the spin axis

    glDisable(GL_BLEND);
    if (sphere != NULL) {
        gluQuadricTexture(sphere, GL_TRUE);
        glBindTexture(GL_TEXTURE_2D, kScenePlanetTexture);
        gluQuadricDrawStyle(sphere, GLU_FILL);
        gluSphere(sphere, 30.0, 30, 30);
    }
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    for (int i = 0; i < kSceneRingCount; ++i) {
        glColor4f(0.0f, 0.0f, 1.0f, kSceneRings[i].alpha);
        if (rings[i] != NULL) gluDisk(rings[i], kSceneRings[i].inner, kSceneRings[i].outer, 50, 10);
    }
    glEnable(GL_TEXTURE_2D);
    glPopMatrix();

    if (sphere != NULL) gluDeleteQuadric(sphere);
    for (int i = 0; i < kSceneRingCount; ++i)
        if (rings[i] != NULL) gluDeleteQuadric(rings[i]);
}
