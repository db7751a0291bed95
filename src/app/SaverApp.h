// The application: decides the kind of run and creates its one main window.
#pragma once
#include "Framework.h"

class CSaverApp : public CWinApp {
public:
    ~CSaverApp() override = default;
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CSaverApp theApp;
