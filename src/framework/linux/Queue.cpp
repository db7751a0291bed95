// The message queue with the platform's priorities (posted and input messages,
// then the quit message, then WM_PAINT, then WM_TIMER), the timers, and the
// wait on the X connection. X events become messages through Input.cpp.
#include <poll.h>

#include <algorithm>

#include "X11Internal.h"

namespace x11 {

namespace {

bool InRange(UINT message, UINT minMsg, UINT maxMsg) {
    return (minMsg == 0 && maxMsg == 0) || (message >= minMsg && message <= maxMsg);
}

bool Matches(HWND hwnd, UINT message, HWND filter, UINT minMsg, UINT maxMsg) {
    return (filter == NULL || hwnd == filter) && InRange(message, minMsg, maxMsg);
}

bool IsMouseMessage(UINT message) {
    return message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL && message != WM_MOUSEWHEEL &&
           message != WM_MOUSEHWHEEL;
}

void Enqueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt, bool input) {
    S().posted.push_back({{hwnd, message, wParam, lParam, TickCount(), pt}, input});
}

void TranslatePendingEvents() {
    Display* dpy = S().dpy;
    if (dpy == nullptr) return;
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        ProcessEvent(ev);
    }
}

enum class Take { Got, Retry, Nothing };

Take TakePosted(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
    State& s = S();
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
        if (!Matches(it->msg.hwnd, it->msg.message, filter, minMsg, maxMsg)) continue;
        const QueuedMessage q = *it;
        if (q.input && IsDisabled(q.msg.hwnd)) {  // an open message box disables its owner
            s.posted.erase(it);
            return Take::Retry;
        }
        if (!remove) {
            *msg = q.msg;
            return Take::Got;
        }
        s.posted.erase(it);
        if (q.input && IsMouseMessage(q.msg.message)) {
            // As on the platform, the window may set the pointer's shape before it
            // sees the mouse message.
            s.cursorTarget = q.msg.hwnd;
            SendMessageA(q.msg.hwnd, WM_SETCURSOR, (WPARAM)q.msg.hwnd, MAKELPARAM(HTCLIENT, q.msg.message));
            if (StateOf(q.msg.hwnd) == nullptr) return Take::Retry;
        }
        *msg = q.msg;
        return Take::Got;
    }
    return Take::Nothing;
}

bool TakePaint(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg) {
    for (auto& entry : S().windows) {
        const WindowState& st = *entry.second;
        const HWND hwnd = ToHwnd(entry.first);
        if (st.invalid && !st.destroying && (st.style & WS_VISIBLE) &&
            Matches(hwnd, WM_PAINT, filter, minMsg, maxMsg)) {
            *msg = {hwnd, WM_PAINT, 0, 0, TickCount(), {0, 0}};
            return true;
        }
    }
    return false;
}

bool TakeTimer(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
    State& s = S();
    const Clock::time_point now = Clock::now();
    Timer* due = nullptr;
    for (Timer& t : s.timers)
        if (t.due <= now && Matches(t.hwnd, WM_TIMER, filter, minMsg, maxMsg) &&
            (due == nullptr || t.due < due->due))
            due = &t;
    if (due == nullptr) return false;
    *msg = {due->hwnd, WM_TIMER, due->id, (LPARAM)due->proc, TickCount(), {0, 0}};
    if (remove) {
        // One message per expiry however late it is taken: the next expiry
        // is the first point of the timer's grid after now, as the system's
        // periodic timers behave, so a late reader gets no burst of catch-up
        // ticks and a frame that overran loses no more than the ticks it
        // covered.
        const auto period = std::chrono::milliseconds(due->period);
        due->due += period;
        if (due->due <= now) due->due += period * ((now - due->due) / period + 1);
    }
    return true;
}

// Blocks until the X connection has input, the next timer is due or a grab
// is to be tried again.
void Wait() {
    State& s = S();
    int timeoutMs = -1;
    Clock::time_point next;
    bool haveNext = DaemonDeadline(&next);
    Clock::time_point grabRetry;
    if (NextGrabRetry(&grabRetry) && (!haveNext || grabRetry < next)) {
        next = grabRetry;
        haveNext = true;
    }
    for (const Timer& t : s.timers) {
        if (!haveNext || t.due < next) next = t.due;
        haveNext = true;
    }
    if (haveNext) {
        const auto left = next - Clock::now();
        timeoutMs = left <= Clock::duration::zero()
                        ? 0
                        : (int)std::chrono::ceil<std::chrono::milliseconds>(left).count();
    }
    pollfd pfds[2];
    nfds_t count = 0;
    if (s.dpy != nullptr) {
        XFlush(s.dpy);
        if (XQLength(s.dpy) > 0) return;
        pfds[count++] = {ConnectionNumber(s.dpy), POLLIN, 0};
    }
    if (DaemonWakeFd() >= 0) pfds[count++] = {DaemonWakeFd(), POLLIN, 0};
    poll(count > 0 ? pfds : nullptr, count, timeoutMs);
}

}  // namespace

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int xRoot, int yRoot) {
    const MonitorRect& m = S().primary;
    Enqueue(hwnd, message, wParam, lParam, {xRoot - m.x, yRoot - m.y}, true);
}

void PostNotice(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Enqueue(hwnd, message, wParam, lParam, {0, 0}, false);
}

void ForgetWindowMessages(HWND hwnd) {
    State& s = S();
    s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                  [hwnd](const QueuedMessage& q) { return q.msg.hwnd == hwnd; }),
                   s.posted.end());
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                   s.timers.end());
}

FetchResult FetchMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove, bool wait,
                         const bool* stop) {
    State& s = S();
    for (;;) {
        TranslatePendingEvents();
        RetryPendingGrab();
        ServiceDaemonHost();
        if (stop != nullptr && *stop) return FetchResult::Empty;
        const Take posted = TakePosted(msg, filter, minMsg, maxMsg, remove);
        if (posted == Take::Got) return FetchResult::Message;
        if (posted == Take::Retry) continue;
        if (s.quitPending && filter == NULL && InRange(WM_QUIT, minMsg, maxMsg)) {
            *msg = {NULL, WM_QUIT, (WPARAM)s.quitCode, 0, TickCount(), {0, 0}};
            if (remove) s.quitPending = false;
            return FetchResult::Quit;
        }
        if (TakePaint(msg, filter, minMsg, maxMsg)) return FetchResult::Message;
        if (TakeTimer(msg, filter, minMsg, maxMsg, remove)) return FetchResult::Message;
        if (!wait) return FetchResult::Empty;
        // Nothing can ever arrive without a display or a timer.
        if (s.dpy == nullptr && s.timers.empty()) return FetchResult::Empty;
        Wait();
    }
}

}  // namespace x11

using namespace x11;

BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (lpMsg == NULL) return -1;
    switch (FetchMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, true, nullptr)) {
    case FetchResult::Message:
        return TRUE;
    case FetchResult::Quit:
        return FALSE;
    default:
        return -1;
    }
}

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (lpMsg == NULL) return FALSE;
    return FetchMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0,
                        false, nullptr) != FetchResult::Empty;
}

LRESULT DispatchMessageA(const MSG* lpMsg) {
    if (lpMsg == NULL) return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
        ((TIMERPROC)lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, TickCount());
        return 0;
    }
    return SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd != NULL && StateOf(hWnd) == nullptr) return FALSE;
    PostNotice(hWnd, Msg, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    State& s = S();
    s.quitPending = true;
    s.quitCode = nExitCode;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    State& s = S();
    if (hWnd != NULL && StateOf(hWnd) == nullptr) return 0;
    if (uElapse < USER_TIMER_MINIMUM) uElapse = USER_TIMER_MINIMUM;
    if (uElapse > 0x7FFFFFFF) uElapse = 0x7FFFFFFF;
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(uElapse);
    if (hWnd == NULL && nIDEvent == 0) nIDEvent = ++s.nextThreadTimerId;
    for (Timer& t : s.timers)
        if (t.hwnd == hWnd && t.id == nIDEvent) {
            t = {hWnd, nIDEvent, uElapse, lpTimerFunc, due};
            return nIDEvent;
        }
    s.timers.push_back({hWnd, nIDEvent, uElapse, lpTimerFunc, due});
    return nIDEvent != 0 ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    State& s = S();
    for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
        if (it->hwnd == hWnd && it->id == uIDEvent) {
            s.timers.erase(it);
            return TRUE;
        }
    return FALSE;
}
