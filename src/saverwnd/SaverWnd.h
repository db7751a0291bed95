// CSaverWnd: the full-screen, top-most drawing window of a screen-saver run.
// It hides the pointer and closes at the first key, button, mouse movement
// or loss of activation; its destruction ends the process.
#pragma once
#include "DrawWnd.h"

class CSaverWnd : public CDrawWnd {
public:
    CSaverWnd();
    ~CSaverWnd() override = default;

    // Covers the primary display.
    BOOL CreateFullScreen();

protected:
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnDestroy();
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

    CPoint m_ptLastMouse;

private:
    void RequestClose();

    DECLARE_MESSAGE_MAP()
};
