// The full-screen saver on a real (headless) Wayland compositor, each case on
// a compositor of its own: sway for the layer-shell path and for the X11
// build under Xwayland, Weston for the xdg-shell path. Input comes from a
// virtual keyboard and pointer that a helper holds on the seat (sway's
// headless seat has no devices); pictures from grim.
//
// Weston offers no protocol through which a client could make input (no
// virtual keyboard or pointer; its own test protocol is not installed by
// Debian): on the xdg-shell path only the cases without input run. Its
// pictures come from its screenshooter.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <iostream>
#include <fstream>
#include <sstream>
#include <thread>

#include "BannerFontGlyphs.h"
#include "BoxReader.h"
#include "HeadlessCompositor.h"
#include "Patience.h"
#include "StagedFiles.h"
#include "VirtualInput.h"
#include "XProbe.h"

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct SaverPath {
    const char* name;
    CompositorKind compositor;
    bool x11;            // the X11 build forced under Xwayland
    bool injectsInput;   // the compositor takes virtual keyboards and pointers
    bool manyOutputs;    // its headless backend makes more than one output
};

const SaverPath kLayerShell = {"layer_shell_on_sway", CompositorKind::Sway, false, true, true};
const SaverPath kXdgShell = {"xdg_shell_on_weston", CompositorKind::Weston, false, false, false};
const SaverPath kX11 = {"x11_under_xwayland", CompositorKind::Sway, true, true, true};

// The cases of this run that needed a second session (MayTryAgain): the
// allowance is for a rare fault of the compositor, so more than one such case
// in a run fails it.
int g_casesRetried = 0;

class RetryLimit : public ::testing::Environment {
public:
    void TearDown() override {
        EXPECT_LE(g_casesRetried, 1) << g_casesRetried
                                     << " cases needed another session: the allowance is for a rare fault";
    }
};
::testing::Environment* const g_retryLimit = ::testing::AddGlobalTestEnvironment(new RetryLimit);

std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One saver on one private compositor, with the virtual devices.
class Session {
public:
    Session(const SaverPath& path, const std::vector<OutputSizeAndScale>& outputs)
        : path(path), outputs(outputs), compositor(path.compositor, outputs, path.x11) {}

    ::testing::AssertionResult Ready() {
        if (!compositor.ok()) return ::testing::AssertionFailure() << compositor.error();
        if (path.injectsInput)
            input = std::make_unique<VirtualInput>(compositor.asUser({Staged(VELOMIRE_VIRTUAL_INPUT)}),
                                                   compositor.clientEnv());
        return ::testing::AssertionSuccess();
    }

    std::map<std::string, std::string> SaverEnv() const {
        std::map<std::string, std::string> env = compositor.clientEnv();
        if (path.x11) env["VELOMIRE_BACKEND"] = "x11";
        else env.erase("DISPLAY");
        return env;
    }

    bool Start(const std::string& program = "velomire", const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {StagedProgram(std::string(VELOMIRE_NATIVE_DIR) + "/" + program)};
        argv.insert(argv.end(), args.begin(), args.end());
        logPath = compositor.runtimeDir() + "/saver.log";
        return saver.start(compositor.asUser(argv), SaverEnv(), logPath);
    }

    // Output index's picture, or an empty one.
    Screenshot Shot(int output = 0) const {
        Screenshot shot;
        compositor.screenshot(output, &shot);
        return shot;
    }

    // Waits until the output shows the scene and no pixel of the desktop.
    bool WaitUntilCovered(int output = 0) { return WaitUntilCovered(compositor, saver, output); }
    // The same for a saver on a compositor of its own.
    static bool WaitUntilCovered(const HeadlessCompositor& on, ChildProcess& saver, int output) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patient(15000));
        while (std::chrono::steady_clock::now() < deadline && saver.running()) {
            Screenshot shot;
            on.screenshot(output, &shot);
            if (IsCoveredAndDrawn(shot)) return true;
            Pause(100);
        }
        return false;
    }

    // Whether a start that never covered its output gets a new session. Under
    // Xwayland (sway 1.10, Xwayland 24), the compositor now and then never
    // shows the saver's X window although Xwayland has it mapped: the saver's
    // first buffer swap then waits for a frame the compositor never asks for.
    // That path alone gets up to three sessions, only while the saver still
    // runs, and only when that is what is seen: Xwayland has a window
    // viewable at the output's full size, and the compositor's picture of the
    // output is the desktop alone, but for the pointer: sway draws it into
    // its picture of a headless output, at most a 32 x 32 square of it.
    // Everything else fails at once.
    bool MayTryAgain(int attempt, int output = 0) {
        if (!path.x11 || attempt >= 3 || !saver.running()) return false;
        const OutputSizeAndScale& o = outputs[output];
        std::string windows;
        RunToEnd(compositor.asUser({"sh", "-c",
                                    "for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do "
                                    "xwininfo -id $w | grep -E 'Map State|-geometry' | tr -d '\\n'; echo; done"}),
                 compositor.clientEnv(), 10000, &windows);
        const std::string fullSize = "-geometry " + std::to_string(o.logicalWidth()) + "x" +
                                     std::to_string(o.logicalHeight()) + "+0+0";
        std::istringstream lines(windows);
        std::string line, viewable;
        while (std::getline(lines, line))
            if (line.find("IsViewable") != std::string::npos && line.find(fullSize) != std::string::npos)
                viewable = line;
        const Screenshot shot = Shot(output);
        const size_t kPointerPixels = 32 * 32;
        const bool desktopOnly =
            !shot.rgb.empty() && shot.rgb.size() / 3 - CountDesktopPixels(shot) <= kPointerPixels;
        if (viewable.empty() || !desktopOnly) return false;
        if (attempt == 1) ++g_casesRetried;
        fprintf(stderr,
                "Xwayland shows a window viewable at full size (%s) while the compositor's picture of "
                "output %d is the desktop alone; session %d of 3 follows\n",
                viewable.c_str(), output, attempt + 1);
        return true;
    }

    // What an output shows now, and what the saver said: for a failure's message.
    std::string WhatShows(int output = 0) const {
        const Screenshot shot = Shot(output);
        int brightestBlue = 0;
        for (size_t i = 2; i < shot.rgb.size(); i += 3) brightestBlue = std::max<int>(brightestBlue, shot.rgb[i]);
        std::ostringstream out;
        out << "; output " << output << " shows " << shot.width << "x" << shot.height << " with "
            << CountDesktopPixels(shot) << " desktop pixels, brightest blue " << brightestBlue
            << "; the saver's log: " << ReadLog(logPath);
        if (path.x11) {
            std::string tree;
            RunToEnd(compositor.asUser({"sh", "-c",
                                        "for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do "
                                        "xwininfo -id $w | grep -E 'id:|Map State|geometry'; done"}),
                     compositor.clientEnv(), 10000, &tree);
            std::string threads;
            const std::string task = "/proc/" + std::to_string(saver.pid()) + "/task";
            RunToEnd({"sh", "-c", "for t in " + task + "/*; do echo \"$(cat $t/comm) $(cat $t/wchan) $(cut -d' ' -f3,14,15 $t/stat)\"; done"},
                     {}, 10000, &threads);
            out << "; the saver's threads (name, wait, state, user and system ticks): " << threads;
            out << "; Xwayland's windows: " << tree << "; the compositor's log: " << compositor.log();
        }
        return out.str();
    }

    // No pixel of the desktop, and the scene drawn (some blue lit).
    static bool IsCoveredAndDrawn(const Screenshot& shot) {
        if (shot.rgb.empty() || CountDesktopPixels(shot) != 0) return false;
        for (size_t i = 2; i < shot.rgb.size(); i += 3)
            if (shot.rgb[i] > 16) return true;
        return false;
    }

    static size_t CountDesktopPixels(const Screenshot& shot) {
        size_t n = 0;
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
            if (IsDesktopColour(&shot.rgb[i])) ++n;
        return n;
    }

    // The run's end within a generous limit: its code, or -1.
    int WaitForEnd() {
        int code = -1;
        return saver.wait(Patient(10000), &code) ? code : -1;
    }

    const SaverPath& path;
    const std::vector<OutputSizeAndScale> outputs;
    HeadlessCompositor compositor;
    std::unique_ptr<VirtualInput> input;
    ChildProcess saver;
    std::string logPath;
};

class OnEachPath : public ::testing::TestWithParam<SaverPath> {};

std::string PathName(const ::testing::TestParamInfo<SaverPath>& info) { return info.param.name; }

// ---- What ends the run, and what does not. --------------------------------

struct InputCase {
    const char* name;
    bool needsInput;       // only where virtual input works
    bool keyboardAtStart;  // the keyboard exists before the saver starts
    std::function<void(Session&)> beforeStart;
    std::function<void(Session&)> act;  // must end the run
    // sway does not give the pointer to an X window that maps under a
    // resting pointer, nor from 1.10 on to any surface: the window sees no
    // button until the pointer moves, and that move ends the run first.
    bool needsPointerFocusWithoutMotion = false;
};

void ExpectStillRunning(Session& s, const char* why) {
    Pause(Patient(1000));
    if (s.saver.running()) return;
    int code = -1;
    s.saver.wait(0, &code);
    ADD_FAILURE() << why << " (exit code " << code << "); the saver's log: " << ReadLog(s.logPath);
}

const InputCase kInputCases[] = {
    {"a key", true, true, nullptr, [](Session& s) { ASSERT_TRUE(s.input->tap(kKeyA)) << s.input->lastAnswer(); }},
    {"the release of a key held before the start does not end it; a key then does", true, true,
     [](Session& s) {
         // An X server repeats a held key by itself, as new presses, once
         // the key has been down a while (Xwayland: 600 ms after it learns
         // of it); each would end the run as any press does. This case is
         // about the release, so repeats are off there, at the compositor:
         // Xwayland takes its repeat setting from every repeat_info the
         // compositor sends, and wlroots sends one each time another
         // keyboard becomes the seat's (here at the virtual keyboard's first
         // key, after any `xset r off` said before it).
         if (s.path.x11) {
             ASSERT_TRUE(s.compositor.command({"input", "type:keyboard", "repeat_rate", "0"}));
         }
         ASSERT_TRUE(s.input->key(kKeyA, true)) << s.input->lastAnswer();
     },
     [](Session& s) {
         if (s.path.x11) {
             std::string settings;
             RunToEnd(s.compositor.asUser({"xset", "q"}), s.compositor.clientEnv(), 10000, &settings);
             ASSERT_NE(std::string::npos, settings.find("auto repeat:  off"))
                 << "Xwayland still repeats the held key: " << settings;
         }
         ASSERT_TRUE(s.input->key(kKeyA, false));
         ExpectStillRunning(s, "the release of a key held before the start ended the run");
         ASSERT_TRUE(s.input->tap(kKeyS));
     }},
    // Whether the compositor reports the resting pointer when the surface
    // appears (sway before 1.10) or only once it moves (sway 1.10: that
    // first move is then the nudge), and on the X11 build, which takes the
    // first position from the X server itself.
    {"the pointer resting where the saver appears does not end it; a 1-pixel move then does", true, true,
     nullptr,
     [](Session& s) {
         ExpectStillRunning(s, "the pointer's first report ended the run");
         ASSERT_TRUE(s.input->move(1, 0));
     }},
    {"a button", true, true, nullptr, [](Session& s) { ASSERT_TRUE(s.input->click(kButtonLeft)); }, true},
    {"SIGTERM", false, true, nullptr, [](Session& s) { kill(s.saver.pid(), SIGTERM); }},
    {"the compositor going away", false, true, nullptr, [](Session& s) { s.compositor.kill(); }},
    {"a keyboard added after the start is taken up, and its key ends the run", true, false, nullptr,
     [](Session& s) {
         ASSERT_TRUE(s.input->addKeyboard()) << s.input->lastAnswer();
         // The client learns of the new keyboard a moment after the
         // compositor made it: keep pressing until the run ends.
         for (int i = 0; i < 50 && s.saver.running(); ++i) {
             s.input->tap(kKeySpace);
             Pause(Patient(200));
         }
     }},
};

TEST_P(OnEachPath, WhatEndsTheRun) {
    for (const InputCase& c : kInputCases) {
        if (c.needsInput && !GetParam().injectsInput) continue;
        if (c.needsPointerFocusWithoutMotion && GetParam().x11) continue;
        SCOPED_TRACE(c.name);
        std::unique_ptr<Session> session;
        bool pointerOnlyByMoving = false;
        for (int attempt = 1;; ++attempt) {
            session = std::make_unique<Session>(GetParam(), std::vector<OutputSizeAndScale>{{1024, 768, 1}});
            Session& s = *session;
            ASSERT_TRUE(s.Ready());
            pointerOnlyByMoving = !s.compositor.pointerEntersOnMap();
            if (c.needsPointerFocusWithoutMotion && pointerOnlyByMoving) break;
            if (s.input) {
                ASSERT_TRUE(s.input->addPointer()) << s.input->lastAnswer();
                // The pointer rests on the desktop, as a user's does, before
                // the saver appears over it.
                ASSERT_TRUE(s.input->move(300, 200));
                if (c.keyboardAtStart) {
                    ASSERT_TRUE(s.input->addKeyboard()) << s.input->lastAnswer();
                }
            }
            if (c.beforeStart) c.beforeStart(s);
            ASSERT_TRUE(s.Start());
            if (s.WaitUntilCovered()) break;
            ASSERT_TRUE(s.MayTryAgain(attempt)) << "the saver did not cover its output"
                                                << (s.saver.running() ? "" : " (it ended by itself)") << s.WhatShows();
        }
        if (c.needsPointerFocusWithoutMotion && pointerOnlyByMoving) continue;
        Session& s = *session;
        Pause(300);
        ASSERT_TRUE(s.saver.running()) << "the saver ended by itself";
        c.act(s);
        EXPECT_EQ(0, s.WaitForEnd());
    }
}

// ---- The picture. ---------------------------------------------------------

// The line a user should read (written out here, not taken from the program).
const char kCreditLineStart[] = "This ** FREE **";

// Where the first glyphs of the credit line stand: the bottom-left corner
// (x, y from the top) near the expected one at which every cell of them
// matches the font bit for bit, one pixel per bit. {-1, -1} when nowhere.
struct Corner {
    int x = -1, y = -1;
};

bool GlyphsMatchAt(const Screenshot& shot, int left, int bottom) {
    for (size_t k = 0; k + 1 < sizeof kCreditLineStart; ++k) {
        const unsigned char* glyph =
            &kBannerFontBytes[(size_t)((unsigned char)kCreditLineStart[k] - kBannerFirstCode) * kBannerGlyphHeight];
        for (int row = 0; row < kBannerGlyphHeight; ++row)
            for (int col = 0; col < 10; ++col) {
                const int x = left + (int)k * 10 + col, y = bottom - row;
                if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return false;
                const bool set = col < 8 && (glyph[row] & (0x80 >> col)) != 0;
                if (set != (shot.at(x, y)[2] > 0)) return false;
            }
    }
    return true;
}

Corner FindCreditLine(const Screenshot& shot, int expectedLeft, int expectedBottom, int slack) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx)
            if (GlyphsMatchAt(shot, expectedLeft + dx, expectedBottom + dy))
                return {expectedLeft + dx, expectedBottom + dy};
    return {};
}

// The picture of a covered output: blue only, lit, moving; the credit line
// where the X11 build puts it, as a fraction of the size (its lowest row
// 4.13 % of the height below the top, its first column at 15.6 % of the
// width of a 4:3 output), drawn one pixel per bit of the font, so the buffer
// has the output's full resolution.
void ExpectSaverPicture(Session& s, int output, const OutputSizeAndScale& outputSize) {
    auto notBlueIn = [](const Screenshot& shot) {
        size_t n = 0;
        for (size_t i = 0; i < shot.rgb.size(); i += 3)
            if (shot.rgb[i] != 0 || shot.rgb[i + 1] != 0) ++n;
        return n;
    };
    // The first frame is in the picture's colours; the ones after it are
    // blue only. A slow machine may still show the first: wait for the next.
    Screenshot first;
    size_t notBlue = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patient(10000));
    do {
        Pause(100);
        first = s.Shot(output);
        notBlue = first.rgb.empty() ? 1 : notBlueIn(first);
    } while (notBlue != 0 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(outputSize.width, first.width) << "the screenshot is not at the output's buffer size";
    ASSERT_EQ(outputSize.height, first.height);
    EXPECT_EQ(0u, notBlue) << "red or green on the output: the desktop shows through, or a wrong colour";
    size_t lit = 0;
    for (size_t i = 2; i < first.rgb.size(); i += 3)
        if (first.rgb[i] > 16) ++lit;
    EXPECT_GT(lit, first.rgb.size() / 3 / 20) << "the planet and rings light too little";
    // It moves: a later frame differs, however long the machine takes to draw it.
    bool moved = false;
    for (int i = 0; i < 50 && !moved; ++i) {
        Pause(Patient(100));
        const Screenshot later = s.Shot(output);
        moved = !later.rgb.empty() && later.rgb != first.rgb;
    }
    EXPECT_TRUE(moved) << "the picture does not move";

    const int expectedLeft = (int)(0.156 * outputSize.width + 0.5);
    const int expectedBottom = (int)(0.0413 * outputSize.height + 0.5) - 1;
    const Corner line = FindCreditLine(first, expectedLeft, expectedBottom, 2);
    EXPECT_GE(line.x, 0) << "the credit line's first glyphs are not near (" << expectedLeft << ", "
                         << expectedBottom << "), drawn one pixel per bit";
}

struct PictureCase {
    const char* name;
    std::vector<OutputSizeAndScale> outputs;
    bool x11Too;  // Xwayland shows X windows on a scaled output enlarged, not sharp
};

// A fractional scale is drawn at the output's exact pixel size: a buffer at
// the next whole scale, shrunk by the compositor, or one at the logical size,
// stretched, would blur the credit line's one-pixel glyphs.
const PictureCase kPictureCases[] = {
    {"one output", {{1024, 768, 1}}, true},
    {"two outputs of different sizes", {{1024, 768, 1}, {800, 600, 1}}, true},
    {"scale 2", {{1280, 960, 2}}, false},
    {"scale 1.5", {{1440, 1080, 1.5}}, false},
};

bool FractionalScale(const std::vector<OutputSizeAndScale>& outputs) {
    for (const OutputSizeAndScale& o : outputs)
        if (o.scale != (int)o.scale) return true;
    return false;
}

// The compositor of a session draws fractional scales for its clients.
bool SkipsFractionalScale(Session& s, const std::vector<OutputSizeAndScale>& outputs) {
    if (!FractionalScale(outputs) || s.compositor.fractionalScales()) return false;
    std::cout << "[  SKIPPED ] this compositor offers no fractional scales (wp_fractional_scale_v1)\n";
    return true;
}

TEST_P(OnEachPath, PictureCoversTheChosenOutputOnly) {
    for (const PictureCase& c : kPictureCases) {
        if (GetParam().x11 && !c.x11Too) continue;
        if (c.outputs.size() > 1 && !GetParam().manyOutputs) continue;
        SCOPED_TRACE(c.name);
        std::unique_ptr<Session> session;
        int covered = -1;
        for (int attempt = 1;; ++attempt) {
            session = std::make_unique<Session>(GetParam(), c.outputs);
            Session& s = *session;
            ASSERT_TRUE(s.Ready());
            if (SkipsFractionalScale(s, c.outputs)) break;
            ASSERT_TRUE(s.Start());
            // The compositor picks the output; the saver covers that one and
            // no other.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patient(15000));
            while (covered < 0 && s.saver.running() && std::chrono::steady_clock::now() < deadline) {
                for (int i = 0; i < (int)c.outputs.size() && covered < 0; ++i) {
                    const Screenshot shot = s.Shot(i);
                    if (Session::IsCoveredAndDrawn(shot)) covered = i;
                }
                if (covered < 0) Pause(100);
            }
            if (covered >= 0) break;
            std::string shows;
            for (int i = 0; i < (int)c.outputs.size(); ++i) shows += s.WhatShows(i);
            ASSERT_TRUE(s.MayTryAgain(attempt))
                << "no output covered" << (s.saver.running() ? "" : " (the saver ended by itself)") << shows;
        }
        Session& s = *session;
        if (covered < 0) continue;  // skipped
        ExpectSaverPicture(s, covered, c.outputs[covered]);
        for (int i = 0; i < (int)c.outputs.size(); ++i) {
            if (i == covered) continue;
            const Screenshot other = s.Shot(i);
            EXPECT_EQ(other.rgb.size() / 3, Session::CountDesktopPixels(other)) << "output " << i << " not left alone";
        }
    }
}

// ---- The output changing under the running saver. ---------------------------

// A new mode or scale of its output while the saver runs: the same process
// (the compositor's client may start afresh, but keeps its id) covers the
// output exactly again, with the picture drawn for the new size.
TEST(WaylandSession, OutputChangesWhileRunningAreFollowed) {
    struct Change {
        const char* name;
        OutputSizeAndScale before;
        std::vector<std::string> words;  // after "output NAME"
        OutputSizeAndScale after;
    };
    const Change changes[] = {
        {"a new resolution", {1024, 768, 1}, {"mode", "1280x960"}, {1280, 960, 1}},
        {"scale 2", {1024, 768, 1}, {"scale", "2"}, {1024, 768, 2}},
        {"scale 1.5", {1440, 1080, 1}, {"scale", "1.5"}, {1440, 1080, 1.5}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        Session s(kLayerShell, {c.before});
        ASSERT_TRUE(s.Ready());
        if (SkipsFractionalScale(s, {c.after})) continue;
        ASSERT_TRUE(s.Start());
        ASSERT_TRUE(s.WaitUntilCovered()) << s.WhatShows();
        std::vector<std::string> words = {"output", s.compositor.outputName(0)};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::string answer;
        ASSERT_TRUE(s.compositor.command(words, &answer)) << answer;
        // The old picture, blue and moving too, may stay a moment while the
        // change settles; what shows after that must be drawn for the new size.
        Pause(Patient(2000));
        ExpectSaverPicture(s, 0, c.after);
        EXPECT_TRUE(s.saver.running()) << "the run ended at the change" << s.WhatShows();
        kill(s.saver.pid(), SIGTERM);
        EXPECT_EQ(0, s.WaitForEnd());
    }
}

// Two outputs of the same logical size at scales 1 and 2: the saver on the
// scale-2 one draws at scale 2, though the other's size matches as well.
TEST(WaylandSession, ScaleIsTheOutputsNotAGuessFromItsSize) {
    const std::vector<OutputSizeAndScale> outputs = {{1024, 768, 1}, {2048, 1536, 2}};
    Session s(kLayerShell, outputs);
    ASSERT_TRUE(s.Ready());
    std::string answer;
    ASSERT_TRUE(s.compositor.command({"focus", "output", s.compositor.outputName(1)}, &answer)) << answer;
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.WaitUntilCovered(1)) << s.WhatShows(1);
    // A first frame at a wrongly guessed scale may show a moment before it is
    // corrected; what shows after that must be drawn at the output's scale.
    Pause(Patient(2000));
    ExpectSaverPicture(s, 1, outputs[1]);
    const Screenshot other = s.Shot(0);
    EXPECT_EQ(other.rgb.size() / 3, Session::CountDesktopPixels(other)) << "the scale-1 output not left alone";
}

// sway before 1.10 keeps a disabled output's global and tells its surfaces
// nothing, so no client could know; there the outputs are a nested sway's,
// each a window on the host's desktop, and closing that window unplugs it.
void OutputsOfANestedSwayRemovedWhileRunning(Session& host) {
    HeadlessCompositor nested(host.compositor, 2);
    ASSERT_TRUE(nested.ok()) << nested.error();
    std::string answer;
    ASSERT_TRUE(nested.command({"focus", "output", nested.outputName(1)}, &answer)) << answer;
    std::map<std::string, std::string> env = nested.clientEnv();
    env.erase("DISPLAY");
    ChildProcess saver;
    const std::string log = nested.runtimeDir() + "/saver.log";
    ASSERT_TRUE(saver.start(nested.asUser({StagedProgram(VELOMIRE_NATIVE_DIR "/velomire")}), env, log));
    auto covered = [&](int output) { return Session::WaitUntilCovered(nested, saver, output); };
    auto unplug = [&](int output) {
        return host.compositor.command({"[title=\"wlroots - " + nested.outputName(output) + "\"]", "kill"}, &answer);
    };
    ASSERT_TRUE(covered(1)) << "the saver's log: " << ReadLog(log);

    ASSERT_TRUE(unplug(0)) << answer;
    Pause(Patient(1000));
    ASSERT_TRUE(saver.running()) << "another output's removal ended the run; the saver's log: " << ReadLog(log);
    ASSERT_TRUE(covered(1)) << "the saver left its output when another went";

    ASSERT_TRUE(unplug(1)) << answer;
    int code = -1;
    EXPECT_TRUE(saver.wait(Patient(10000), &code)) << "the removal of the saver's own output did not end the run";
    EXPECT_EQ(0, code) << ReadLog(log);
    EXPECT_TRUE(nested.running()) << "the nested compositor ended: the run's end says nothing of its output";
}

// Outputs unplugged while the saver runs: another one is forgotten and the
// saver goes on covering its own; its own going ends the run with 0, as the
// end of any run does.
TEST(WaylandSession, OutputsRemovedWhileRunning) {
    const std::vector<OutputSizeAndScale> outputs = {{1024, 768, 1}, {800, 600, 1}};
    Session s(kLayerShell, outputs);
    ASSERT_TRUE(s.Ready());
    if (!s.compositor.removesDisabledOutputs()) {
        OutputsOfANestedSwayRemovedWhileRunning(s);
        return;
    }
    std::string answer;
    ASSERT_TRUE(s.compositor.command({"focus", "output", s.compositor.outputName(1)}, &answer)) << answer;
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.WaitUntilCovered(1)) << s.WhatShows(1);

    ASSERT_TRUE(s.compositor.command({"output", s.compositor.outputName(0), "disable"}, &answer)) << answer;
    Pause(Patient(1000));
    ASSERT_TRUE(s.saver.running()) << "another output's removal ended the run";
    ExpectSaverPicture(s, 1, outputs[1]);

    ASSERT_TRUE(s.compositor.command({"output", s.compositor.outputName(1), "disable"}, &answer)) << answer;
    EXPECT_EQ(0, s.WaitForEnd()) << "the removal of the saver's own output did not end the run with 0" << s.WhatShows(1);
}

// ---- A set-up failure's message. ------------------------------------------

// Xwayland admits its own user only; the test may be another.
void AdmitTheTestToXwayland(Session& s) {
    if (RunningAsRoot()) {
        ASSERT_EQ(0, RunToEnd(s.compositor.asUser({"xhost", "+si:localuser:root"}), s.compositor.clientEnv(), 10000));
    }
}

TEST_P(OnEachPath, SetUpFailureShowsItsMessageAndEndsWithZero) {
    Session s(GetParam(), {{1024, 768, 1}});
    ASSERT_TRUE(s.Ready());
    if (s.input) {
        ASSERT_TRUE(s.input->addPointer());
        ASSERT_TRUE(s.input->addKeyboard());
    }
    if (GetParam().x11) AdmitTheTestToXwayland(s);
    ASSERT_TRUE(s.Start("velomire-nopicture"));
    if (GetParam().x11) {
        // The box itself, read from Xwayland: its window, words and icon (the
        // saver's own black window alone would already hide the desktop).
        XProbe probe(s.compositor.clientEnv().at("DISPLAY"));
        ASSERT_TRUE(probe.ok()) << "cannot reach Xwayland";
        TopLevelWindow box;
        ASSERT_TRUE(probe.waitForTopLevel(Patient(15000), &box, [](const TopLevelWindow& w, const XProbe& p) {
            return w.name == "Velomire" && (w.width < p.screenWidth() || w.height < p.screenHeight());
        })) << "no message box captioned with the title" << s.WhatShows();
        BoxReader reader(s.compositor.clientEnv().at("DISPLAY"));
        ASSERT_TRUE(reader.ok());
        bool reads = false;
        for (int i = 0; i < 100 && !(reads = reader.shows(box.id, "Could not load bitmap")); ++i) Pause(50);
        EXPECT_TRUE(reads) << "the box does not read \"Could not load bitmap\"";
        EXPECT_EQ(BoxReader::Icon::Exclamation, reader.icon(box.id)) << "the box's icon";
    } else {
        // The box is on screen: something other than the desktop shows.
        bool shown = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patient(15000));
        while (!shown && s.saver.running() && std::chrono::steady_clock::now() < deadline) {
            const Screenshot shot = s.Shot();
            shown = !shot.rgb.empty() && Session::CountDesktopPixels(shot) < shot.rgb.size() / 3;
            if (!shown) Pause(100);
        }
        ASSERT_TRUE(shown) << "nothing appeared";
        // The words, from standard error, where the Wayland box writes them too.
        bool said = false;
        for (int i = 0; i < 100 && !(said = ReadLog(s.logPath).find("Could not load bitmap") != std::string::npos);
             ++i)
            Pause(50);
        EXPECT_TRUE(said) << "the message on standard error: " << ReadLog(s.logPath);
    }
    Pause(300);
    ASSERT_TRUE(s.saver.running()) << "the process must wait for the box";
    if (s.input) {
        // Keys reach the box once the compositor has focused it; keep pressing.
        for (int i = 0; i < 50 && s.saver.running(); ++i) {
            s.input->tap(kKeyEnter);
            Pause(Patient(200));
        }
    } else {
        kill(s.saver.pid(), SIGTERM);  // no way to press a key here
    }
    EXPECT_EQ(0, s.WaitForEnd());
}

// ---- The X-only modes on a Wayland session. -------------------------------

// A preview names an X window: it draws inside it through Xwayland even
// though the session is Wayland's, and ends with it.
TEST(WaylandSession, PreviewDrawsIntoTheXWindowItIsGiven) {
    Session s(kX11, {{1024, 768, 1}});
    ASSERT_TRUE(s.Ready());
    AdmitTheTestToXwayland(s);
    XProbe probe(s.compositor.clientEnv().at("DISPLAY"));
    ASSERT_TRUE(probe.ok()) << "cannot reach Xwayland";
    const int hx = 100, hy = 100, hw = 320, hh = 240;
    const unsigned long host = probe.createWindow(hx, hy, hw, hh, true);
    std::map<std::string, std::string> env = s.compositor.clientEnv();  // Wayland's and X's, nothing forced
    s.logPath = s.compositor.runtimeDir() + "/saver.log";
    ASSERT_TRUE(s.saver.start(
        s.compositor.asUser({StagedProgram(VELOMIRE_NATIVE_DIR "/velomire"), "p", std::to_string(host)}), env,
        s.logPath));
    bool filled = false;
    for (int i = 0; i < 500 && !filled; ++i) {
        for (const auto& child : probe.children(host))
            filled |= child.viewable && child.x == 0 && child.y == 0 && child.width == hw && child.height == hh;
        if (!filled) Pause(20);
    }
    ASSERT_TRUE(filled) << "no child window filling the host";
    // Its picture inside the host, and nothing of it outside.
    bool drawn = false;
    Screenshot shot;
    for (int i = 0; i < 100 && !drawn; ++i) {
        shot = s.Shot();
        for (int y = hy; y < hy + hh && !drawn && !shot.rgb.empty(); ++y)
            for (int x = hx; x < hx + hw && !drawn; ++x) drawn = shot.at(x, y)[2] > 16;
        if (!drawn) Pause(100);
    }
    ASSERT_TRUE(drawn) << "nothing drawn in the host";
    Pause(300);
    shot = s.Shot();
    size_t inside = 0, notBlueInside = 0, desktopOutside = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.at(x, y);
            const bool in = x >= hx && x < hx + hw && y >= hy && y < hy + hh;
            if (in) {
                ++inside;
                if (p[0] != 0 || p[1] != 0) ++notBlueInside;
            } else if (p[0] == kDesktopRgb[0] && p[1] == kDesktopRgb[1] && p[2] == kDesktopRgb[2]) {
                ++desktopOutside;
            }
        }
    EXPECT_EQ(0u, notBlueInside) << "the host shows more than the blue picture";
    EXPECT_EQ((size_t)shot.width * shot.height - inside, desktopOutside) << "the preview spilled out of its host";
    EXPECT_TRUE(s.saver.running());
    probe.destroyWindow(host);
    EXPECT_EQ(0, s.WaitForEnd());
}

INSTANTIATE_TEST_SUITE_P(Wayland, OnEachPath, ::testing::Values(kLayerShell, kXdgShell, kX11), PathName);

}  // namespace
