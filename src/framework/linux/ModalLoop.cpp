// What every driver's message box shares: the nested message loop that
// keeps timers and paints flowing to the program's windows while the box is
// open, and the text split into the lines it shows.
#include "LayerInternal.h"

namespace layer {

ModalOutcome RunModalLoop(const bool* done) {
    ModalOutcome outcome;
    while (!*done) {
        MSG msg;
        const FetchResult r = FetchMessage(&msg, NULL, 0, 0, true, true, done);
        if (r == FetchResult::Quit) {  // the box ends; the quit is the caller's loop's
            outcome.quit = true;
            outcome.quitCode = (int)msg.wParam;
            break;
        }
        if (r == FetchResult::Empty) break;
        DispatchMessageA(&msg);
    }
    return outcome;
}

std::vector<std::string> SplitLines(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            lines.emplace_back();
        else if (*p != '\r')
            lines.back() += *p;
    }
    return lines;
}

}  // namespace layer
