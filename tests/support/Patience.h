// How much longer than usual the process tests wait, for machines where the
// programs run many times slower (an emulated PC): the factor in
// VELOMIRE_TEST_PATIENCE, 1 when unset. Outcomes are checked, never speed.
#pragma once
#include <cstdlib>

inline int Patient(int ms) {
    static const int factor = [] {
        const char* value = std::getenv("VELOMIRE_TEST_PATIENCE");
        const int n = value != nullptr ? std::atoi(value) : 1;
        return n > 1 ? n : 1;
    }();
    return ms * factor;
}
