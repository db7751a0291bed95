// The drawing window's class, creation, frame clock and lifetime.
#include "DrawWnd.h"

#include "resource.h"

namespace {
const UINT_PTR kFrameTimerId = 1;
const UINT kFrameTimerPeriodMs = 1;  // the platform raises it to its minimum period
}  // namespace

LPCSTR CDrawWnd::s_lpszClassName = NULL;
float CDrawWnd::s_fSpinAngle = 0.0f;
int CDrawWnd::s_nGLInitCount = 0;

BEGIN_MESSAGE_MAP(CDrawWnd, CWnd)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_CREATE()
END_MESSAGE_MAP()

CDrawWnd::CDrawWnd(BOOL bSelfDelete)
    : m_hGLContext(NULL), m_pTextureBits(NULL), m_bSelfDelete(bSelfDelete) {}

BOOL CDrawWnd::Create(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT,
                      CCreateContext*) {
    if (s_lpszClassName == NULL) {
        // The program has no cursor resource 129, so the class gets none.
        HCURSOR hCursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_SAVER_CURSOR));
        s_lpszClassName = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, hCursor, NULL, NULL);
    }
    return CreateEx(dwExStyle, s_lpszClassName, "", dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd != nullptr ? pParentWnd->m_hWnd : NULL, (HMENU)0, NULL);
}

void CDrawWnd::PostNcDestroy() {
    if (m_bSelfDelete) delete this;
}

int CDrawWnd::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    ::SetTimer(m_hWnd, kFrameTimerId, kFrameTimerPeriodMs, NULL);
    return 0;
}

void CDrawWnd::OnPaint() {
    CPaintDC dc(this);
    if (s_nGLInitCount == 0) SetUpOpenGL(&dc);
    DrawFrame(&dc);
}

void CDrawWnd::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kFrameTimerId) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    CClientDC dc(this);
    DrawFrame(&dc);
}

void CDrawWnd::OnSize(UINT nType, int cx, int cy) {
    // Viewport and projection stay as the first paint set them.
    CWnd::OnSize(nType, cx, cy);
}
