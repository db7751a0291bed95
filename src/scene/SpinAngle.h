// The planet's spin: 0.2 degrees more each frame, back to exactly 0 once the
// angle has passed 360. Single precision on purpose: the cycle it gives
// (1801 frames) is part of how the animation looks.
#pragma once

inline float NextSpinAngle(float fAngle) {
    if (fAngle > 360.0f) return 0.0f;
    return fAngle + 0.2f;
}
