#include "HeadlessCompositor.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "Patience.h"

// grim's PPM: "P6 <w> <h> 255" then the pixels.
bool ParsePpm(const std::string& data, Screenshot* shot) {
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> shot->width >> shot->height >> maxval;
    // A maximum of 255 means one byte per sample, which the size below relies on. The width and
    // height are already written to the caller's shot by now, even when the parse fails.
    if (magic != "P6" || maxval != 255 || shot->width <= 0 || shot->height <= 0) return false;
    in.get();  // the one whitespace byte before the pixels
    // For "P6 4 2 255" and a newline, the pixels start at byte 11 and take 4 * 2 * 3 = 24, so at
    // least 35 bytes are needed. The cast comes first so that the product is not computed in int.
    const size_t size = (size_t)shot->width * shot->height * 3;
    const size_t start = (size_t)in.tellg();
    if (data.size() < start + size) return false;
    shot->rgb.assign(data.begin() + start, data.begin() + start + size);
    return true;
}

std::string HexRgb(const uint8_t rgb[3]) {
    char text[8];
    snprintf(text, sizeof text, "%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

HeadlessCompositor::HeadlessCompositor(CompositorKind kind, const std::vector<OutputSizeAndScale>& outputs,
                                       bool xwayland)
    : m_kind(kind) {
    if (!makeSessionFolders()) return;
    const bool started = kind == CompositorKind::Sway ? startSway(outputs, xwayland) : startWeston(outputs);
    if (started && !waitForDesktop((int)outputs.size())) m_error = "the desktop did not appear on every output";
}

HeadlessCompositor::HeadlessCompositor(const HeadlessCompositor& host, int outputs)
    : m_kind(CompositorKind::Sway), m_nested(true) {
    if (!makeSessionFolders()) return;
    const std::vector<OutputSizeAndScale> sizes(outputs, OutputSizeAndScale{0, 0, 1});  // the host decides
    if (startSway(sizes, false, &host) && !waitForDesktop(outputs))
        m_error = "the nested desktop did not appear on every output";
}

bool HeadlessCompositor::makeSessionFolders() {
    if (!MakeSessionFolders("velomire-wayland", &m_dir, &m_runtime, &m_error)) return false;
    m_env["XDG_RUNTIME_DIR"] = m_runtime;
    m_env["HOME"] = m_runtime;
    // A user's session has a cache folder, where Mesa keeps the shaders it
    // compiled. Mesa takes it from XDG_CACHE_HOME, else from the passwd
    // entry's home (not HOME), which a test user such as nobody lacks: every
    // start there would compile every shader again, as no user's does.
    m_env["XDG_CACHE_HOME"] = m_runtime + "/cache";
    return true;
}

// The desktop is drawn by a client of the compositor's own (swaybg, Weston's
// shell) a moment after it listens: a case starts once every output shows it.
bool HeadlessCompositor::waitForDesktop(int outputs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patient(20000));
    for (int i = 0; i < outputs; ++i) {
        for (;;) {
            Screenshot shot;
            if (screenshot(i, &shot) && !shot.rgb.empty()) {
                bool all = true;
                for (size_t p = 0; p < shot.rgb.size() && all; p += 3) all = IsDesktopColour(&shot.rgb[p]);
                if (all) break;
            }
            if (std::chrono::steady_clock::now() >= deadline || !m_process.running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return true;
}

HeadlessCompositor::~HeadlessCompositor() {
    // The compositor goes first, so that it is not still writing into the folder while it is being
    // removed.
    m_process.kill();
    if (!m_dir.empty()) RunToEnd({"rm", "-rf", m_dir}, {}, 10000);
}

std::vector<std::string> HeadlessCompositor::asUser(const std::vector<std::string>& argv) const {
    return AsSessionUser(argv);
}

// Looks for existence alone, so whoever makes the file must have it complete by the time it
// appears under this name.
bool HeadlessCompositor::waitForFile(const std::string& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (access(path.c_str(), F_OK) != 0) {
        if (!m_process.running()) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string HeadlessCompositor::outputName(int outputIndex) const {
    if (m_kind != CompositorKind::Sway) return "headless";
    return (m_nested ? "WL-" : "HEADLESS-") + std::to_string(outputIndex + 1);
}

bool HeadlessCompositor::command(const std::vector<std::string>& words, std::string* output) const {
    if (m_kind != CompositorKind::Sway) {
        if (output != nullptr) *output = "only sway takes commands";
        return false;
    }
    std::vector<std::string> argv = {"swaymsg", "--"};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunToEnd(asUser(argv), m_env, 10000, output) == 0;
}

bool HeadlessCompositor::outputPowered(int outputIndex, bool* powered) const {
    if (m_kind != CompositorKind::Sway) return false;
    std::string answer;
    if (RunToEnd(asUser({"swaymsg", "-r", "-t", "get_outputs"}), m_env, 10000, &answer) != 0) return false;
    answer.erase(std::remove_if(answer.begin(), answer.end(), [](unsigned char c) { return isspace(c); }),
                 answer.end());
    const size_t start = answer.find("\"name\":\"" + outputName(outputIndex) + "\"");
    if (start == std::string::npos) return false;
    const std::string output = answer.substr(start, answer.find("\"name\":", start + 1) - start);
    // "power" from sway 1.9 on; "dpms" before (and deprecated since).
    for (const char* key : {"\"power\":", "\"dpms\":"}) {
        const size_t at = output.find(key);
        if (at == std::string::npos) continue;
        *powered = output.compare(at + strlen(key), 4, "true") == 0;
        return true;
    }
    return false;
}

std::string HeadlessCompositor::log() const { return ReadWholeFile(m_dir + "/compositor.log"); }

// sway as a desktop: its headless backend with the CPU renderer and no input
// devices of its own; outputs set by the configuration; the session's
// variables written out by a command it runs once it listens.
bool HeadlessCompositor::startSway(const std::vector<OutputSizeAndScale>& outputs, bool xwayland,
                                   const HeadlessCompositor* host) {
    std::ostringstream config;
    config << "xwayland " << (xwayland ? "enable" : "disable") << "\n";
    int x = 0;
    for (size_t i = 0; i < outputs.size() && host == nullptr; ++i) {
        const OutputSizeAndScale& o = outputs[i];
        config << "output " << outputName((int)i) << " mode " << o.width << "x" << o.height << " position "
               << x << " 0 scale " << o.scale << "\n";
        x += o.logicalWidth();
    }
    config << "output * bg #" << HexRgb(kDesktopRgb) << " solid_color\n";
    const std::string ready = m_runtime + "/session.env";
    const std::string script = m_dir + "/ready.sh";
    std::ofstream(script) << "printf 'WAYLAND_DISPLAY=%s\\nDISPLAY=%s\\nSWAYSOCK=%s\\n' \"$WAYLAND_DISPLAY\" \"$DISPLAY\" \"$SWAYSOCK\" > "
                          << ready << ".part && mv " << ready << ".part " << ready << "\n";
    chmod(script.c_str(), 0644);
    config << "exec sh " << script << "\n";
    const std::string configPath = m_dir + "/sway.conf";
    std::ofstream(configPath) << config.str();
    chmod(configPath.c_str(), 0644);

    std::string version;
    RunToEnd({"sway", "--version"}, {}, 10000, &version);
    int major = 0, minor = 0;
    if (sscanf(version.c_str(), "sway version %d.%d", &major, &minor) == 2) {
        m_pointerEntersOnMap = major == 1 && minor < 10;
        m_fractionalScales = major > 1 || minor >= 9;
        m_removesDisabledOutputs = major > 1 || minor >= 10;
    }

    std::map<std::string, std::string> env = m_env;
    env["WLR_RENDERER"] = "pixman";
    env["WLR_LIBINPUT_NO_DEVICES"] = "1";
    if (host == nullptr) {
        env["WLR_BACKENDS"] = "headless";
        env["WLR_HEADLESS_OUTPUTS"] = std::to_string(outputs.size());
    } else {
        env["WLR_BACKENDS"] = "wayland";
        env["WLR_WL_OUTPUTS"] = std::to_string(outputs.size());
        // The host's socket by its full path: this session has a runtime
        // folder of its own.
        env["WAYLAND_DISPLAY"] = host->runtimeDir() + "/" + host->clientEnv().at("WAYLAND_DISPLAY");
    }
    if (!m_process.start(asUser({"sway", "--config", configPath}), env, m_dir + "/compositor.log")) {
        m_error = "cannot start sway";
        return false;
    }
    if (!waitForFile(ready, Patient(20000))) {
        m_error = "sway did not start: " + ReadWholeFile(m_dir + "/compositor.log");
        return false;
    }
    std::istringstream vars(ReadWholeFile(ready));
    for (std::string line; std::getline(vars, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && eq + 1 < line.size()) m_env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (m_env.count("WAYLAND_DISPLAY") == 0 || (xwayland && m_env.count("DISPLAY") == 0)) {
        m_error = "sway did not name its displays";
        return false;
    }
    return true;
}

// Weston's headless backend with the CPU renderer and its desktop shell
// (xdg-shell) without a panel. The option names changed between Weston 10
// and 14.
bool HeadlessCompositor::startWeston(const std::vector<OutputSizeAndScale>& outputs) {
    if (outputs.size() != 1) {
        m_error = "Weston's headless backend has one output";
        return false;
    }
    std::string version;
    RunToEnd({"weston", "--version"}, {}, 10000, &version);
    int major = 0;
    sscanf(version.c_str(), "weston %d", &major);
    const std::string configPath = m_dir + "/weston.ini";
    std::ofstream(configPath) << "[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n"
                              << "background-color=0xff" << HexRgb(kDesktopRgb) << "\n";
    chmod(configPath.c_str(), 0644);
    const OutputSizeAndScale& o = outputs[0];
    std::vector<std::string> argv = {"weston", "--config=" + configPath, "--socket=wayland-velomire", "--debug",
                                     // Weston's sizes are the output's logical ones
                                     "--width=" + std::to_string(o.logicalWidth()),
                                     "--height=" + std::to_string(o.logicalHeight()),
                                     "--scale=" + std::to_string((int)o.scale)};
    if (major >= 12) {
        argv.push_back("--backend=headless");
        argv.push_back("--renderer=pixman");
    } else {
        argv.push_back("--backend=headless-backend.so");
        argv.push_back("--use-pixman");
    }
    if (!m_process.start(asUser(argv), m_env, m_dir + "/compositor.log")) {
        m_error = "cannot start weston";
        return false;
    }
    if (!waitForFile(m_runtime + "/wayland-velomire", Patient(20000))) {
        m_error = "weston did not start: " + ReadWholeFile(m_dir + "/compositor.log");
        return false;
    }
    m_env["WAYLAND_DISPLAY"] = "wayland-velomire";
    return true;
}

// sway: grim, straight to PPM. Weston (started with --debug, which lets
// clients use its screenshooter): weston-screenshooter leaves a PNG in its
// working folder, which ImageMagick turns into PPM.
bool HeadlessCompositor::screenshot(int outputIndex, Screenshot* shot) const {
    const std::string path = m_runtime + "/shot.ppm";
    if (m_kind == CompositorKind::Sway) {
        if (RunToEnd(asUser({"grim", "-t", "ppm", "-o", outputName(outputIndex), path}), m_env, 10000) != 0)
            return false;
    } else {
        const std::string shots = m_runtime + "/shots";
        const std::string script = "rm -rf " + shots + " && mkdir " + shots + " && cd " + shots +
                                   " && weston-screenshooter >/dev/null && convert *.png " + path;
        if (RunToEnd(asUser({"sh", "-c", script}), m_env, 10000) != 0) return false;
    }
    const bool parsed = ParsePpm(ReadWholeFile(path), shot);
    unlink(path.c_str());
    return parsed;
}
