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

bool IsLarge(HWND hWnd) {
    RECT r;
    return GetWindowRect(hWnd, &r) && r.right - r.left > 100;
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

    // A limit of a minute only stops a hung run: an emulated PC is slow.
    const HWND saver = WaitForWindowOfProcess(pi.dwProcessId, IsLarge, 1200);
    int status = 1;
    if (saver != NULL) {
        RECT physical = {}, own = {};
        GetWindowRect(saver, &physical);
        const DpiContext context = windowContext(saver);
        const UINT dpi = dpiForWindow(saver);
        // The same rectangle in the coordinates the saver itself works in.
        const DpiContext previous = setThreadContext(context);
        GetWindowRect(saver, &own);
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
