// Test helper under Wine: reads the message box a saver shows when its set-up
// fails. It hosts the saver's preview (so that nothing deactivates the saver
// and the box waits for its user), finds the saver's box, reads its caption,
// its text from the box's static control and its icon from what its icon
// control shows, presses OK and reports the saver's exit code.
//
// Usage: fatal_box_reader SAVER.scr
// Prints "caption <text>", "text <text>", "icon <exclamation|hand|asterisk|
// question|none|unknown>" and "exit <code>"; returns 0 when a box was found
// and the saver ended by itself after it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "HostedPreview.h"

namespace {

bool IsDialog(HWND hWnd) {
    char cls[64] = "";
    GetClassNameA(hWnd, cls, sizeof cls);
    return strcmp(cls, "#32770") == 0;
}

struct Statics {
    HWND text;
    HWND icon;
};

BOOL CALLBACK FindStatics(HWND hWnd, LPARAM lParam) {
    Statics* found = (Statics*)lParam;
    char cls[64] = "";
    GetClassNameA(hWnd, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") != 0) return TRUE;
    if ((GetWindowLongA(hWnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        found->icon = hWnd;
    else if (GetWindowTextLengthA(hWnd) > 0)
        found->text = hWnd;
    return TRUE;
}

// Icon handles belong to the process that loaded them, so the box's icon
// is compared by picture: what the screen shows in the box's icon control
// against each system icon drawn over that control's background here.
std::vector<COLORREF> Pixels(HDC hdc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    std::vector<COLORREF> pixels((size_t)width * height);
    GetDIBits(hdc, bitmap, 0, height, pixels.data(), &bmi, DIB_RGB_COLORS);
    for (COLORREF& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

const char* IconShownBy(HWND hIconControl) {
    if (hIconControl == NULL) return "none";
    RECT r;
    GetWindowRect(hIconControl, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP shot = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, shot);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    const std::vector<COLORREF> shown = Pixels(mem, shot, width, height);
    const COLORREF background = shown[0];

    struct Known {
        LPCSTR id;
        const char* name;
    };
    const Known known[] = {{IDI_EXCLAMATION, "exclamation"},
                           {IDI_HAND, "hand"},
                           {IDI_ASTERISK, "asterisk"},
                           {IDI_QUESTION, "question"}};
    const char* name = "unknown";
    for (const Known& k : known) {
        HBITMAP drawn = CreateCompatibleBitmap(screen, width, height);
        old = SelectObject(mem, drawn);
        HBRUSH brush = CreateSolidBrush(RGB(background >> 16 & 0xFF, background >> 8 & 0xFF, background & 0xFF));
        const RECT all = {0, 0, width, height};
        FillRect(mem, &all, brush);
        DeleteObject(brush);
        DrawIconEx(mem, 0, 0, LoadIconA(NULL, k.id), width, height, 0, NULL, DI_NORMAL);
        SelectObject(mem, old);
        const bool same = Pixels(mem, drawn, width, height) == shown;
        DeleteObject(drawn);
        if (same) {
            name = k.name;
            break;
        }
    }
    bool plain = true;
    for (COLORREF p : shown) plain = plain && p == background;
    if (plain) name = "none";
    DeleteObject(shot);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: fatal_box_reader SAVER.scr\n");
        return 2;
    }
    HWND hHost = MakeHostWindow("FatalBoxHost", NULL);
    if (hHost == NULL) return 3;
    PROCESS_INFORMATION pi;
    if (!StartPreviewIn(hHost, argv[1], &pi)) return 4;

    // Generous limits only stop a hung run: an emulated PC is slow.
    const HWND box = WaitForWindowOfProcess(pi.dwProcessId, IsDialog, 2400);
    bool ok = box != NULL;
    if (ok) {
        PumpFor(200);  // the box has finished setting itself up
        char text[256] = "";
        GetWindowTextA(box, text, sizeof text);
        printf("caption %s\n", text);
        Statics statics = {NULL, NULL};
        EnumChildWindows(box, FindStatics, (LPARAM)&statics);
        text[0] = '\0';
        if (statics.text != NULL) GetWindowTextA(statics.text, text, sizeof text);
        printf("text %s\n", text);
        // The picture is there once the box has painted itself.
        const char* icon = IconShownBy(statics.icon);
        for (int i = 0; i < 300 && (strcmp(icon, "unknown") == 0 || strcmp(icon, "none") == 0); ++i) {
            PumpFor(100);
            icon = IconShownBy(statics.icon);
        }
        printf("icon %s\n", icon);
        fflush(stdout);
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     (LPARAM)GetDlgItem(box, IDOK));
    } else {
        printf("no box\n");
    }

    DWORD exitCode = 999;
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        PumpFor(50);
        ended = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    }
    if (ended)
        GetExitCodeProcess(pi.hProcess, &exitCode);
    else
        TerminateProcess(pi.hProcess, 1);
    printf("exit %lu\n", ended ? exitCode : 999ul);
    fflush(stdout);
    DestroyWindow(hHost);
    return ok && ended ? 0 : 1;
}
