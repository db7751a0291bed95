// Records what reaches a framework window's default handling, by standing in
// for the procedure the framework hands unhandled messages to (m_pfnSuper).
// Relies on the framework's CWnd; one window is recorded at a time.
#pragma once
#include <vector>

#include "Framework.h"

struct DefaultCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<DefaultCall>& DefaultCalls() {
    static std::vector<DefaultCall> calls;
    return calls;
}

inline WNDPROC& RealDefaultProcedure() {
    static WNDPROC procedure = NULL;
    return procedure;
}

inline LRESULT CALLBACK RecordingDefault(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DefaultCalls().push_back({message, wParam, lParam});
    return ::CallWindowProcA(RealDefaultProcedure(), hWnd, message, wParam, lParam);
}

// From now on the window's default handling is recorded, starting empty.
inline void RecordDefaultHandling(CWnd* pWnd) {
    RealDefaultProcedure() = pWnd->m_pfnSuper != NULL ? pWnd->m_pfnSuper : ::DefWindowProcA;
    pWnd->m_pfnSuper = RecordingDefault;
    DefaultCalls().clear();
}

inline std::vector<DefaultCall> DefaultCallsOf(UINT message) {
    std::vector<DefaultCall> out;
    for (const DefaultCall& c : DefaultCalls())
        if (c.message == message) out.push_back(c);
    return out;
}
