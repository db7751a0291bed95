// The credit line: fixed text in the 8 x 13 bitmap font near the top left,
// in whatever colour the frame left behind.
#include "DrawWnd.h"
#include "Scene.h"

void CDrawWnd::DrawBanner() { SceneDrawBanner(); }
