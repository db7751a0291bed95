// Message maps: each class lists the window messages it handles and names its
// base class's map; dispatch walks from the most derived map to the root.
// The entries are small thunks that unpack WPARAM/LPARAM into the handler's
// typed arguments, so handlers read like the platform's documented signatures.
#pragma once
#include "platform.h"

class CCmdTarget;
class CWnd;

using AFX_PMSG_THUNK = LRESULT (*)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

// One row of a table. The search stops at the first match, so of two rows for the same message the
// earlier wins.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;        // 0 ends the table
    UINT nID;             // command id for WM_COMMAND entries, else 0
    AFX_PMSG_THUNK pfn;
};

// The base map is named by a function, not by address, so each map can be a local static built on
// first use, whatever order the source files are initialised in.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // NULL at the root
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Finds the entry for a message (and, for WM_COMMAND, its id) in a map chain.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nID);

// Leaves private access in force, so members declared after the macro are private until another
// label.
#define DECLARE_MESSAGE_MAP()                                   \
public:                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();               \
    const AFX_MSGMAP* GetMessageMap() const override;           \
private:

// Opens GetThisMessageMap and leaves its table unfinished, so only rows and END_MESSAGE_MAP may
// follow. The aliases let the row macros name the class without taking it as an argument. As the
// rows' lambdas stand inside a member function, they may call protected handlers such as
// CDrawWnd::OnPaint.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                           \
        using ThisClass = theClass;                                             \
        using TheBaseClass = baseClass;                                         \
        static_assert(sizeof(ThisClass) > 0, "complete class");                 \
        static const AFX_MSGMAP_ENTRY entries[] = {

// The zero row is the only thing that stops the search in AfxFindMessageEntry.
#define END_MESSAGE_MAP()                                                       \
            {0, 0, nullptr}};                                                   \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &messageMap;                                                     \
    }

// A lambda without captures, so it converts to the plain function pointer AFX_PMSG_THUNK. The
// downcast is unchecked: it holds because the map comes from the target's own virtual
// GetMessageMap. The body must keep its commas inside parentheses, or the preprocessor would split
// it into several arguments.
#define AFX_THUNK(body) [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
        ThisClass* self = static_cast<ThisClass*>(pTarget); (void)self; (void)wParam; (void)lParam; body }

// The casts to short keep the sign: a low word of 0xFFFF gives x = -1, not 65535, as for a point
// just left of the client area.
#define AFX_POINT_FROM_LPARAM(lp) CPoint((short)LOWORD(lp), (short)HIWORD(lp))

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, (UINT)(id), AFX_THUNK(self->memberFxn(); return 0;)},
// The handler's result goes back to the platform, where -1 abandons the creation.
#define ON_WM_CREATE() \
    {WM_CREATE, 0, AFX_THUNK(return (LRESULT)self->OnCreate((LPCREATESTRUCTA)lParam);)},
#define ON_WM_PAINT() \
    {WM_PAINT, 0, AFX_THUNK(self->OnPaint(); return 0;)},
#define ON_WM_TIMER() \
    {WM_TIMER, 0, AFX_THUNK(self->OnTimer((UINT_PTR)wParam); return 0;)},
#define ON_WM_SIZE() \
    {WM_SIZE, 0, AFX_THUNK(self->OnSize((UINT)wParam, (short)LOWORD(lParam), (short)HIWORD(lParam)); return 0;)},
#define ON_WM_DESTROY() \
    {WM_DESTROY, 0, AFX_THUNK(self->OnDestroy(); return 0;)},
#define ON_WM_NCDESTROY() \
    {WM_NCDESTROY, 0, AFX_THUNK(self->OnNcDestroy(); return 0;)},
#define ON_WM_SYSCOMMAND() \
    {WM_SYSCOMMAND, 0, AFX_THUNK(self->OnSysCommand((UINT)wParam, lParam); return 0;)},
// The window passed on may be a temporary wrapper, so a handler must not keep the pointer.
#define ON_WM_SETCURSOR() \
    {WM_SETCURSOR, 0, AFX_THUNK(return (LRESULT)self->OnSetCursor(CWnd::FromHandle((HWND)wParam), LOWORD(lParam), HIWORD(lParam));)},
#define ON_WM_NCACTIVATE() \
    {WM_NCACTIVATE, 0, AFX_THUNK(return (LRESULT)self->OnNcActivate((BOOL)wParam);)},
// lParam can be NULL here, and FromHandle then hands the handler a null pWndOther.
#define ON_WM_ACTIVATE() \
    {WM_ACTIVATE, 0, AFX_THUNK(self->OnActivate(LOWORD(wParam), CWnd::FromHandle((HWND)lParam), (BOOL)HIWORD(wParam)); return 0;)},
#define ON_WM_ACTIVATEAPP() \
    {WM_ACTIVATEAPP, 0, AFX_THUNK(self->OnActivateApp((BOOL)wParam, (DWORD)lParam); return 0;)},
#define ON_WM_MOUSEMOVE() \
    {WM_MOUSEMOVE, 0, AFX_THUNK(self->OnMouseMove((UINT)wParam, AFX_POINT_FROM_LPARAM(lParam)); return 0;)},
#define ON_WM_LBUTTONDOWN() \
    {WM_LBUTTONDOWN, 0, AFX_THUNK(self->OnLButtonDown((UINT)wParam, AFX_POINT_FROM_LPARAM(lParam)); return 0;)},
#define ON_WM_MBUTTONDOWN() \
    {WM_MBUTTONDOWN, 0, AFX_THUNK(self->OnMButtonDown((UINT)wParam, AFX_POINT_FROM_LPARAM(lParam)); return 0;)},
#define ON_WM_RBUTTONDOWN() \
    {WM_RBUTTONDOWN, 0, AFX_THUNK(self->OnRButtonDown((UINT)wParam, AFX_POINT_FROM_LPARAM(lParam)); return 0;)},
#define ON_WM_KEYDOWN() \
    {WM_KEYDOWN, 0, AFX_THUNK(self->OnKeyDown((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return 0;)},
#define ON_WM_SYSKEYDOWN() \
    {WM_SYSKEYDOWN, 0, AFX_THUNK(self->OnSysKeyDown((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return 0;)},
