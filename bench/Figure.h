// A figure as the bench's tables print it: empty where it was not measured.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

inline std::string Figure(double v, int decimals = 1) {
    if (std::isnan(v)) return "";
    char text[32];
    snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

}  // namespace bench
