// What the Win32 test hosts share: a plain top-level window that hosts a
// saver's preview, the saver started inside it with "/p <handle>", and a
// message pump that keeps the host answering while the host waits.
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
