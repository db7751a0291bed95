// CWinApp: the one application object. The entry code initialises it (the
// title from string resource 57344, else the executable's name), calls
// InitInstance and, when that succeeds, runs the message loop until the quit
// message. The process's exit code is the quit message's code.
#pragma once
#include "CmdTarget.h"

class CWnd;

#define AFX_IDS_APP_TITLE 0xE000
#define ID_HELP 0xE146

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR lpszAppName = NULL);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // Kept for source compatibility with older programs; controls have their
    // three-dimensional look on every current system, so this does nothing.
    BOOL Enable3dControls() { return TRUE; }

    // Shows a message box captioned with the application title, owned by the
    // top-level window that contains the main window.
    virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType);

    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    LPCSTR m_pszAppName = NULL;
    HINSTANCE m_hInstance = NULL;

    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

private:
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
    void InitApplicationTitle();
    char* m_pszOwnedAppName = nullptr;
    int m_nExitCode = 0;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK);

// The framework's part of the entry point; the platform entry calls it.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
