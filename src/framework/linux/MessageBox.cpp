// MessageBoxA and the box's rules, the same whichever driver draws it: the
// layout, the OK button and keys, the owner disabled while the box is open
// (its keyboard and mouse input dropped, see Queue.cpp), and the nested loop
// that keeps timers and paints flowing to the program's windows meanwhile.
#include "MessageBox.h"

#include <algorithm>
#include <cstdio>

#include "LayerInternal.h"
#include "MessageOutput.h"

namespace layer {

namespace {

using namespace box;

BoxIcon IconOf(UINT type) {
    const UINT kIconMask = 0xF0;  // MB_ICON* bits of the box's style
    if ((type & kIconMask) == (MB_ICONEXCLAMATION & kIconMask)) return BoxIcon::Exclamation;
    if ((type & kIconMask) == (MB_ICONSTOP & kIconMask)) return BoxIcon::Stop;
    return BoxIcon::NoIcon;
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

void Disable(HWND owner) {
    if (owner != NULL) S().disabled.push_back(owner);
}

void Enable(HWND owner) {
    std::vector<HWND>& disabled = S().disabled;
    auto it = std::find(disabled.begin(), disabled.end(), owner);
    if (owner != NULL && it != disabled.end()) disabled.erase(it);
}

// Dispatches messages until the box is done, the quit message or nothing left
// to wait for. A quit message ends the box; the caller posts it again once
// the box is gone, for its own loop to see.
struct ModalOutcome {
    bool quit = false;
    int quitCode = 0;
};

ModalOutcome RunModalLoop(const bool* done) {
    ModalOutcome outcome;
    while (!*done) {
        MSG msg;
        const FetchResult r = FetchMessage(&msg, NULL, 0, 0, true, true, done);
        if (r == FetchResult::Quit) {
            outcome.quit = true;
            outcome.quitCode = (int)msg.wParam;
            break;
        }
        if (r == FetchResult::Empty) break;
        DispatchMessageA(&msg);
    }
    return outcome;
}

}  // namespace

void LayOutBox(MessageBoxModel& box, int textWidth, int lineHeight) {
    const bool icon = box.icon != BoxIcon::NoIcon;
    const int iconSpace = icon ? kIconSize + kGap : 0;
    box.width = std::max(kMargin * 2 + iconSpace + textWidth, kMargin * 2 + kButtonWidth * 2);
    const int textHeight = lineHeight * (int)box.lines.size();
    const int bodyHeight = std::max(icon ? kIconSize : 0, textHeight);
    box.height = kMargin + bodyHeight + kGap + kButtonHeight + kGap;
    box.lineHeight = lineHeight;
    box.textX = kMargin + iconSpace;
    box.textTop = kMargin + (bodyHeight - textHeight) / 2;
    box.iconArea = {kMargin, kMargin, icon ? kIconSize : 0, icon ? kIconSize : 0};
    box.ok = {(box.width - kButtonWidth) / 2, box.height - kGap - kButtonHeight, kButtonWidth, kButtonHeight};
}

void OnBoxKey(MessageBoxModel& box, UINT vk) {
    if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE) box.done = true;
}

bool OnBoxButton(MessageBoxModel& box, bool press, int x, int y) {
    const bool wasPressed = box.okPressed;
    const bool inside = box.ok.Contains(x, y);
    if (press) {
        box.okPressed = inside;
    } else {
        if (box.okPressed && inside) box.done = true;
        box.okPressed = false;
    }
    return box.okPressed != wasPressed;
}

void WriteBoxToStandardError(const MessageBoxModel& box) {
    std::string line;  // one line per message in a daemon's log
    for (const std::string& part : box.lines) line += (line.empty() ? "" : " ") + part;
    common::WriteMessageLine(box.caption + ": " + line);
}

}  // namespace layer

using namespace layer;

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    MessageBoxModel box;
    box.owner = hWnd;
    box.caption = lpCaption != NULL ? lpCaption : "Error";
    box.lines = SplitLines(lpText != NULL ? lpText : "");
    box.icon = IconOf(uType);
    std::unique_ptr<BoxSurface> surface = D().openMessageBox(box);
    if (surface == nullptr) return IDOK;
    Disable(hWnd);
    const ModalOutcome outcome = RunModalLoop(&box.done);
    Enable(hWnd);
    surface.reset();
    if (outcome.quit) PostQuitMessage(outcome.quitCode);
    return IDOK;
}
