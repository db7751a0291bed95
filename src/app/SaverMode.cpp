/*
 * Maps the first argument to a kind of run; no argument means full screen, and anything
 * unrecognised is refused.
 */
#include "SaverMode.h"

BOOL SwitchMatches(LPCSTR arg, LPCSTR letter) {
    if (arg[0] == '-' || arg[0] == '/') ++arg;
    return lstrcmpiA(arg, letter) == 0;
}

DWORD ParseHandleDecimal(LPCSTR text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    DWORD value = 0;  // unsigned arithmetic wraps modulo 2^32, as the conversion does
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + (DWORD)(*p - '0');
    // Negation wraps as well: "-1" gives 0xFFFFFFFF, the same as "4294967295".
    return negative ? 0u - value : value;
}

// The LONG step carries the sign: in a 64-bit process 0x80000001 becomes 0xFFFFFFFF80000001, where
// DWORD straight to LONG_PTR would zero-extend.
HWND HostWindowOf(DWORD hostHandle) { return (HWND)(LONG_PTR)(LONG)hostHandle; }

SaverLaunch DecideSaverLaunch(int argc, char** argv) {
    if (argc <= 1) return {SaverMode::FullScreen, 0};
    const char* first = argv[1];
    // There is no settings dialog: the configure request runs the saver.
    if (SwitchMatches(first, "c")) return {SaverMode::FullScreen, 0};
    if (SwitchMatches(first, "p")) {
        if (argc < 3) return {SaverMode::Refuse, 0};
        DWORD handle = ParseHandleDecimal(argv[2]);
        // Text without digits, as in "/p abc", also parses to 0 and ends here.
        if (handle == 0) return {SaverMode::Refuse, 0};
        return {SaverMode::Preview, handle};
    }
    if (SwitchMatches(first, "s")) return {SaverMode::FullScreen, 0};
    return {SaverMode::Refuse, 0};
}
