// Device contexts and the update state of windows: BeginPaint/EndPaint and
// GetDC/ReleaseDC hand out small objects naming a window, which the driver's
// GL contexts draw through; invalidation drives WM_PAINT in Queue.cpp.
#include "LayerInternal.h"

namespace layer {

namespace {

HDC NewDeviceContext(HWND hwnd) {
    WindowState* st = StateOf(hwnd);
    if (st == nullptr) return NULL;
    auto dc = std::make_unique<DeviceContext>(DeviceContext{hwnd});
    // Taken before the move below, which leaves dc empty; the handle is the object's address and
    // also its key in the table.
    HDC hdc = (HDC)dc.get();
    S().dcs.emplace(dc.get(), std::move(dc));
    return hdc;
}

BOOL DeleteDeviceContext(HDC hdc) {
    // The handle is only compared as a key, never dereferenced, so a NULL or already released one
    // erases nothing and gives FALSE.
    return S().dcs.erase((DeviceContext*)hdc) != 0;
}

}  // namespace

DeviceContext* DcOf(HDC hdc) {
    auto& dcs = S().dcs;
    auto it = dcs.find((DeviceContext*)hdc);
    return it == dcs.end() ? nullptr : it->first;
}

// A device context can outlive its window, so the window is looked up afresh on each call.
WindowState* LiveWindowOf(HDC hdc) {
    DeviceContext* dc = DcOf(hdc);
    return dc != nullptr ? StateOf(dc->hwnd) : nullptr;
}

}  // namespace layer

using namespace layer;

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    WindowState* st = StateOf(hWnd);
    if (st == nullptr || lpPaint == NULL) return NULL;
    *lpPaint = {};
    lpPaint->rcPaint = {0, 0, st->width, st->height};
    // Taking WM_PAINT from the queue leaves this flag set, so a handler that neither begins a
    // paint nor validates gets the message again. Clearing it before drawing lets an invalidation
    // made during the paint cause another.
    st->invalid = false;
    lpPaint->hdc = NewDeviceContext(hWnd);
    return lpPaint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
    if (lpPaint != NULL) DeleteDeviceContext(lpPaint->hdc);
    return TRUE;
}

HDC GetDC(HWND hWnd) { return NewDeviceContext(hWnd); }

int ReleaseDC(HWND, HDC hDC) { return DeleteDeviceContext(hDC) ? 1 : 0; }

BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL) {
    if (hWnd == NULL) {  // every window
        for (auto& entry : S().windows) entry.second->invalid = true;
        return TRUE;
    }
    WindowState* st = StateOf(hWnd);
    if (st == nullptr) return FALSE;
    // Only a flag: three calls before the next paint yield one WM_PAINT, and a hidden window keeps
    // it until shown.
    st->invalid = true;
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT*) {
    WindowState* st = StateOf(hWnd);
    if (st == nullptr) return FALSE;
    st->invalid = false;
    return TRUE;
}
