// The decision taken from the command line: which kind of run this is.
#pragma once
#include "platform.h"

enum class SaverMode { FullScreen, Preview, Refuse };

struct SaverLaunch {
    SaverMode mode;
    DWORD hostHandle;  // Preview only: the host window's handle, as given
};

// TRUE when arg, after at most one leading '-' or '/', equals letter
// (case-insensitive, whole string).
BOOL SwitchMatches(LPCSTR arg, LPCSTR letter);

// Reads a decimal number the way atol does (leading white space, optional
// sign, digits up to the first other character, 0 without digits), keeping
// the low 32 bits, so any unsigned 32-bit handle written in decimal comes
// through unchanged.
DWORD ParseHandleDecimal(LPCSTR text);

// The host's window from its 32-bit handle. Window handles are 32-bit values
// that a 64-bit process sees sign-extended, as the system widens them.
HWND HostWindowOf(DWORD hostHandle);

// Decides the run from the runtime's argument count and vector.
SaverLaunch DecideSaverLaunch(int argc, char** argv);
