/*
 * Keeps at most one GDI bitmap per object: each load first deletes the handle held from the last.
 */
#include "Bitmap.h"

#include "WinApp.h"

BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    DeleteObject();
    m_hBitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
    return m_hBitmap != NULL;
}

BOOL CBitmap::DeleteObject() {
    if (m_hBitmap == NULL) return FALSE;
    BOOL ok = ::DeleteObject(m_hBitmap);
    m_hBitmap = NULL;
    return ok;
}
