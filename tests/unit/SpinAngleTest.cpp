#include <gtest/gtest.h>

#include "SpinAngle.h"

TEST(SpinAngle, StepsByAFifthOfADegreeAndWrapsAfterPassing360) {
    float angle = 0.0f;
    angle = NextSpinAngle(angle);
    EXPECT_FLOAT_EQ(0.2f, angle);  // the first frame
    angle = NextSpinAngle(angle);
    EXPECT_FLOAT_EQ(0.4f, angle);

    EXPECT_EQ(0.0f, NextSpinAngle(360.0001f));
    EXPECT_GT(NextSpinAngle(360.0f), 360.0f);  // 360 itself is not past 360

    // Single-precision accumulation: frame 1800 lands just above 360, frame
    // 1801 at exactly 0, and the cycle then repeats every 1801 frames.
    angle = 0.0f;
    for (int frame = 1; frame <= 1800; ++frame) angle = NextSpinAngle(angle);
    EXPECT_NEAR(360.0036f, angle, 0.0005f);
    angle = NextSpinAngle(angle);
    EXPECT_EQ(0.0f, angle);
    for (int frame = 1; frame <= 1801; ++frame) angle = NextSpinAngle(angle);
    EXPECT_EQ(0.0f, angle);
}
