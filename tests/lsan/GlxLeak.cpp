// Sanitizer builds only: what the program does with GLX at start (the
// display opened, the windows' visual chosen: Mesa keeps records of that past
// the display's close, which the suppressions name) and, given "leak", a list
// that GLX allocates for the caller lost on purpose, which LeakSanitizer must
// still report through those suppressions.
#include <cstring>

#include "X11Internal.h"

namespace {

__attribute__((noinline)) void LoseTheFrameBufferConfigs() {
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(x11::X().dpy, x11::X().screen, &count);
    // NOTE: no XFree: this is the leak the test must see reported.
    __asm__ volatile("" : : "r"(configs) : "memory");
}

}  // namespace

int main(int argc, char** argv) {
    if (x11::EnsureDisplay() == nullptr || x11::ChooseWindowVisual() == nullptr) return 2;
    if (argc > 1 && strcmp(argv[1], "leak") == 0) LoseTheFrameBufferConfigs();
    return 0;
}
