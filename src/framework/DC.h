// Device-context wrappers bound to a handler's scope: CPaintDC around
// BeginPaint/EndPaint, CClientDC around GetDC/ReleaseDC. A context that
// cannot be opened raises the resource exception.
#pragma once
#include "platform.h"

class CWnd;

class CDC {
public:
    virtual ~CDC() = default;
    HDC m_hDC = NULL;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;

private:
    HWND m_hWnd;
};
