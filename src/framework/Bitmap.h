// CBitmap: a GDI bitmap owned for the scope of the object.
#pragma once
#include "platform.h"

class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap() { DeleteObject(); }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Loads a bitmap resource of the program; FALSE when there is none.
    BOOL LoadBitmap(UINT nIDResource);
    BOOL DeleteObject();
    operator HBITMAP() const { return m_hBitmap; }

private:
    HBITMAP m_hBitmap = NULL;
};
