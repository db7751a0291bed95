// A private headless Wayland compositor for one test case: sway (wlroots,
// layer-shell, optionally Xwayland) or Weston (xdg-shell), each with its own
// runtime folder, started as an unprivileged user when the tests run as root
// (sway refuses root), and killed when the object goes. Screenshots through
// grim (wlroots' screencopy) or Weston's screenshooter.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SessionUser.h"

enum class CompositorKind { Sway, Weston };

struct OutputSizeAndScale {
    int width, height;  // the mode, in pixels
    int scale;
};

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows from the top, 3 bytes a pixel
    const uint8_t* at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// The desktop's own colour behind every window: red and green in it, so a
// pixel of it that shows through a blue-only picture is seen.
const uint8_t kDesktopRgb[3] = {0x80, 0x60, 0x40};

class HeadlessCompositor {
public:
    // Outputs sit side by side from x = 0, named HEADLESS-1, HEADLESS-2...
    // on sway. Weston has one output only.
    HeadlessCompositor(CompositorKind kind, const std::vector<OutputSizeAndScale>& outputs, bool xwayland);
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // The environment a client of this session needs (XDG_RUNTIME_DIR,
    // WAYLAND_DISPLAY, and DISPLAY when Xwayland runs).
    std::map<std::string, std::string> clientEnv() const { return m_env; }
    // argv run as the session's user.
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const;
    // A folder the session's user may write into.
    const std::string& runtimeDir() const { return m_runtime; }
    // What the compositor has printed so far.
    std::string log() const;

    // One output's picture at its buffer's size.
    bool screenshot(int outputIndex, Screenshot* shot) const;
    std::string outputName(int outputIndex) const;
    // A command to sway through its IPC (swaymsg), as the session's user;
    // false with what it said when it fails.
    bool command(const std::vector<std::string>& words, std::string* output = nullptr) const;

    pid_t pid() const { return m_process.pid(); }
    // Whether the compositor gives the pointer to a surface that appears
    // under it at once (sway before 1.10), or only when the pointer next
    // moves (sway 1.10): then that move is the surface's first report of it.
    bool pointerEntersOnMap() const { return m_pointerEntersOnMap; }
    // The compositor ends at once, as on a crash.
    void kill() { m_process.kill(); }
    bool running() { return m_process.running(); }

private:
    bool startSway(const std::vector<OutputSizeAndScale>& outputs, bool xwayland);
    bool startWeston(const std::vector<OutputSizeAndScale>& outputs);
    bool waitForFile(const std::string& path, int timeoutMs);
    bool waitForDesktop(int outputs);

    CompositorKind m_kind;
    bool m_pointerEntersOnMap = true;
    std::string m_dir, m_runtime, m_error;
    std::map<std::string, std::string> m_env;
    ChildProcess m_process;
};
