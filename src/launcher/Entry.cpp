// The program's entry point in a Linux build: makes the standard descriptors
// valid, answers --help and --version, checks the watcher's report
// descriptor, watches the stop signals, takes a companion's output off the
// command line, reads a screen-saver daemon's
// command line into the preview command line (starting in its window), records
// the arguments where the platform's runtime keeps them and hands over to the
// framework. It stands above the layer, beside the program's own options
// and modes (Launcher.h).
// Linked only into the program (target framework_linux_main), so tests bring
// their own main.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "LayerInternal.h"
#include "Launcher.h"
#include "MessageOutput.h"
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

}  // namespace

int main(int argc, char** argv) {
    common::SetMessagePrefix("velomire");  // whatever name the program was started under
    MakeStandardDescriptorsValid();
    AnswerHelpOrVersion(argc, argv);
    // The idle watcher is a program of its own, handed over before this one
    // blocks any signal.
    HandIdleCommandsToTheWatcher(argc, argv);
    // NOTE: before anything opens a descriptor, which could then pass for it.
    launcher::TakeOutputReport();
    launcher::RememberStart(argv);  // for a fresh start at a new size
    launcher::GiveMesaAWritableShaderCache();  // before any GL driver loads
    // A companion of the saver on another output: the run is the saver's own,
    // on the output it was told. NOTE: the arguments stay as they are, for a
    // fresh start; the program is given a command line of its own.
    if (!launcher::TakeCompanionOption(argc, argv)) return 1;
    char* companionArgv[] = {argv[0], nullptr};
    if (launcher::IsCompanion()) {
        argc = 1;
        argv = companionArgv;
    }
    // NOTE: before anything starts a thread, so every thread blocks them; a
    // program this one execs inherits them blocked.
    launcher::QuitOnStopSignals();

    // A daemon's command line becomes the preview command line for its window.
    // NOTE: no driver is chosen here otherwise: the program's first call that
    // needs one chooses it, and knows whether it names another client's window.
    const DaemonLaunch daemon =
        ParseDaemonCommandLine(std::vector<std::string>(argv + 1, argv + argc), getenv("XSCREENSAVER_WINDOW"));
    for (const std::string& warning : daemon.warnings) common::Say(warning);
    std::string hostId;
    char* previewArgv[] = {argv[0], const_cast<char*>("p"), nullptr, nullptr};
    if (daemon.fromDaemon) {
        unsigned long host = 0;
        if (!layer::StartInHostWindow(daemon.window, &host)) return 1;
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
