// The parts of the platform's runtime that need no display: the argument
// vector the entry point fills, string comparison and the thread id. Unit
// tests link these without an X server.
#include <unistd.h>

#include "platform.h"

int __argc = 0;
char** __argv = nullptr;

int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    if (lpString1 == NULL || lpString2 == NULL)
        return lpString1 == lpString2 ? 0 : (lpString1 == NULL ? -1 : 1);
    for (;; ++lpString1, ++lpString2) {
        unsigned char a = (unsigned char)*lpString1, b = (unsigned char)*lpString2;
        if (a >= 'A' && a <= 'Z') a = (unsigned char)(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = (unsigned char)(b - 'A' + 'a');
        if (a != b) return a < b ? -1 : 1;
        if (a == '\0') return 0;
    }
}

DWORD GetCurrentThreadId() { return (DWORD)getpid(); }
