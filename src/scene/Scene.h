// The saver's picture in plain OpenGL 1.1 and GLU, with no window system:
// the view and GL state of the set-up, the planet's texture, and each
// frame's planet, rings and credit line. The caller owns the context (it is
// current on the calling thread) and the swap.
//
// C linkage and C types, so that the C floor programs of the benchmark draw
// through these very functions.
#ifndef VELOMIRE_SCENE_H
#define VELOMIRE_SCENE_H

#ifdef __cplusplus
extern "C" {
#endif

// The planet's texture name, used directly: never generated, never deleted.
enum { kScenePlanetTexture = 1 };

// The projection for a window of this size (a window with no height gets a
// square view) and the state every frame relies on: depth test, blending.
// NOTE: no matrix mode is selected: the perspective goes onto the model-view
// matrix, and every frame pushes and pops its transforms above it.
void SceneSetUpView(int width, int height);

// Uploads the planet's picture into kScenePlanetTexture and turns texturing
// on. The pixels are 24-bit BGR, bottom row first, rows without padding.
void SceneUploadPlanet(const void* bgrPixels, int width, int height);

// Starts a frame: clears it, steps *spinDegrees by one frame, and draws the
// textured planet at that spin inside its five translucent rings.
void SceneDrawPlanetAndRings(float* spinDegrees);

// The credit line near the top left, opaque, in the 8 x 13 bitmap font. It
// sets no colour of its own: the raster position latches the current colour
// and texture coordinates that the frame left behind.
void SceneDrawBanner(void);

#ifdef __cplusplus
}
#endif

#endif
