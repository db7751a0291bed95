/*
 * Compares two durations and words the warning, keeping no state.
 */
#include "sources/BlankDelay.h"

namespace idle {

std::string BlankDelayWarning(unsigned seconds, unsigned blankDelaySeconds) {
    // A blank delay of 0 never warns. Against 300, a timeout of 299 passes and 300 warns.
    if (blankDelaySeconds == 0 || seconds < blankDelaySeconds) return "";
    return "the desktop blanks the screen after " + std::to_string(blankDelaySeconds) +
           " s, not later than the timeout of " + std::to_string(seconds) +
           " s: the saver would only start behind a dark screen; choose a shorter timeout or a longer blank delay";
}

}  // namespace idle
