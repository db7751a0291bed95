// The five translucent rings round the planet, innermost first: their radii
// in the planet's own units (the planet's radius is 30) and their opacity.
#pragma once

struct SceneRing {
    double inner;
    double outer;
    float alpha;
};

inline constexpr SceneRing kSceneRings[] = {
    {35.0, 37.0, 0.2f}, {37.5, 38.5, 0.4f}, {38.5, 42.0, 0.6f}, {42.5, 43.0, 0.5f}, {43.5, 46.0, 0.2f},
};
inline constexpr int kSceneRingCount = sizeof kSceneRings / sizeof kSceneRings[0];
