// Binding of window objects to handles, message dispatch through the maps,
// and the default handlers. Relies only on the platform's window API.
#include "Wnd.h"

#include <map>
#include <memory>

#include "WinApp.h"
#include "WndProcState.h"

namespace {

// Bindings made by Attach. The map does not own the objects; Detach must remove an entry before
// its object dies.
std::map<HWND, CWnd*>& PermanentMap() {
    static std::map<HWND, CWnd*> map;
    return map;
}

// Wrappers for foreign handles, owned by this map and freed together by DeleteTempMap.
std::map<HWND, std::unique_ptr<CWnd>>& TemporaryMap() {
    static std::map<HWND, std::unique_ptr<CWnd>> map;
    return map;
}

}  // namespace

// The null base function marks the root, where the walk in AfxFindMessageEntry ends.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, entries};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the derived table first, then each base. For a CDrawWnd, WM_TIMER is found in its own
// map, while WM_NCDESTROY falls through to the CWnd map. The id counts only for WM_COMMAND, as in
// other messages that word has another meaning.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nID) {
    for (; pMap != nullptr; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->nMessage != 0; ++e) {
            if (e->nMessage == nMessage && (nMessage != WM_COMMAND || e->nID == nID))
                return e;
        }
    }
    return nullptr;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// The derived part is already gone here, so virtual calls made during the destruction reach
// CWnd::PostNcDestroy, which does not delete the object again.
CWnd::~CWnd() {
    // An object deleted while its window lives takes the window with it, so
    // that no message can reach freed memory.
    if (m_hWnd != NULL && FromHandlePermanent(m_hWnd) == this)
        ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto it = PermanentMap().find(hWnd);
    return it == PermanentMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (hWnd == NULL) return nullptr;
    if (CWnd* pWnd = FromHandlePermanent(hWnd)) return pWnd;
    auto& temps = TemporaryMap();
    auto it = temps.find(hWnd);
    // Repeated calls for one handle give the same wrapper until the map is cleared.
    if (it != temps.end()) return it->second.get();
    auto wrapper = std::make_unique<CWnd>();
    wrapper->m_hWnd = hWnd;
    return temps.emplace(hWnd, std::move(wrapper)).first->second.get();
}

void CWnd::DeleteTempMap() {
    // Clearing the handle first makes the wrapper's destructor skip its window check.
    for (auto& entry : TemporaryMap()) entry.second->m_hWnd = NULL;  // not ours to destroy
    TemporaryMap().clear();
}

void CWnd::Attach(HWND hWnd) {
    m_hWnd = hWnd;
    PermanentMap()[hWnd] = this;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd != NULL) PermanentMap().erase(hWnd);
    m_hWnd = NULL;
    return hWnd;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
    // Must precede CreateWindowExA, which sends messages such as WM_CREATE before it returns.
    AfxHookWindowCreate(this, lpszClassName);
    HWND hWnd = ::CreateWindowExA(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth,
                                  nHeight, hWndParent, nIDorHMenu, AfxGetInstanceHandle(), lpParam);
    // When creation failed before the window saw any message (a parent handle
    // that names no window, say) nothing has run PostNcDestroy yet; run it here
    // so the object's lifetime ends the same way on every failure. Either way
    // `this` may be gone now.
    if (!AfxUnhookWindowCreate()) PostNcDestroy();
    // Tests the local handle, since reading m_hWnd could touch a deleted object.
    return hWnd != NULL;
}

BOOL CWnd::DestroyWindow() { return m_hWnd != NULL && ::DestroyWindow(m_hWnd); }

// Replays the message as it was dispatched, not the handler's arguments. Changing cx before
// calling CWnd::OnSize therefore has no effect on the default handling.
LRESULT CWnd::Default() {
    const AFX_CURRENT_MESSAGE& cur = AfxCurrentMessage();
    return DefWindowProc(cur.message, cur.wParam, cur.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != NULL) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

// The low word of wParam is the command id for WM_COMMAND. A matching entry counts as handled even
// when its result is 0, so a handler that wants the default handling must call Default itself.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), message, LOWORD(wParam));
    if (entry == nullptr) return FALSE;
    *pResult = entry->pfn(this, wParam, lParam);
    return TRUE;
}

void CWnd::PostNcDestroy() {}

// The order matters. Default needs m_hWnd, so it runs before Detach; Detach clears m_hWnd, so a
// `delete this` in PostNcDestroy does not destroy the window a second time. No member may be
// touched after PostNcDestroy.
void CWnd::OnNcDestroy() {
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this) {
        ::PostQuitMessage(0);
        // Keeps DoMessageBox from reading a main window that may be deleted below.
        pApp->m_pMainWnd = nullptr;
    }
    Default();
    Detach();
    PostNcDestroy();  // may delete this
}

// Passes the default result on, so an override can test it for -1, as CDrawWnd::OnCreate does.
int CWnd::OnCreate(LPCREATESTRUCTA) { return (int)Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return (BOOL)Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return (BOOL)Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
