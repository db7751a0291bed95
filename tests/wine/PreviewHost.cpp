// Test host for preview runs under Wine: plays the part of the system's
// screen-saver settings page. It opens a window, starts the saver with
// "/p <handle>", checks that the saver's child fills the window's client
// area, destroys the window and reports the saver's exit code.
//
// Usage: preview_host SAVER.scr [seconds-to-run [popup|framed [STOPFILE]]]
// Prints "child <x> <y> <w> <h> client <w> <h>", "origin <x> <y>" (the client
// area's top left on the screen) and "exit <code>"; returns 0 when the child
// filled the client area and the saver ended by itself. With "popup" the host
// has no frame or caption: its client area is the whole window. With a
// STOPFILE the host also ends as soon as that file exists.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HostedPreview.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: preview_host SAVER.scr [seconds]\n");
        return 2;
    }
    const DWORD runMs = argc > 2 ? (DWORD)(atof(argv[2]) * 1000) : 1000;

    const bool popup = argc > 3 && strcmp(argv[3], "popup") == 0;
    HWND hHost = MakeHostWindow("PreviewHost", (HBRUSH)GetStockObject(WHITE_BRUSH), popup);
    if (hHost == NULL) return 3;
    PROCESS_INFORMATION pi;
    if (!StartPreviewIn(hHost, argv[1], &pi)) return 4;

    HWND hChild = NULL;
    // Limits of a minute only stop a hung run: an emulated PC is slow.
    for (int i = 0; i < 1200 && hChild == NULL; ++i) {
        PumpFor(50);
        hChild = GetWindow(hHost, GW_CHILD);
    }
    RECT client = {}, child = {};
    GetClientRect(hHost, &client);
    if (hChild != NULL) {
        GetWindowRect(hChild, &child);
        MapWindowPoints(HWND_DESKTOP, hHost, (LPPOINT)&child, 2);
    }
    POINT origin = {0, 0};
    ClientToScreen(hHost, &origin);
    printf("child %ld %ld %ld %ld client %ld %ld\norigin %ld %ld\n", child.left, child.top,
           child.right - child.left, child.bottom - child.top, client.right, client.bottom, origin.x, origin.y);
    fflush(stdout);

    const char* stopFile = argc > 4 ? argv[4] : NULL;
    for (DWORD waited = 0; waited < runMs; waited += 50) {
        if (stopFile != NULL && GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES) break;
        PumpFor(50);
    }
    DestroyWindow(hHost);

    DWORD exitCode = 999;
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        PumpFor(50);
        ended = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    }
    if (ended) GetExitCodeProcess(pi.hProcess, &exitCode);
    else TerminateProcess(pi.hProcess, 1);
    printf("exit %lu\n", ended ? exitCode : 999ul);

    const bool filled = hChild != NULL && child.left == 0 && child.top == 0 &&
                        child.right == client.right && child.bottom == client.bottom;
    return filled && ended && exitCode == 0 ? 0 : 1;
}
