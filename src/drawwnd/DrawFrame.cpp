// One frame of the scene: the textured planet, its five translucent rings,
// the credit line, then the swap.
#include "DrawWnd.h"
#include "Scene.h"

void CDrawWnd::DrawFrame(CDC* pDC) {
    SceneDrawPlanetAndRings(&s_fSpinAngle);
    DrawBanner();
    ::SwapBuffers(pDC->GetSafeHdc());
}
