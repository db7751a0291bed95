// The bench's private X server: the tests' own (tests/support/PrivateXvfb.h),
// at the size a row draws at, which the row's log reads back.
#pragma once
#include <string>

#include "PrivateXvfb.h"

namespace bench {

class Xvfb : public PrivateXvfb {
public:
    Xvfb(int width, int height)
        : PrivateXvfb(std::to_string(width) + "x" + std::to_string(height) + "x24"), width_(width), height_(height) {}
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
};

}  // namespace bench
