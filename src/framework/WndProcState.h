// State of the dispatch in progress: the message being handled (for
// CWnd::Default) and the window whose creation is under way (so that its
// first message already reaches its object).
#pragma once
#include "platform.h"

class CWnd;

struct AFX_CURRENT_MESSAGE {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

const AFX_CURRENT_MESSAGE& AfxCurrentMessage();

// Arms the binding of the next window of class lpszClassName created on this
// thread to pWnd.
void AfxHookWindowCreate(CWnd* pWnd, LPCSTR lpszClassName);
// Disarms it; TRUE when a window was bound since the matching hook call.
BOOL AfxUnhookWindowCreate();

// What a message that raised the resource exception returns; shows the
// exception's message where the platform would.
LRESULT AfxProcessWndProcException(HWND hWnd, UINT message);
