// One-time OpenGL preparation, run by the first paint of the process: pixel
// format and rendering context, then the scene's view and state, and the
// planet texture read from bitmap resource 132.
#include <cstdlib>

#include "DrawWnd.h"
#include "Scene.h"
#include "TextureHeap.h"
#include "resource.h"

namespace {

const GLsizei kTextureBytes = PLANET_WIDTH * PLANET_HEIGHT * 3;

// Set while a set-up is under way. A failure message keeps its own message
// loop running inside the set-up; a paint that arrives then must not start the
// set-up a second time.
bool g_bSetUpRunning = false;

[[noreturn]] void FailSetUp(LPCSTR lpszMessage) {
    AfxMessageBox(lpszMessage, MB_OK | MB_ICONEXCLAMATION);
    std::exit(0);
}

}  // namespace

void CDrawWnd::SetUpOpenGL(CDC* pDC) {
    if (g_bSetUpRunning) return;
    g_bSetUpRunning = true;
    HDC hDC = pDC->GetSafeHdc();

    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 32;
    const int nPixelFormat = ::ChoosePixelFormat(hDC, &pfd);
    ::SetPixelFormat(hDC, nPixelFormat, &pfd);

    m_hGLContext = ::wglCreateContext(hDC);
    ::wglMakeCurrent(hDC, m_hGLContext);

    CRect rect;
    GetClientRect(&rect);
    SceneSetUpView(rect.Width(), rect.Height());

    if (m_pTextureBits == NULL) m_pTextureBits = (GLubyte*)AllocTextureStaging(kTextureBytes);
    if (m_pTextureBits == NULL) FailSetUp("Not sufficient memory");

    CBitmap bitmap;
    if (!bitmap.LoadBitmap(IDB_PLANET)) FailSetUp("Could not load bitmap");

    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = PLANET_WIDTH;
    bmi.bmiHeader.biHeight = PLANET_HEIGHT;  // positive: bottom row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    ::GetDIBits(hDC, bitmap, 0, PLANET_HEIGHT, m_pTextureBits, &bmi, DIB_RGB_COLORS);

    SceneUploadPlanet(m_pTextureBits, PLANET_WIDTH, PLANET_HEIGHT);

    ++s_nGLInitCount;
    g_bSetUpRunning = false;
    // The bitmap is released here; the staging buffer and the context stay.
}
