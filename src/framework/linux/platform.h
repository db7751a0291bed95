// The platform API of the Linux build: the slice of the Windows API that the
// program and the framework call, declared here from the documented interface
// (names, types, numbers) and implemented by the Linux layer over its display
// driver (X11 or Wayland). It deliberately pulls in no display system's
// header, so users never see their names. This folder holds that slice and
// the driver table (Driver.h) with the drivers' choice, and what the drivers
// tell the entry (CoveredOutput.h, NewSize.h); the program's own options and
// modes live in src/launcher.
//
// Under X11 a window handle is the X window id itself, so a decimal id given
// on the command line names the window directly. Device contexts and bitmaps are
// small objects of the layer behind opaque pointers.
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

#define WINAPI
#define CALLBACK
#ifndef APIENTRY
#define APIENTRY
#endif

typedef int BOOL;
typedef unsigned char BYTE;
// Fixed-width types are used from here because long has 64 bits on 64-bit Linux, while WORD, DWORD
// and LONG must keep 16, 32 and 32 bits for the bitmap headers to match the file layout.
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
// Wide enough for a pointer, which SetWindowLongPtrA needs to exchange window procedures.
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
// Message parameters also carry addresses, such as the CREATESTRUCTA of WM_CREATE, so they are as
// wide as a pointer.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;

// Each handle becomes a pointer to its own undefined struct type, so the compiler rejects an HDC
// passed where an HWND is expected.
#define DECLARE_OPAQUE_HANDLE(name) typedef struct name##__* name
DECLARE_OPAQUE_HANDLE(HWND);
DECLARE_OPAQUE_HANDLE(HDC);
DECLARE_OPAQUE_HANDLE(HGLRC);
DECLARE_OPAQUE_HANDLE(HINSTANCE);
DECLARE_OPAQUE_HANDLE(HBITMAP);
DECLARE_OPAQUE_HANDLE(HCURSOR);
DECLARE_OPAQUE_HANDLE(HBRUSH);
DECLARE_OPAQUE_HANDLE(HICON);
DECLARE_OPAQUE_HANDLE(HMENU);
DECLARE_OPAQUE_HANDLE(HHOOK);
#undef DECLARE_OPAQUE_HANDLE
// A plain void pointer, so that an HBITMAP converts to it without a cast when passed to
// DeleteObject.
typedef void* HGDIOBJ;
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

// The cast through UINT_PTR lets this take pointers as well as integers. The result is unsigned: a
// coordinate of -1 comes out as 65535 until it is cast to a signed 16-bit type.
#define LOWORD(l) ((WORD)((UINT_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)(((UINT_PTR)(l) >> 16) & 0xffff))
// Both halves are cut to 16 bits first, so a negative low half cannot spill into the high one.
// MAKELONG(640, 480) is 0x01E00280.
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))
// The step through DWORD prevents sign extension: MAKELPARAM(0, 0x8000) is 0x80000000 even where
// LPARAM has 64 bits.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// Makes a number pass for a string pointer. The result must be tested with IS_INTRESOURCE before
// anything reads it as text.
#define MAKEINTRESOURCEA(i) ((LPSTR)((UINT_PTR)((WORD)(i))))
// True for values below 0x10000, which includes NULL.
#define IS_INTRESOURCE(p) ((((UINT_PTR)(p)) >> 16) == 0)

struct POINT { LONG x; LONG y; };
// The right and bottom edges lie just outside the rectangle, so width is right minus left;
// GetClientRect leaves left and top at 0 and puts the size in the other two.
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// The order of members matters: CreateWindowExA fills this structure by position, with height
// before width and y before x.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTA* LPCREATESTRUCTA;

// What a WH_CBT hook receives in lParam for HCBT_CREATEWND.
struct CBT_CREATEWNDA {
    // Points to the same structure that WM_NCCREATE and WM_CREATE receive later, so a change made
    // by the hook is seen there. It lives on the stack of CreateWindowExA and must not be kept.
    CREATESTRUCTA* lpcs;
    HWND hwndInsertAfter;
};

// Also the type that SetWindowLongPtrA exchanges as an integer; the old value can be cast back and
// called through CallWindowProcA.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// RegisterClassA stores a copy with its own class name and a NULL menu name. Each new window takes
// its procedure and cursor from that copy, so changing the caller's structure later has no effect.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
    BYTE cAlphaBits, cAlphaShift;
    BYTE cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};

#pragma pack(push, 2)
// Packed to two bytes because bfSize follows a single WORD. With natural alignment it would move
// from offset 2 to 4 and the structure would grow from 14 to 16 bytes, no longer matching the
// file.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

// Needs no packing, since every member already falls on its natural boundary and the total is 40
// bytes.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // The sign gives the row order: positive means bottom row first, negative means top row first,
    // with the absolute value as the height.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// Blue comes first in memory, the same order as the bytes of a 24-bit pixel.
struct RGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; };
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a colour table of variable length; 24-bit bitmaps, the only kind GetDIBits
    // handles, do not use it.
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCACTIVATE 0x0086
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// The SYS variants report keys pressed while Alt is held, which is how DefWindowProcA gets to see
// Alt+F4.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_MOUSEHWHEEL 0x020E
// Numbers from here up to 0x7FFF are free for a window class's private messages.
#define WM_USER 0x0400

// Window styles.
#define WS_OVERLAPPED 0x00000000L
// The top bit of a DWORD. GetWindowLongA returns a signed LONG, so a popup's style reads as
// negative; test it with a mask, not by comparing sizes.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_EX_TOPMOST 0x00000008L
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

// System commands, activation states, mouse key flags, hit tests.
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_SCREENSAVE 0xF140
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
// One notch of the wheel; WM_MOUSEWHEEL carries the signed distance in the high word of wParam.
#define WHEEL_DELTA 120
#define HTCLIENT 1
// Applies to the high word of lParam, so it stands for bit 29 of the whole value.
#define KF_ALTDOWN 0x2000
#define SIZE_RESTORED 0

// Virtual keys that the layer reports specially.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
// Function keys are numbered without gaps, so key n is VK_F1 + n - 1: F4 is 0x73 and F24 is 0x87.
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_F24 0x87

// Message boxes.
#define MB_OK 0x00000000L
#define MB_ICONSTOP 0x00000010L
#define MB_ICONERROR MB_ICONSTOP
#define MB_ICONEXCLAMATION 0x00000030L
#define IDOK 1

// System metrics, window longs, hooks, timers.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
// These indices are negative by definition; GetWindowLongA answers only the two style indices,
// while SetWindowLongPtrA also accepts GWLP_WNDPROC.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_WNDPROC (-4)
#define WH_CBT 5
#define HCBT_CREATEWND 3
#define USER_TIMER_MINIMUM 0x0000000A
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Pixel formats and bitmaps.
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0
#define BI_RGB 0L
#define DIB_RGB_COLORS 0

// The runtime library's argument count and vector, as the Windows runtime
// exposes them; the layer's entry point fills them.
extern int __argc;
// Zero and null until the entry point fills them, so static initialisers cannot rely on the
// arguments.
extern char** __argv;

// Windows and classes.
BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, WNDCLASSA* lpWndClass);
// Returns 0 for a name already registered, so a caller that may run twice should ask GetClassInfoA
// first.
WORD RegisterClassA(const WNDCLASSA* lpWndClass);
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                     int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
HWND GetParent(HWND hWnd);
LONG GetWindowLongA(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The module and thread arguments are ignored: a hook sees the matching events of the whole
// program.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
BOOL UnhookWindowsHookEx(HHOOK hhk);
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
DWORD GetCurrentThreadId();
int GetSystemMetrics(int nIndex);

// Messages, the queue and timers.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);
BOOL TranslateMessage(const MSG* lpMsg);
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Painting and device contexts.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);

// Cursor.
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
HCURSOR SetCursor(HCURSOR hCursor);

// Resources and GDI bitmaps.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
// Knows only bitmaps from LoadBitmapA; any other handle, or a second delete, returns FALSE.
BOOL DeleteObject(HGDIOBJ ho);
// Called with lpvBits NULL it fills in the header, so a caller can size its buffer from
// biSizeImage and then call again for the pixels.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
              UINT usage);

// Message box.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// Strings.
int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// Pixel formats and OpenGL contexts.
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd);
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* ppfd);
HGLRC wglCreateContext(HDC hdc);
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
BOOL wglDeleteContext(HGLRC hglrc);
HGLRC wglGetCurrentContext();
BOOL SwapBuffers(HDC hdc);
