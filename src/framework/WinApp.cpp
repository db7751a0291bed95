// The application object, the entry sequence and the message loop.
#include "WinApp.h"

#include <cstdlib>
#include <cstring>

#include "Wnd.h"

namespace {
// Set by the constructor, so a later application object replaces an earlier one; the destructor
// clears it only if it still names that object.
CWinApp* g_pApp = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName) { g_pApp = this; }

CWinApp::~CWinApp() {
    free(m_pszOwnedAppName);
    if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    MSG msg;
    BOOL bRet;
    // GetMessageA has three outcomes: 0 for the quit message, -1 for an error, anything else for a
    // message to dispatch.
    while ((bRet = ::GetMessageA(&msg, NULL, 0, 0)) != 0) {
        if (bRet == -1) break;
        ::DispatchMessageA(&msg);
        // Runs after the dispatched handler has returned, so wrappers it got from FromHandle stay
        // valid until it ends.
        CWnd::DeleteTempMap();
    }
    m_nExitCode = bRet == 0 ? (int)msg.wParam : 0;
    return ExitInstance();
}

int CWinApp::ExitInstance() { return m_nExitCode; }

void CWinApp::OnHelp() {
    // The program has no help file; the command is routed here and dropped.
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType) {
    HWND hWndOwner = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : NULL;
    // A child window cannot own a box: climb to the top-level window around it.
    while (hWndOwner != NULL && (::GetWindowLongA(hWndOwner, GWL_STYLE) & WS_CHILD) != 0) {
        HWND hWndParent = ::GetParent(hWndOwner);
        if (hWndParent == NULL) break;
        hWndOwner = hWndParent;
    }
    return ::MessageBoxA(hWndOwner, lpszPrompt, m_pszAppName, nType);
}

void CWinApp::InitApplicationTitle() {
    // A name given to the constructor wins and is not owned: m_pszOwnedAppName then stays null,
    // and the destructor's free does nothing.
    if (m_pszAppName != NULL) return;
    char title[256];
    if (::LoadStringA(m_hInstance, AFX_IDS_APP_TITLE, title, sizeof title) <= 0) {
        // No title string: the executable's file name without its extension.
        char path[1024];
        DWORD n = ::GetModuleFileNameA(NULL, path, sizeof path);
        // A path that was cut short returns n = 1024, so the terminator goes to index 1023; a
        // failure returns 0 and leaves an empty path.
        path[n < sizeof path ? n : sizeof path - 1] = '\0';
        const char* name = path;
        for (const char* p = path; *p; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        strncpy(title, name, sizeof title - 1);
        // strncpy writes no terminator when the name has 255 characters or more.
        title[sizeof title - 1] = '\0';
        // Cuts at the last dot only: "a.b.exe" becomes "a.b".
        if (char* dot = strrchr(title, '.')) *dot = '\0';
    }
    m_pszOwnedAppName = strdup(title);
    m_pszAppName = m_pszOwnedAppName;
}

CWinApp* AfxGetApp() { return g_pApp; }

HINSTANCE AfxGetInstanceHandle() { return g_pApp != nullptr ? g_pApp->m_hInstance : NULL; }

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxMessageBox(LPCSTR lpszText, UINT nType) {
    if (CWinApp* pApp = AfxGetApp()) return pApp->DoMessageBox(lpszText, nType);
    return ::MessageBoxA(NULL, lpszText, NULL, nType);
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    CWinApp* pApp = AfxGetApp();
    // The application object must already exist, normally as a global, since nothing here creates
    // it.
    if (pApp == nullptr) return 0;
    pApp->m_hInstance = hInstance;
    // Needs m_hInstance set first, because the title string is loaded from that module.
    pApp->InitApplicationTitle();
    if (!pApp->InitInstance()) {
        CWnd::DeleteTempMap();
        return pApp->ExitInstance();
    }
    CWnd::DeleteTempMap();
    return pApp->Run();
}
