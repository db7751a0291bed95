// Test host for the display-scaling case under Wine: starts a saver full
// screen, finds its top-level window and reports how the system sees it: its
// size in physical pixels, its size in the saver's own coordinates (what the
// saver draws at), its DPI awareness and its DPI. Then stops the saver.
//
// Usage: dpi_probe SAVER.scr
// Prints "physical <w> <h>", "own <w> <h>", "awareness <n>" (0 unaware,
// 1 system, 2 per monitor; -1 unknown) and "dpi <n>".
// The DPI functions are looked up at run time: they are newer than the
// systems a 32-bit program may start on.
#include <windows.h>

#include <cstdio>

#include "HostedPreview.h"

namespace {

typedef HANDLE DpiContext;
typedef DpiContext(WINAPI* SetThreadDpiAwarenessContextFn)(DpiContext);
typedef DpiContext(WINAPI* GetWindowDpiAwarenessContextFn)(HWND);
typedef int(WINAPI* GetAwarenessFromDpiAwarenessContextFn)(DpiContext);
typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
const DpiContext kPerMonitorAwareV2 = (DpiContext)(LONG_PTR)-4;

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindSaverWindow(HWND hWnd, LPARAM param) {
    Search* search = (Search*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    RECT r;
    if (pid == search->processId && IsWindowVisible(hWnd) && GetWindowRect(hWnd, &r) &&
        r.right - r.left > 100) {
        search->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dpi_probe SAVER.scr\n");
        return 2;
    }
    HMODULE user32 = GetModuleHandleA("user32.dll");
    SetThreadDpiAwarenessContextFn setThreadContext =
        (SetThreadDpiAwarenessContextFn)(void*)GetProcAddress(user32, "SetThreadDpiAwarenessContext");
    GetWindowDpiAwarenessContextFn windowContext =
        (GetWindowDpiAwarenessContextFn)(void*)GetProcAddress(user32, "GetWindowDpiAwarenessContext");
    GetAwarenessFromDpiAwarenessContextFn awarenessOf = (GetAwarenessFromDpiAwarenessContextFn)(void*)
        GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext");
    GetDpiForWindowFn dpiForWindow = (GetDpiForWindowFn)(void*)GetProcAddress(user32, "GetDpiForWindow");
    if (!setThreadContext || !windowContext || !awarenessOf || !dpiForWindow) {
        fprintf(stderr, "dpi_probe: this system has no per-monitor DPI functions\n");
        return 3;
    }
    // Physical pixels for everything this thread asks, whatever the saver is.
    setThreadContext(kPerMonitorAwareV2);

    char cmd[1024];
    snprintf(cmd, sizeof cmd, "\"%s\" /s", argv[1]);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return 4;

    Search search = {pi.dwProcessId, NULL};
    // A limit of a minute only stops a hung run: an emulated PC is slow.
    for (int i = 0; i < 1200 && search.found == NULL; ++i) {
        PumpFor(50);
        EnumWindows(FindSaverWindow, (LPARAM)&search);
    }
    int status = 1;
    if (search.found != NULL) {
        RECT physical = {}, own = {};
        GetWindowRect(search.found, &physical);
        const DpiContext context = windowContext(search.found);
        const UINT dpi = dpiForWindow(search.found);
        // The same rectangle in the coordinates the saver itself works in.
        const DpiContext previous = setThreadContext(context);
        GetWindowRect(search.found, &own);
        setThreadContext(previous);
        printf("physical %ld %ld\nown %ld %ld\nawareness %d\ndpi %u\n", physical.right - physical.left,
               physical.bottom - physical.top, own.right - own.left, own.bottom - own.top,
               context ? awarenessOf(context) : -1, dpi);
        status = 0;
    } else {
        printf("no saver window\n");
    }
    fflush(stdout);
    // How the saver ends is the other tests' business.
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
    return status;
}
