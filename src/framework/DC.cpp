/*
 * Pairs opening with release through object lifetime: when a constructor throws, its own
 * destructor does not run, so no failed handle is released.
 */
#include "DC.h"

#include "ResourceException.h"
#include "Wnd.h"

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps(), m_hWnd(pWnd->m_hWnd) {
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
    if (m_hDC == NULL) AfxThrowResourceException();
}

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd != nullptr ? pWnd->m_hWnd : NULL) {
    m_hDC = ::GetDC(m_hWnd);
    if (m_hDC == NULL) AfxThrowResourceException();
}

CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, m_hDC); }
