// The program's entry point in an X11 build: records the arguments where the
// platform's runtime keeps them and hands over to the framework. Linked only
// into the program (target framework_x11_main), so tests bring their own main.
#include <string>

#include "WinApp.h"

int main(int argc, char** argv) {
    __argc = argc;
    __argv = argv;
    std::string commandLine;  // the arguments after the program's name
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    static int instanceToken;
    return AfxWinMain((HINSTANCE)&instanceToken, NULL, commandLine.data(), 0);
}
