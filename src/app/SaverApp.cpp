/*
 * Turns the command-line decision into the one main window: a full-screen saver, or a child that
 * fills the host's client area for a preview.
 */
#include "SaverApp.h"

#include "DrawWnd.h"
#include "SaverMode.h"
#include "SaverWnd.h"

CSaverApp theApp;

BEGIN_MESSAGE_MAP(CSaverApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

BOOL CSaverApp::InitInstance() {
    Enable3dControls();

    const SaverLaunch launch = DecideSaverLaunch(__argc, __argv);
    switch (launch.mode) {
    case SaverMode::FullScreen: {
        CSaverWnd* pWnd = new CSaverWnd;
        if (!pWnd->CreateFullScreen()) return FALSE;  // the object has deleted itself
        // Set only after creation succeeds, since a failed window has already freed itself and the
        // pointer would dangle.
        m_pMainWnd = pWnd;
        return TRUE;
    }
    case SaverMode::Preview: {
        CWnd* pHost = CWnd::FromHandle(HostWindowOf(launch.hostHandle));
        CDrawWnd* pWnd = new CDrawWnd(TRUE);
        CRect rect;
        pHost->GetClientRect(&rect);  // left empty when the handle names no window
        if (!pWnd->Create(0, WS_CHILD | WS_VISIBLE, rect, pHost, 0, NULL))
            return FALSE;  // the object has deleted itself
        m_pMainWnd = pWnd;
        return TRUE;
    }
    case SaverMode::Refuse:
        break;
    }
    // Only Refuse gets here; FALSE makes the framework exit without running the message loop.
    return FALSE;
}
