// Raised when a platform resource (a device context, a window class) cannot be
// had. The window procedure catches it; see AfxProcessWndProcException.
#pragma once

class CResourceException {
public:
    static const char* Message() { return "A required resource was unavailable."; }
};

// Throws the framework's resource exception.
[[noreturn]] void AfxThrowResourceException();
