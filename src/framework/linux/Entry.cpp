// The program's entry point in a Linux build: makes the standard descriptors
// valid, chooses the display system, reads a screen-saver daemon's command
// line into the preview command line, records the arguments where the
// platform's runtime keeps them and hands over to the framework. Linked only into the program (target
// framework_linux_main), so tests bring their own main.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DaemonCommandLine.h"
#include "DaemonEntry.h"
#include "IdleHandOff.h"
#include "LayerInternal.h"
#include "StopSignals.h"
#include "WaylandEntry.h"
#include "WinApp.h"

namespace {

// Some daemons start their saver with standard output or error closed. The X
// connection would then take descriptor 1 or 2, and any message written there
// would go to the server as garbage.
void MakeStandardDescriptorsValid() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDWR);  // the lowest free descriptor: fd
        if (opened > fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

const char* ProgramName(const char* argv0) {
    const char* slash = argv0 != nullptr ? strrchr(argv0, '/') : nullptr;
    return slash != nullptr ? slash + 1 : (argv0 != nullptr ? argv0 : "velomire");
}

// `p <id>`: the id names an X window.
bool IsPreviewCommandLine(int argc, char** argv) {
    if (argc < 2) return false;
    const char* first = argv[1];
    if (first[0] == '-' || first[0] == '/') ++first;
    return lstrcmpiA(first, "p") == 0;
}

void UseWayland() {
    layer::UseDriver(layer::WaylandDriver());
    layer::QuitOnStopSignals();
}

// Wayland where the session is Wayland and a compositor answers, X11
// elsewhere; VELOMIRE_BACKEND=x11|wayland forces the choice. Runs that draw
// into an X window (a preview's host, a daemon's window) always use X11,
// through Xwayland on a Wayland desktop.
void ChooseDisplaySystem(bool drawsIntoXWindow, const char* program) {
    const char* forced = getenv("VELOMIRE_BACKEND");
    if (forced != nullptr && *forced != '\0') {
        if (strcmp(forced, "x11") == 0) return;  // its failure to open says why itself
        if (strcmp(forced, "wayland") == 0) {
            if (drawsIntoXWindow) {
                fprintf(stderr, "%s: VELOMIRE_BACKEND=wayland: this mode draws into an X window, so it uses X11\n",
                        program);
                return;
            }
            std::string why;
            if (!wl::ConnectForChoice(&why))
                fprintf(stderr, "%s: VELOMIRE_BACKEND=wayland: %s\n", program, why.c_str());
            UseWayland();
            return;
        }
        fprintf(stderr, "%s: VELOMIRE_BACKEND=%s is neither x11 nor wayland; choosing by the session\n",
                program, forced);
    }
    if (drawsIntoXWindow) return;
    const char* session = getenv("WAYLAND_DISPLAY");
    if (session != nullptr && *session != '\0' && wl::ConnectForChoice(nullptr)) UseWayland();
}

}  // namespace

int main(int argc, char** argv) {
    MakeStandardDescriptorsValid();
    HandIdleCommandsToTheWatcher(argc, argv);

    // A daemon's command line becomes the preview command line for its window.
    const DaemonLaunch daemon =
        ParseDaemonCommandLine(std::vector<std::string>(argv + 1, argv + argc), getenv("XSCREENSAVER_WINDOW"));
    for (const std::string& warning : daemon.warnings)
        fprintf(stderr, "%s: %s\n", ProgramName(argv[0]), warning.c_str());
    ChooseDisplaySystem(daemon.fromDaemon || IsPreviewCommandLine(argc, argv), ProgramName(argv[0]));
    std::string hostId;
    char* previewArgv[] = {argv[0], const_cast<char*>("p"), nullptr, nullptr};
    if (daemon.fromDaemon) {
        x11::InstallStopSignals();
        unsigned long host = 0;
        if (!x11::StartInDaemonWindow(daemon.window, argv, &host)) return 1;
        // The daemon's frame-rate setting; without it the program's own pace.
        layer::PaceWindowTimers(std::chrono::microseconds(daemon.frameDelayUs));
        hostId = std::to_string(host);
        previewArgv[2] = hostId.data();
        argc = 3;
        argv = previewArgv;
    }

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
