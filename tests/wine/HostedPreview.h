// What the Win32 test hosts share: a plain top-level window that hosts a
// saver's preview, the saver started inside it with "/p <handle>", a
// message pump that keeps the host answering while the host waits, and a
// wait for a window of the saver's process.
#pragma once
#include <windows.h>

#include <cstdio>

inline LRESULT CALLBACK HostWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

inline void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

// A visible 330 x 270 host window of a class of its own, framed and
// captioned unless popup; NULL on failure.
inline HWND MakeHostWindow(LPCSTR className, HBRUSH background, bool popup = false) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = className;
    wc.hbrBackground = background;
    RegisterClassA(&wc);
    HWND hHost = CreateWindowExA(0, className, "Preview host",
                                 (popup ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_VISIBLE, 40, 40, 330, 270,
                                 NULL, NULL, wc.hInstance, NULL);
    if (hHost != NULL) PumpFor(200);
    return hHost;
}

// Starts the saver as the screen-saver host does for a preview in hHost.
inline bool StartPreviewIn(HWND hHost, LPCSTR saverPath, PROCESS_INFORMATION* pi) {
    char cmd[1024];
    snprintf(cmd, sizeof cmd, "\"%s\" /p %lu", saverPath, (unsigned long)(ULONG_PTR)hHost);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    *pi = {};
    return CreateProcessA(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, pi) != FALSE;
}

// The first visible top-level window of a process that accept() takes,
// looked for while pumping, for up to tries * 50 ms; NULL if none came.
inline HWND WaitForWindowOfProcess(DWORD processId, bool (*accept)(HWND), int tries) {
    struct Search {
        DWORD processId;
        bool (*accept)(HWND);
        HWND found;
    } search = {processId, accept, NULL};
    struct Visit {
        static BOOL CALLBACK Window(HWND hWnd, LPARAM param) {
            Search* s = (Search*)param;
            DWORD pid = 0;
            GetWindowThreadProcessId(hWnd, &pid);
            if (pid == s->processId && IsWindowVisible(hWnd) && s->accept(hWnd)) {
                s->found = hWnd;
                return FALSE;
            }
            return TRUE;
        }
    };
    for (int i = 0; i < tries && search.found == NULL; ++i) {
        PumpFor(50);
        EnumWindows(Visit::Window, (LPARAM)&search);
    }
    return search.found;
}
