// A private headless Wayland compositor for one test case: sway (wlroots,
// layer-shell, optionally Xwayland) or Weston (xdg-shell), each with its own
// runtime folder, started as an unprivileged user when the tests run as root
// (sway refuses root), and killed when the object goes. Screenshots through
// grim (wlroots' screencopy) or Weston's screenshooter.
#pragma once
#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SessionUser.h"

enum class CompositorKind { Sway, Weston };

struct OutputSizeAndScale {
    int width, height;  // the mode, in pixels
    double scale;       // sway takes fractions (1.5); Weston whole numbers only
    int logicalWidth() const { return (int)(width / scale + 0.5); }
    int logicalHeight() const { return (int)(height / scale + 0.5); }
};

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows from the top, 3 bytes a pixel
    const uint8_t* at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// A picture in PPM (P6, as grim writes it); false when data is not one.
bool ParsePpm(const std::string& data, Screenshot* shot);
// A colour as RRGGBB, as the compositors' configurations write it.
std::string HexRgb(const uint8_t rgb[3]);

// The desktop's own colour behind every window: red and green in it, so a
// pixel of it that shows through a blue-only picture is seen.
const uint8_t kDesktopRgb[3] = {0x80, 0x60, 0x40};

// A pixel of the desktop's colour from a quarter of its brightness up, give
// or take rounding: sway's CPU renderer draws the background of an output at
// a fractional scale as a gradient from a quarter of its colour to all of
// it. The saver's picture has no such pixel after its first frame (blue
// only; under Xwayland with a trace of red and green in its darkest pixels,
// which the brightness floor leaves out).
inline bool IsDesktopColour(const uint8_t* rgb) {
    const int r = rgb[0], g = rgb[1], b = rgb[2], R = kDesktopRgb[0], G = kDesktopRgb[1], B = kDesktopRgb[2];
    return r * 4 >= R - 8 && std::abs(g * R - r * G) <= 2 * R && std::abs(b * R - r * B) <= 2 * R;
}

class HeadlessCompositor {
public:
    // Outputs sit side by side from x = 0, named HEADLESS-1, HEADLESS-2...
    // on sway. Weston has one output only.
    HeadlessCompositor(CompositorKind kind, const std::vector<OutputSizeAndScale>& outputs, bool xwayland);
    // A sway nested in another sway session, as its client: each of its
    // outputs (WL-1, WL-2...) is a window on the host's desktop, sized by the
    // host, and closing that window unplugs the output.
    HeadlessCompositor(const HeadlessCompositor& host, int outputs);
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
    // Whether sway says an output is powered on (what its IPC reports, which
    // is the output's real state: a power command the backend cannot carry
    // out leaves it on). False when sway cannot be asked.
    bool outputPowered(int outputIndex, bool* powered) const;

    pid_t pid() const { return m_process.pid(); }
    // Whether the compositor gives the pointer to a surface that appears
    // under it at once (sway before 1.10), or only when the pointer next
    // moves (sway 1.10): then that move is the surface's first report of it.
    bool pointerEntersOnMap() const { return m_pointerEntersOnMap; }
    // Whether a client can draw at an output's fractional scale
    // (wp_fractional_scale_v1: sway from 1.9 on).
    bool fractionalScales() const { return m_fractionalScales; }
    // Whether a disabled output's global goes, so that its clients learn it
    // is gone (sway 1.10; sway 1.7 keeps it and tells its surfaces nothing).
    bool removesDisabledOutputs() const { return m_removesDisabledOutputs; }
    // The compositor ends at once, as on a crash.
    void kill() { m_process.kill(); }
    bool running() { return m_process.running(); }

private:
    // The session's folders and the variables naming them.
    bool makeSessionFolders();
    bool startSway(const std::vector<OutputSizeAndScale>& outputs, bool xwayland,
                   const HeadlessCompositor* host = nullptr);
    bool startWeston(const std::vector<OutputSizeAndScale>& outputs);
    bool waitForFile(const std::string& path, int timeoutMs);
    bool waitForDesktop(int outputs);

    CompositorKind m_kind;
    bool m_nested = false;
    bool m_pointerEntersOnMap = true;
    bool m_fractionalScales = false;
    bool m_removesDisabledOutputs = false;
    std::string m_dir, m_runtime, m_error;
    std::map<std::string, std::string> m_env;
    ChildProcess m_process;
};
