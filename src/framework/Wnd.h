// CWnd: a C++ object bound to one platform window. Messages reach the object
// through AfxWndProc, which the framework installs on every window it creates,
// and are dispatched through the class's message map; whatever no map handles
// gets the platform's default window procedure. Handles of windows that the
// framework did not create are wrapped in temporary objects (FromHandle).
#pragma once
#include "CmdTarget.h"
#include "Types.h"

// The creation context of document/view programs; accepted and unused here.
struct CCreateContext;

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = NULL;

    operator HWND() const { return m_hWnd; }

    // Returns the object bound to hWnd, or a temporary wrapper that lives until
    // the message loop's next turn. NULL for a NULL handle.
    static CWnd* FromHandle(HWND hWnd);
    // Returns the object the framework created for hWnd, or NULL.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Frees the temporary wrappers made by FromHandle.
    static void DeleteTempMap();

    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                  int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                  LPVOID lpParam = NULL);

    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    BOOL DestroyWindow();

    // The platform's default handling of the message being dispatched now.
    LRESULT Default();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Called after the final message of the window; objects on the heap
    // usually delete themselves here.
    virtual void PostNcDestroy();

    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

    // Default handlers: each gives the message its default handling.
    int OnCreate(LPCREATESTRUCTA lpCreateStruct);
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void OnSize(UINT nType, int cx, int cy);
    void OnDestroy();
    void OnNcDestroy();
    void OnSysCommand(UINT nID, LPARAM lParam);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    BOOL OnNcActivate(BOOL bActive);
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMButtonDown(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

    // Binding of objects to handles; used by window creation.
    void Attach(HWND hWnd);
    HWND Detach();
    WNDPROC m_pfnSuper = NULL;  // the window's procedure before the framework's

private:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
};

// The window procedure installed on every framework window.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers (once) a window class with the given style, cursor, brush and icon
// and DefWindowProcA as its procedure, and returns its composed name. Raises
// the resource exception when the class cannot be registered.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = NULL, HBRUSH hbrBackground = NULL,
                           HICON hIcon = NULL);
