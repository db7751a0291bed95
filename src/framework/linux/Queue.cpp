// The message queue with the platform's priorities (posted and input messages,
// then the quit message, then WM_PAINT, then WM_TIMER), the timers, and the
// wait: one poll over the timers and the list of wait sources (a display
// connection, a wake pipe, a driver's deadline), each serviced on every pass.
#include <poll.h>

#include <algorithm>

#include "LayerInternal.h"

namespace layer {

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

void ServiceWaitSources() {
    // By index: a service call may add a source.
    for (size_t i = 0; i < S().waitSources.size(); ++i) {
        const WaitSource source = S().waitSources[i];
        if (source.service != nullptr) source.service();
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
        const HWND hwnd = entry.first;
        if (st.invalid && !st.destroying && (st.style & WS_VISIBLE) &&
            Matches(hwnd, WM_PAINT, filter, minMsg, maxMsg)) {
            *msg = {hwnd, WM_PAINT, 0, 0, TickCount(), {0, 0}};
            return true;
        }
    }
    return false;
}

bool IsHeld(const Timer& t) {
    if (t.hwnd == NULL) return false;  // a thread timer belongs to no window
    if (S().windowTimerHolds != 0) return true;
    const WindowState* st = StateOf(t.hwnd);
    return st != nullptr && st->timerHolds != 0;
}

// The ticks missed while held are not made up: one at once, then the timer's
// own rhythm from here.
void TickAtOnce(HWND onlyOf) {
    const Clock::time_point now = Clock::now();
    for (Timer& t : S().timers)
        if (t.hwnd != NULL && (onlyOf == NULL || t.hwnd == onlyOf) && !IsHeld(t) && t.due > now) t.due = now;
}

unsigned Changed(unsigned holds, TimerHold reason, bool held) { return held ? holds | reason : holds & ~reason; }

// A window shown again draws at once. A frame shown by the display system
// only lets the next one come at its tick: a timer that fell due meanwhile
// ticks now anyway, and one not yet due keeps the program's own pace.
bool ShownAgain(TimerHold released) { return released != kHoldFramePending; }

bool TakeTimer(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
    State& s = S();
    const Clock::time_point now = Clock::now();
    Timer* due = nullptr;
    for (Timer& t : s.timers)
        if (t.due <= now && !IsHeld(t) && Matches(t.hwnd, WM_TIMER, filter, minMsg, maxMsg) &&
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
        // Paced by the host: no sooner than its interval after this tick.
        if (due->hwnd != NULL && due->due < now + s.minimumTickInterval) due->due = now + s.minimumTickInterval;
    }
    return true;
}

int MillisecondsUntil(Clock::time_point due) {
    const auto left = due - Clock::now();
    return left <= Clock::duration::zero()
               ? 0
               : (int)std::chrono::ceil<std::chrono::milliseconds>(left).count();
}

// Blocks until a timer or a source's deadline is due, or a source's
// descriptor has input; returns at once when a source already holds work.
void Wait() {
    State& s = S();
    bool haveNext = false;
    Clock::time_point next;
    const auto consider = [&](Clock::time_point due) {
        if (!haveNext || due < next) next = due;
        haveNext = true;
    };
    for (const Timer& t : s.timers)
        if (!IsHeld(t)) consider(t.due);
    std::vector<pollfd> pfds;
    for (const WaitSource& source : s.waitSources) {
        Clock::time_point due;
        if (source.deadline != nullptr && source.deadline(&due)) consider(due);
        const int fd = source.descriptor != nullptr ? source.descriptor() : -1;
        if (fd >= 0) pfds.push_back({fd, POLLIN, 0});
    }
    for (const WaitSource& source : s.waitSources)
        if (source.prepare != nullptr && !source.prepare()) return;
    poll(pfds.empty() ? nullptr : pfds.data(), pfds.size(), haveNext ? MillisecondsUntil(next) : -1);
}

// Whether anything could ever arrive: a timer, a descriptor or a deadline.
bool AnythingToWaitFor() {
    State& s = S();
    if (!s.timers.empty()) return true;
    for (const WaitSource& source : s.waitSources) {
        Clock::time_point due;
        if (source.descriptor != nullptr && source.descriptor() >= 0) return true;
        if (source.deadline != nullptr && source.deadline(&due)) return true;
    }
    return false;
}

}  // namespace

void AddWaitSource(const WaitSource& source) { S().waitSources.push_back(source); }

void PaceWindowTimers(Clock::duration minimumInterval) { S().minimumTickInterval = minimumInterval; }

void HoldWindowTimers(TimerHold reason, bool held) {
    State& s = S();
    const unsigned before = s.windowTimerHolds;
    s.windowTimerHolds = Changed(before, reason, held);
    if (before != 0 && s.windowTimerHolds == 0 && ShownAgain(reason)) TickAtOnce(NULL);
}

void HoldTimersOf(HWND hwnd, TimerHold reason, bool held) {
    WindowState* st = StateOf(hwnd);
    if (st == nullptr) return;
    const unsigned before = st->timerHolds;
    st->timerHolds = Changed(before, reason, held);
    if (before != 0 && st->timerHolds == 0 && ShownAgain(reason)) TickAtOnce(hwnd);
}

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screenPt) {
    Enqueue(hwnd, message, wParam, lParam, screenPt, true);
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
        ServiceWaitSources();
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
        if (!AnythingToWaitFor()) return FetchResult::Empty;
        Wait();
    }
}

}  // namespace layer

using namespace layer;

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
