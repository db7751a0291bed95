// CDrawWnd: a window whose whole client area is an OpenGL surface, redrawn on
// every paint and on every tick of its timer. The first paint of the process
// prepares OpenGL; every frame then draws the turning planet, its rings and
// the credit line. The picture itself is the scene's (Scene.h): this class is
// its window, device context and clock.
#pragma once
#include "Framework.h"

class CDrawWnd : public CWnd {
public:
    explicit CDrawWnd(BOOL bSelfDelete);
    ~CDrawWnd() override = default;

    virtual BOOL Create(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                        CCreateContext* pContext);

    void DrawFrame(CDC* pDC);
    void DrawBanner();

    static LPCSTR s_lpszClassName;
    static float s_fSpinAngle;
    static int s_nGLInitCount;

protected:
    void PostNcDestroy() override;

    int OnCreate(LPCREATESTRUCTA lpCreateStruct);
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void OnSize(UINT nType, int cx, int cy);

    HGLRC m_hGLContext;
    GLubyte* m_pTextureBits;
    BOOL m_bSelfDelete;

private:
    void SetUpOpenGL(CDC* pDC);

    DECLARE_MESSAGE_MAP()
};
