/* The scene's cost floor, drawn: what the floor programs share whatever
 * window system shows it. SceneSetUp takes the current context and the
 * window's size; SceneDraw draws one frame (the caller swaps).
 *
 * The picture is the saver's own scene module (src/scene/Scene.h), called in
 * the order the saver's drawing window calls it: the view, then the planet's
 * texture, once; then each frame the planet and rings, then the credit line.
 * Only the picture's source differs: the saver takes it from its resources,
 * the floor from the BMP file. */
#ifndef VELOMIRE_BENCH_SCENE_DRAW_H
#define VELOMIRE_BENCH_SCENE_DRAW_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "Scene.h"

#ifndef VELOMIRE_PLANET_BMP
#define VELOMIRE_PLANET_BMP "res/planet.bmp"
#endif

enum { kPlanetWidth = 512, kPlanetHeight = 256 };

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
    SceneSetUpView(width, height);
    SceneUploadPlanet(pixels, kPlanetWidth, kPlanetHeight);
    free(pixels);
}

static void SceneDraw(void) {
    SceneDrawPlanetAndRings(&g_spin);
    SceneDrawBanner();
}

#endif
