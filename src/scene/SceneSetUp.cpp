// The one-time part of the picture: the view, the GL state the frames rely
// on, and the planet's texture.
#include <GL/gl.h>
#include <GL/glu.h>

#include "Scene.h"

void SceneSetUpView(int width, int height) {
    // A window with no height yet would divide by zero; it gets a square view.
    const double aspect = height != 0 ? (double)width / (double)height : 1.0;
    gluPerspective(45.0, aspect, 1.0, 1000.0);
    glViewport(0, 0, width, height);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
}

void SceneUploadPlanet(const void* bgrPixels, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, kScenePlanetTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, bgrPixels);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLfloat)GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLfloat)GL_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLfloat)GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
}
