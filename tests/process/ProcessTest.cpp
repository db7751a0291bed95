// Whole-program tests: each build is started with a command line on a private
// X server, driven with synthetic input and watched from outside (windows,
// pointer, pixels, exit code). One table of cases drives the native program
// and the Windows program under Wine.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "BoxReader.h"
#include "ChildProcess.h"
#include "Patience.h"
#include "PrivateXvfb.h"
#include "SaverBuilds.h"
#include "XProbe.h"

namespace {

PrivateXvfb* g_xvfb = nullptr;

const int kStartTimeoutMs = Patient(20000);  // Wine's first start in a new prefix is slow
const int kEndTimeoutMs = Patient(10000);

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Patient(ms))); }

class ProcessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_xvfb = new PrivateXvfb("1024x768x24");
        ASSERT_TRUE(g_xvfb->ok()) << "Xvfb did not start";
        SetUpSaverBuilds(g_xvfb->display());
    }
    void TearDown() override {
        TearDownSaverBuilds();
        delete g_xvfb;
    }
};

bool CoversScreen(const TopLevelWindow& w, const XProbe& probe) {
    return w.x == 0 && w.y == 0 && w.width == probe.screenWidth() &&
           w.height == probe.screenHeight();
}

bool IsMessageBox(const TopLevelWindow& w, const XProbe& probe) {
    return w.name == "Velomire" && !CoversScreen(w, probe);
}

class SaverRun : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const SaverBuild& build = GetSaverBuild(GetParam());
        if (!build.available.empty()) {
            // Where a build was asked for by name, its absence is a failure.
            if (build.required) FAIL() << build.name << ": " << build.available;
            GTEST_SKIP() << build.name << ": " << build.available;
        }
        m_probe = std::make_unique<XProbe>(g_xvfb->display());
        ASSERT_TRUE(m_probe->ok());
        m_probe->movePointer(500, 400);
    }
    void TearDown() override {
        if (m_saver.running()) m_saver.kill();
        // Leave the screen empty for the next case.
        if (m_probe) {
            for (int i = 0; i < 100 && !m_probe->viewableTopLevels().empty(); ++i) Pause(20);
        }
    }

    const SaverBuild& build() const { return GetSaverBuild(GetParam()); }

    void Start(const std::vector<std::string>& args, const std::string& program = "") {
        const std::string name = program.empty() ? (build().name == "wine" ? "Velomire" : "velomire")
                                                 : program;
        ASSERT_TRUE(m_saver.start(build().command(name, args), build().env));
    }

    // Starts a full-screen run and waits until its window is up and drawing.
    void StartFullScreen(const std::vector<std::string>& args, TopLevelWindow* window = nullptr) {
        // The window of an earlier run can outlive its process for a moment
        // (under Wine its server tears it down after the process has gone):
        // start only once it is gone, so that the window found is this run's.
        ASSERT_TRUE(NoFullScreenWindowWithin(kEndTimeoutMs)) << "a full-screen window of an earlier run stays";
        Start(args);
        TopLevelWindow w;
        ASSERT_TRUE(m_probe->waitForTopLevel(kStartTimeoutMs, &w, CoversScreen))
            << "no full-screen window";
        Pause(400);  // the first frames, and the first mouse report
        if (window != nullptr) *window = w;
    }

    bool NoFullScreenWindowWithin(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            bool any = false;
            for (const TopLevelWindow& w : m_probe->viewableTopLevels()) any = any || CoversScreen(w, *m_probe);
            if (!any) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            Pause(20);
        }
    }

    void ExpectEndsWithZero(const char* what) {
        int code = -1;
        ASSERT_TRUE(m_saver.wait(kEndTimeoutMs, &code)) << what << ": the saver did not end";
        EXPECT_EQ(0, code) << what;
    }

    std::unique_ptr<XProbe> m_probe;
    ChildProcess m_saver;
};

// ---------------------------------------------------------------------------

// "On top" means no pixel of the window is hidden: a window stacked above it
// counts by its shape, so an empty-shaped one hides nothing.
TEST(OnTopCheck, CountsThePixelsThatWindowsAboveCover) {
    XProbe probe(g_xvfb->display());
    ASSERT_TRUE(probe.ok());
    const int w = probe.screenWidth(), h = probe.screenHeight();
    const unsigned long saver = probe.createWindow(0, 0, w, h, true);
    EXPECT_EQ(0, probe.pixelsCoveredAbove(saver)) << "nothing above";
    const unsigned long helper = probe.createWindow(0, 0, 1, 1, true);
    EXPECT_EQ(1, probe.pixelsCoveredAbove(saver)) << "a 1x1 window";
    probe.clearShape(helper);
    EXPECT_EQ(0, probe.pixelsCoveredAbove(saver)) << "the same window with an empty shape";
    const unsigned long corner = probe.createWindow(w - 10, h - 5, 20, 20, true);
    EXPECT_EQ(10 * 5, probe.pixelsCoveredAbove(saver)) << "a window partly off the screen";
    const unsigned long inputOnly = probe.createInputOnlyWindow(0, 0, w, h);
    EXPECT_EQ(10 * 5, probe.pixelsCoveredAbove(saver)) << "a full-screen input-only window on top";
    for (const TopLevelWindow& t : probe.viewableTopLevels())
        EXPECT_NE(inputOnly, t.id) << "an input-only window listed as shown";
    for (unsigned long id : {inputOnly, corner, helper, saver}) probe.destroyWindow(id);
}

TEST_P(SaverRun, FullScreenCommandLinesCoverThePrimaryDisplayWithoutPointer) {
    const std::vector<std::vector<std::string>> lines = {
        {}, {"/s"}, {"-s"}, {"S"}, {"/S", "extra", "words"}, {"/c"}, {"c"}};
    for (const auto& args : lines) {
        SCOPED_TRACE(args.empty() ? std::string("(no arguments)") : args[0]);
        TopLevelWindow w;
        ASSERT_NO_FATAL_FAILURE(StartFullScreen(args, &w));
        EXPECT_TRUE(w.overrideRedirect) << "expected a borderless window outside window management";
        // Wine may keep an empty-shaped window of the process above it, and
        // an input-only one that holds the pointer: what counts is that
        // nothing hides any of the saver's pixels.
        EXPECT_EQ(0, m_probe->pixelsCoveredAbove(w.id))
            << "the saver (0x" << std::hex << w.id << std::dec << ") is not on top; bottom to top:"
            << m_probe->describeStacking();
        EXPECT_TRUE(m_probe->pointerHidden());
        m_probe->key("a");
        ExpectEndsWithZero("key");
        TearDown();
    }
}

TEST_P(SaverRun, RefusedCommandLinesEndAtOnceWithoutAWindow) {
    const std::vector<std::vector<std::string>> lines = {
        {"/c:1234"}, {"/p"}, {"/p", "0"}, {"/p", "abc"}, {"//s"}, {""}, {"/x"},
        {"/p", "123456789"},  // a handle that names no window
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
        m_probe->watchMaps();
        Start(args);
        ExpectEndsWithZero("refused start");
        EXPECT_EQ(0, m_probe->mapsSinceWatch()) << "a window was shown";
    }
}

struct InputCase {
    const char* name;
    void (*act)(XProbe&);
};

TEST_P(SaverRun, AnyKeyButtonMoveOrFocusLossEndsTheRun) {
    static const InputCase cases[] = {
        {"letter key", [](XProbe& p) { p.key("a"); }},
        {"Shift alone", [](XProbe& p) { p.key("Shift_L"); }},
        {"Ctrl alone", [](XProbe& p) { p.key("Control_L"); }},
        {"Alt+F4", [](XProbe& p) { p.keyChord("Alt_L", "F4"); }},
        {"left button", [](XProbe& p) { p.click(1); }},
        {"middle button", [](XProbe& p) { p.click(2); }},
        {"right button", [](XProbe& p) { p.click(3); }},
        {"one-pixel move", [](XProbe& p) { p.movePointer(501, 400); }},
        {"two one-pixel moves", [](XProbe& p) {
             p.movePointer(501, 400);
             Pause(300);
             p.movePointer(502, 400);
         }},
        {"focus taken by another window",
         [](XProbe& p) {
             unsigned long other = p.createWindow(10, 10, 50, 50, true);
             p.focus(other);
             p.destroyWindow(other);
         }},
    };
    for (const auto& c : cases) {
        // The system reports the pointer once when the saver appears, and the
        // first move away from there ends the run. Wine reports it only when
        // it has seen the pointer itself, so there the first real move may
        // become the reference: it gets the two-move case only.
        const bool singleMove = std::string(c.name) == "one-pixel move";
        if (singleMove && build().name == "wine") continue;
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartFullScreen({"/s"}));
        c.act(*m_probe);
        ExpectEndsWithZero(c.name);
        TearDown();
        m_probe->movePointer(500, 400);
    }
}

TEST_P(SaverRun, WheelAloneDoesNotEndTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartFullScreen({"/s"}));
    for (int button : {4, 5, 4, 5}) m_probe->click(button);
    Pause(1000);
    EXPECT_TRUE(m_saver.running()) << "the wheel ended the saver";
    m_probe->key("Escape");
    ExpectEndsWithZero("key after wheel");
}

// Pixels of a part of the screen that the scene lights (blue above 16).
size_t LitPixels(const ScreenImage& image, int x, int y, int w, int h) {
    size_t lit = 0;
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px) lit += image.at(px, py)[2] > 16;
    return lit;
}

bool SameRegion(const ScreenImage& a, const ScreenImage& b, int x, int y, int w, int h) {
    for (int py = y; py < y + h; ++py)
        if (memcmp(a.at(x, py), b.at(x, py), (size_t)w * 3) != 0) return false;
    return true;
}

// The next picture of the screen whose part differs from before, within
// about 20 s; the last one taken if none does.
ScreenImage NextChange(XProbe& probe, const ScreenImage& before, int x, int y, int w, int h) {
    ScreenImage now = probe.grab();
    for (int i = 0; i < 200 && SameRegion(before, now, x, y, w, h); ++i) {
        Pause(100);
        now = probe.grab();
    }
    return now;
}

// The first frame comes once the saver has set up OpenGL, in the picture's
// own colours, and the frames after it only at the pace the machine allows:
// waits for the first lit pixels in that part of the screen, then for the
// next frame after them (each wait at most about 20 s).
void WaitPastTheFirstFrame(XProbe& probe, int x, int y, int w, int h) {
    ScreenImage seen = probe.grab();
    for (int i = 0; i < 200 && LitPixels(seen, x, y, w, h) == 0; ++i) {
        Pause(100);
        seen = probe.grab();
    }
    NextChange(probe, seen, x, y, w, h);
}

TEST_P(SaverRun, SceneIsBlueOnlyLitAndMoving) {
    ASSERT_NO_FATAL_FAILURE(StartFullScreen({}));
    const int w = m_probe->screenWidth(), h = m_probe->screenHeight();
    WaitPastTheFirstFrame(*m_probe, 0, 0, w, h);
    const ScreenImage first = m_probe->grab();
    const ScreenImage second = NextChange(*m_probe, first, 0, 0, w, h);
    ASSERT_EQ(first.rgb.size(), second.rgb.size());
    size_t lit = 0, notBlue = 0;
    for (size_t i = 0; i < first.rgb.size(); i += 3) {
        if (first.rgb[i] != 0 || first.rgb[i + 1] != 0) ++notBlue;
        if (first.rgb[i + 2] > 16) ++lit;
    }
    const size_t pixels = first.rgb.size() / 3;
    EXPECT_EQ(0u, notBlue) << "pixels with red or green after the first frame";
    EXPECT_GT(lit, pixels / 20) << "the planet and rings should light a good part of the screen";
    EXPECT_NE(first.rgb, second.rgb) << "the picture does not move";
    m_probe->key("space");
    ExpectEndsWithZero("key");
}

// A helper's report: lines of "name value", a Windows program's line ends.
std::map<std::string, std::string> ReportLines(const std::string& output) {
    std::map<std::string, std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t space = line.find(' ');
        if (space != std::string::npos) lines[line.substr(0, space)] = line.substr(space + 1);
    }
    return lines;
}

std::string ValueOf(const std::map<std::string, std::string>& lines, const std::string& name) {
    auto it = lines.find(name);
    return it == lines.end() ? "(none)" : it->second;
}

// The two set-up failures, each by the words and the icon of its box.
struct SetUpFailure {
    const char* program;  // the test build that fails this way
    const char* message;
};
const SetUpFailure kSetUpFailures[] = {
    {"nomem", "Not sufficient memory"},
    {"nopicture", "Could not load bitmap"},
};

TEST_P(SaverRun, SetUpFailuresShowTheirMessageAndEndWithZero) {
    for (const SetUpFailure& failure : kSetUpFailures) {
        SCOPED_TRACE(failure.program);
        const std::string name =
            std::string(build().name == "wine" ? "Velomire-" : "velomire-") + failure.program;
        m_probe->watchMaps();
        Start({"/s"}, name);
        if (build().name == "wine") {
            // Windows keeps the saver active while it refuses deactivation
            // (WM_NCACTIVATE returning FALSE), so the box waits for the user.
            // Wine deactivates the saver all the same when the box appears, and
            // the saver then closes itself: here the box shows and the run
            // ends with 0 without being dismissed.
            ExpectEndsWithZero("failed set-up under Wine");
            EXPECT_GE(m_probe->mapsSinceWatch(), 2) << "the saver and its message box";
            // Its words and icon, read from the box's controls in a preview
            // run, where nothing deactivates the saver and the box waits.
            std::string output;
            std::vector<std::string> cmd = build().launcher;
            cmd.push_back(build().dir + "/fatal_box_reader.exe");
            cmd.push_back(build().programPath(name));
            EXPECT_EQ(0, RunToEnd(cmd, build().env, Patient(60000), &output)) << output;
            const std::map<std::string, std::string> read = ReportLines(output);
            EXPECT_EQ("Velomire", ValueOf(read, "caption")) << output;
            EXPECT_EQ(failure.message, ValueOf(read, "text")) << output;
            EXPECT_EQ("exclamation", ValueOf(read, "icon")) << output;
            EXPECT_EQ("0", ValueOf(read, "exit")) << output;
            continue;
        }
        TopLevelWindow box;
        ASSERT_TRUE(m_probe->waitForTopLevel(kStartTimeoutMs, &box, IsMessageBox))
            << "no message box captioned with the title";
        BoxReader reader(g_xvfb->display());
        ASSERT_TRUE(reader.ok());
        // The box draws itself once it is on screen.
        bool reads = false;
        for (int i = 0; i < 100 && !(reads = reader.shows(box.id, failure.message)); ++i) Pause(50);
        EXPECT_TRUE(reads) << "the box does not read \"" << failure.message << "\"";
        EXPECT_EQ(BoxReader::Icon::Exclamation, reader.icon(box.id)) << "the box's icon";
        Pause(300);
        EXPECT_TRUE(m_saver.running()) << "the process must wait for the box";
        m_probe->key("Return");
        ExpectEndsWithZero("dismissed message");
        TearDown();
    }
}

TEST_P(SaverRun, PreviewFillsTheHostAndEndsWithIt) {
    if (build().name == "wine") {
        // Windows handles are not X ids: a Win32 host of ours starts the saver.
        std::string output;
        std::vector<std::string> cmd = build().launcher;
        cmd.push_back(build().dir + "/preview_host.exe");
        cmd.push_back(build().programPath("Velomire"));
        const int code = RunToEnd(cmd, build().env, Patient(60000), &output);
        EXPECT_EQ(0, code) << output;
        EXPECT_NE(std::string::npos, output.find("exit 0")) << output;
        return;
    }
    const unsigned long host = m_probe->createWindow(100, 100, 320, 240, false);
    Start({"/p", std::to_string(host)});
    bool filled = false;
    for (int i = 0; i < 500 && !filled; ++i) {
        for (const auto& child : m_probe->children(host))
            filled |= child.viewable && child.x == 0 && child.y == 0 && child.width == 320 &&
                      child.height == 240;
        if (!filled) Pause(20);
    }
    EXPECT_TRUE(filled) << "no child window filling the host";
    Pause(300);
    EXPECT_TRUE(m_saver.running());
    m_probe->destroyWindow(host);
    ExpectEndsWithZero("host window destroyed");
}

// The preview's pixels: the host's client area shows the scene, blue only
// after the first frame, and moving. The host here has no frame or caption:
// Wine 10 draws a preview child of another process's window at the corner of
// the parent's X window, not at its client area, so under a caption the
// picture sits shifted by the frame (the child itself reports the client
// area, as on Windows). Wine before 10 keeps such a child offscreen and
// shows none of its pixels.
TEST_P(SaverRun, PreviewShowsTheMovingSceneInTheHost) {
    if (build().name != "wine") GTEST_SKIP() << "the native preview's pixels are the window tests' business";
    if (build().wineMajor < 10)
        GTEST_SKIP() << "Wine " << build().wineMajor
                     << " keeps a child window of another process offscreen: no preview pixels to check";
    char outFile[] = "/tmp/velomire-preview-XXXXXX";
    const int fd = mkstemp(outFile);
    ASSERT_GE(fd, 0);
    close(fd);
    // The host ends once this file exists (Wine maps /tmp to a drive letter
    // too, but a Unix path is a valid Windows path through Z:).
    const std::string stopFile = std::string(outFile) + ".stop";
    std::vector<std::string> cmd = build().launcher;
    cmd.push_back(build().dir + "/preview_host.exe");
    cmd.push_back(build().programPath("Velomire"));
    cmd.push_back(std::to_string(Patient(60)));  // only stops a hung run
    cmd.push_back("popup");
    cmd.push_back("Z:" + stopFile);
    ChildProcess host;
    ASSERT_TRUE(host.start(cmd, build().env, outFile));
    auto stopHost = [&] { std::ofstream(stopFile.c_str()) << "stop\n"; };

    auto readReport = [&] {
        std::ifstream in(outFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::map<std::string, std::string> report;
    for (int i = 0; i < Patient(1200) && !report.count("origin"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        report = ReportLines(readReport());
    }
    ASSERT_TRUE(report.count("origin")) << "the host reported no child: " << readReport();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(2, sscanf(report["origin"].c_str(), "%d %d", &x, &y));
    ASSERT_EQ(2, sscanf(report["child"].c_str(), "%*d %*d %*d %*d client %d %d", &w, &h)) << report["child"];
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    ASSERT_LE(x + w, m_probe->screenWidth());
    ASSERT_LE(y + h, m_probe->screenHeight());
    WaitPastTheFirstFrame(*m_probe, x, y, w, h);
    const ScreenImage first = m_probe->grab();
    const ScreenImage second = NextChange(*m_probe, first, x, y, w, h);
    stopHost();
    size_t notBlue = 0, changed = 0;
    for (int py = y; py < y + h; ++py) {
        for (int px = x; px < x + w; ++px) {
            const uint8_t* p = first.at(px, py);
            notBlue += p[0] != 0 || p[1] != 0;
            changed += memcmp(p, second.at(px, py), 3) != 0;
        }
    }
    EXPECT_EQ(0u, notBlue) << "pixels of the host's client area with red or green (the host's own "
                              "white where the preview should be)";
    EXPECT_GT(LitPixels(first, x, y, w, h), (size_t)w * h / 20)
        << "the planet and rings should light a good part of the preview";
    EXPECT_GT(changed, 0u) << "the preview does not move";

    int code = -1;
    ASSERT_TRUE(host.wait(Patient(60000), &code)) << "the host did not end";
    EXPECT_EQ(0, code) << readReport();
    EXPECT_NE(std::string::npos, readReport().find("exit 0")) << readReport();
    unlink(outFile);
    unlink(stopFile.c_str());
}

// A display scaled to 150 % (144 DPI) on a 1280 x 720 screen: the saver
// declares per-monitor DPI awareness, so its full-screen window has every
// physical pixel in its own coordinates too. The test build without the
// manifest shows what the check would see otherwise, where Wine scales
// programs that declare no awareness (Wine 8 does not: it treats every
// program as aware, and that row then checks only the screen's coverage).
TEST(WineScaledDisplay, FullScreenWindowHasEveryPhysicalPixel) {
    const SaverBuild& wine = GetSaverBuild("wine");
    if (!wine.available.empty()) {
        if (wine.required) FAIL() << wine.available;
        GTEST_SKIP() << wine.available;
    }
    PrivateXvfb xvfb("1280x720x24");
    ASSERT_TRUE(xvfb.ok());
    std::map<std::string, std::string> env;
    std::string why;
    const std::string prefix = MakeWinePrefix(
        wine, xvfb.display(), {{"HKCU\\Control Panel\\Desktop", "LogPixels", "REG_DWORD", "144"}}, &env, &why,
        &wine.env);
    ASSERT_FALSE(prefix.empty()) << why;

    struct Row {
        const char* program;
        bool manifest;
    };
    for (const Row& row : {Row{"Velomire", true}, Row{"Velomire-nomanifest", false}}) {
        SCOPED_TRACE(row.program);
        std::vector<std::string> cmd = wine.launcher;
        cmd.push_back(wine.dir + "/dpi_probe.exe");
        cmd.push_back(wine.programPath(row.program));
        std::string output;
        EXPECT_EQ(0, RunToEnd(cmd, env, Patient(120000), &output)) << output;
        const std::map<std::string, std::string> seen = ReportLines(output);
        EXPECT_EQ("1280 720", ValueOf(seen, "physical")) << output;
        if (row.manifest) {
            EXPECT_EQ("2", ValueOf(seen, "awareness")) << "expected per-monitor awareness\n" << output;
            EXPECT_EQ("144", ValueOf(seen, "dpi")) << output;
            EXPECT_EQ("1280 720", ValueOf(seen, "own")) << output;
        } else if (ValueOf(seen, "awareness") == "0") {
            // Unaware: the system gives it a 96-DPI screen and stretches it.
            EXPECT_EQ("96", ValueOf(seen, "dpi")) << output;
            EXPECT_EQ("853 480", ValueOf(seen, "own")) << output;
        } else {
            std::cout << "[ INFO ] this Wine treats a program without the manifest as DPI-aware ("
                      << ValueOf(seen, "awareness") << "): it draws at full resolution either way\n";
        }
    }
    RemoveWinePrefix(wine, env);
}

// A screen of two monitors: the saver covers the primary one, wherever it
// is, and no other. Where none is primary (Xwayland marks none), it covers
// the first one RandR reports (monitors declared by a client come first, in
// the order declared), never the whole screen.
TEST(NativeSaver, CoversOnlyThePrimaryMonitorElseTheFirstReported) {
    struct Monitor {
        const char* name;
        int x, y, w, h;
        bool primary;
    };
    const Monitor left = {"LEFT", 0, 0, 700, 768, false};
    const Monitor right = {"RIGHT", 700, 100, 900, 600, false};
    Monitor rightPrimary = right;
    rightPrimary.primary = true;
    const struct {
        const char* name;
        std::vector<Monitor> declared;
    } cases[] = {{"primary declared second", {left, rightPrimary}},
                 {"no primary", {right, left}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateXvfb xvfb("1600x768x24");
        ASSERT_TRUE(xvfb.ok());
        XProbe probe(xvfb.display());
        ASSERT_TRUE(probe.ok());
        for (const Monitor& m : c.declared) ASSERT_TRUE(probe.addMonitor(m.name, m.x, m.y, m.w, m.h, m.primary));
        probe.movePointer(1000, 400);
        ChildProcess saver;
        ASSERT_TRUE(saver.start({std::string(VELOMIRE_NATIVE_DIR) + "/velomire", "/s"},
                                {{"DISPLAY", xvfb.display()}}));
        TopLevelWindow w;
        ASSERT_TRUE(probe.waitForTopLevel(kStartTimeoutMs, &w, [](const TopLevelWindow& t, const XProbe&) {
            return t.overrideRedirect && t.width > 100;
        }));
        EXPECT_EQ(right.x, w.x);
        EXPECT_EQ(right.y, w.y);
        EXPECT_EQ(right.w, w.width);
        EXPECT_EQ(right.h, w.height);
        probe.key("a");
        int code = -1;
        ASSERT_TRUE(saver.wait(kEndTimeoutMs, &code));
        EXPECT_EQ(0, code);
    }
}

// Faults from outside, each of which must leave no process behind.
class NativeFaults : public ::testing::Test {
protected:
    void SetUp() override {
        m_xvfb = std::make_unique<PrivateXvfb>("800x600x24");
        ASSERT_TRUE(m_xvfb->ok());
        m_probe = std::make_unique<XProbe>(m_xvfb->display());
        ASSERT_TRUE(m_probe->ok());
        m_probe->movePointer(400, 300);
    }
    bool Start(const std::vector<std::string>& args) {
        std::vector<std::string> cmd = {std::string(VELOMIRE_NATIVE_DIR) + "/velomire"};
        cmd.insert(cmd.end(), args.begin(), args.end());
        return m_saver.start(cmd, {{"DISPLAY", m_xvfb->display()}});
    }
    bool WaitForFullScreen() {
        return m_probe->waitForTopLevel(kStartTimeoutMs, nullptr, CoversScreen);
    }
    int WaitForEnd() {
        int code = -1;
        return m_saver.wait(kEndTimeoutMs, &code) ? code : -1;
    }
    std::unique_ptr<PrivateXvfb> m_xvfb;
    std::unique_ptr<XProbe> m_probe;
    ChildProcess m_saver;
};

TEST_F(NativeFaults, XServerKilledUnderTheRunningSaver) {
    ASSERT_TRUE(Start({"/s"}));
    ASSERT_TRUE(WaitForFullScreen());
    Pause(300);
    m_probe.reset();
    m_xvfb->kill();
    EXPECT_EQ(0, WaitForEnd()) << "the saver must end, with code 0, when its server goes";
}

TEST_F(NativeFaults, BurstOfInputQueuesManyClosesAndEndsOnce) {
    ASSERT_TRUE(Start({"/s"}));
    ASSERT_TRUE(WaitForFullScreen());
    Pause(300);
    for (int i = 0; i < 40; ++i) {
        m_probe->movePointer(400 + i % 7, 300 + i % 5);
        m_probe->key("a");
        m_probe->click(1 + i % 3);
    }
    EXPECT_EQ(0, WaitForEnd());
}

// A stop signal ends a full-screen run the way input does: the quit
// message, the window gone, code 0 (not the signal's own default ending).
TEST_F(NativeFaults, StopSignalsEndAFullScreenRunWithZero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ASSERT_TRUE(Start({"/s"}));
        ASSERT_TRUE(WaitForFullScreen());
        Pause(300);
        ASSERT_EQ(0, kill(m_saver.pid(), sig));
        EXPECT_EQ(0, WaitForEnd());
    }
}

TEST_F(NativeFaults, HostHandleThatIsNoWindowIsRefused) {
    const unsigned long pixmap = m_probe->createPixmap();
    m_probe->watchMaps();
    ASSERT_TRUE(Start({"/p", std::to_string(pixmap)}));
    EXPECT_EQ(0, WaitForEnd());
    EXPECT_EQ(0, m_probe->mapsSinceWatch());
}

// The display system is chosen at start: a Wayland session whose
// compositor does not answer, or a name that is neither choice, leaves the
// run on X11; a forced Wayland that cannot connect says why and opens no X
// window. Without its Wayland driver's module (the program copied alone to a
// folder of its own), a Wayland session's run says so and draws through
// X11, and a forced Wayland says where it looked and opens no X window.
TEST_F(NativeFaults, DisplaySystemChoiceFallsBackToX11OrSaysWhy) {
    struct ChoiceCase {
        const char* name;
        std::map<std::string, std::string> env;
        bool drawsOnX11;
        const char* saysOnStderr;  // empty: nothing is required
        bool withoutDriverModule = false;
    };
    const std::string noCompositor = "velomire-test-no-compositor";
    const char* kNoModule = "the Wayland driver is not installed (looked for ";
    const ChoiceCase cases[] = {
        {"session names a compositor that is not there", {{"WAYLAND_DISPLAY", noCompositor}}, true, ""},
        {"unknown choice", {{"VELOMIRE_BACKEND", "vulkan"}}, true, "VELOMIRE_BACKEND=vulkan"},
        {"forced Wayland without a compositor",
         {{"VELOMIRE_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", noCompositor}},
         false, "cannot connect to Wayland display"},
        {"Wayland session, the driver's module missing", {{"WAYLAND_DISPLAY", noCompositor}}, true, kNoModule, true},
        {"forced Wayland, the driver's module missing",
         {{"VELOMIRE_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", noCompositor}},
         false, kNoModule, true},
    };
    if (access(VELOMIRE_INSTALLED_DRIVER, F_OK) == 0) {
        GTEST_SKIP() << "a Wayland driver is installed (" << VELOMIRE_INSTALLED_DRIVER
                     << "): every program of this build finds it";
    }
    // A folder of this run's own: runs side by side must not copy over each
    // other's program.
    std::string alone = ::testing::TempDir() + "velomire-without-its-driver-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(alone.data()));
    ASSERT_EQ(0, RunToEnd({"cp", std::string(VELOMIRE_NATIVE_DIR) + "/velomire", alone + "/velomire"}, {}, 10000));
    const std::string log = alone + "/choice.log";
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> env = c.env;
        env["DISPLAY"] = m_xvfb->display();
        env["XDG_RUNTIME_DIR"] = ::testing::TempDir();
        m_probe->watchMaps();
        const std::string program =
            c.withoutDriverModule ? alone + "/velomire" : std::string(VELOMIRE_NATIVE_DIR) + "/velomire";
        ASSERT_TRUE(m_saver.start({program}, env, log));
        if (c.drawsOnX11) {
            ASSERT_TRUE(WaitForFullScreen());
            Pause(300);
            m_probe->key("a");
        }
        EXPECT_EQ(0, WaitForEnd());
        if (!c.drawsOnX11) {
            EXPECT_EQ(0, m_probe->mapsSinceWatch()) << "an X window appeared";
        }
        std::ifstream in(log);
        const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(std::string::npos, err.find(c.saysOnStderr)) << "standard error: " << err;
    }
    RunToEnd({"rm", "-rf", alone}, {}, 10000);
}

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sockets a process holds, by descriptor number.
std::vector<int> SocketDescriptors(pid_t pid) {
    std::vector<int> sockets;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd) {
        char target[256];
        const ssize_t n = readlink((folder + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, (size_t)n).rfind("socket:", 0) == 0) sockets.push_back(fd);
    }
    return sockets;
}

}  // namespace

// A Wayland driver's module of another build beside the program is refused
// with one line before the program calls into it (the stand-in's entry
// aborts); the run goes on as without a module: a Wayland session's draws
// through X11, a forced Wayland opens no X window.
TEST_F(NativeFaults, DriverModuleOfAnotherBuildIsRefused) {
    if (access(VELOMIRE_INSTALLED_DRIVER, F_OK) == 0)
        GTEST_SKIP() << "a Wayland driver is installed (" << VELOMIRE_INSTALLED_DRIVER << ")";
    std::string dir = ::testing::TempDir() + "velomire-other-build-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir.data()));
    ASSERT_EQ(0, RunToEnd({"cp", std::string(VELOMIRE_NATIVE_DIR) + "/velomire", dir + "/velomire"}, {}, 10000));
    ASSERT_EQ(0, RunToEnd({"cp", VELOMIRE_OTHER_BUILD_DRIVER, dir + "/velomire-wayland.so"}, {}, 10000));
    struct ModuleCase {
        const char* name;
        std::map<std::string, std::string> env;
        bool drawsOnX11;
    };
    const ModuleCase cases[] = {
        {"Wayland session", {{"WAYLAND_DISPLAY", "velomire-test-no-compositor"}}, true},
        {"forced Wayland", {{"VELOMIRE_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", "velomire-test-no-compositor"}}, false},
    };
    const std::string log = dir + "/stderr";
    const std::string line = dir + "/velomire-wayland.so is the Wayland driver of another build (0123456789abcdef, "
                                   "this program is ";
    for (const ModuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> env = c.env;
        env["DISPLAY"] = m_xvfb->display();
        env["XDG_RUNTIME_DIR"] = ::testing::TempDir();
        m_probe->watchMaps();
        ASSERT_TRUE(m_saver.start({dir + "/velomire"}, env, log));
        if (c.drawsOnX11) {
            ASSERT_TRUE(WaitForFullScreen()) << FileText(log);
            Pause(300);
            m_probe->key("a");
        }
        EXPECT_EQ(0, WaitForEnd()) << FileText(log);
        if (!c.drawsOnX11) {
            EXPECT_EQ(0, m_probe->mapsSinceWatch()) << "an X window appeared";
        }
        const std::string err = FileText(log);
        const size_t at = err.find(line);
        EXPECT_NE(std::string::npos, at) << "standard error: " << err;
        EXPECT_EQ(std::string::npos, err.find(line, at + 1)) << "said twice: " << err;
    }
    RunToEnd({"rm", "-rf", dir}, {}, 10000);
}

// A companion told an output that is not there (unplugged just before its
// start) covers nothing: it ends with status 1 after one line, no window
// shown; so does `--companion` without its output's name.
TEST_F(NativeFaults, CompanionWithoutItsOutputEndsWithOne) {
    struct CompanionCase {
        std::vector<std::string> args;
        const char* says;
    };
    const CompanionCase cases[] = {
        {{"--companion", "NOWHERE-1"}, "no monitor named NOWHERE-1\n"},
        {{"--companion"}, "--companion takes one output's name and nothing else\n"},
    };
    std::string dir = ::testing::TempDir() + "velomire-companion-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir.data()));
    const std::string log = dir + "/stderr";
    for (const CompanionCase& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> argv = {std::string(VELOMIRE_NATIVE_DIR) + "/velomire"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        m_probe->watchMaps();
        ASSERT_TRUE(m_saver.start(argv, {{"DISPLAY", m_xvfb->display()}}, log));
        EXPECT_EQ(1, WaitForEnd());
        EXPECT_EQ(0, m_probe->mapsSinceWatch()) << "a window appeared";
        EXPECT_EQ(std::string("velomire: ") + c.says, FileText(log));
    }
    RunToEnd({"rm", "-rf", dir}, {}, 10000);
}

// The watcher's report descriptor is used only as the pipe or socket it is:
// a number that names the saver's own X connection, standard input, no
// number at all or a regular file leaves the run as usual (full screen,
// ended by a key), nothing written there, and one line said.
TEST_F(NativeFaults, ReportDescriptorThatIsNoPipeOfTheParentsIsIgnored) {
    const std::string folder = ::testing::TempDir() + "velomire-report-XXXXXX";
    std::string dir = folder;
    ASSERT_NE(nullptr, mkdtemp(dir.data()));
    const std::string input = dir + "/standard-input", file = dir + "/file", log = dir + "/stderr";
    // Standard input and descriptor 5 are regular files opened for writing:
    // a name written to either stays there to be seen.
    const auto start = [&](const std::map<std::string, std::string>& extra) {
        std::map<std::string, std::string> env = {{"DISPLAY", m_xvfb->display()}};
        env.insert(extra.begin(), extra.end());
        RunToEnd({"sh", "-c", ": > \"$1\"; : > \"$2\"", "sh", input, file}, {}, 10000);
        return m_saver.start({"sh", "-c", "exec 0<>\"$1\" 5<>\"$2\" \"$3\" /s", "sh", input, file,
                              std::string(VELOMIRE_NATIVE_DIR) + "/velomire"},
                             env, log);
    };
    // The number the saver's X connection gets in this very set-up.
    ASSERT_TRUE(start({}));
    ASSERT_TRUE(WaitForFullScreen());
    const std::vector<int> sockets = SocketDescriptors(m_saver.pid());
    ASSERT_FALSE(sockets.empty()) << "the saver holds no socket";
    m_probe->key("a");
    ASSERT_EQ(0, WaitForEnd());

    struct ReportCase {
        const char* name;
        std::string value;
    };
    const ReportCase cases[] = {
        {"the saver's own X connection", std::to_string(sockets.front())},
        {"standard input", "0"},
        {"text", "four"},
        {"a regular file", "5"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start({{"VELOMIRE_OUTPUT_REPORT_FD", c.value}}));
        ASSERT_TRUE(WaitForFullScreen()) << FileText(log);
        Pause(300);
        m_probe->key("a");
        EXPECT_EQ(0, WaitForEnd()) << "a key did not end it; standard error: " << FileText(log);
        EXPECT_EQ("", FileText(input));
        EXPECT_EQ("", FileText(file));
        const std::string err = FileText(log);
        const std::string line = "VELOMIRE_OUTPUT_REPORT_FD=" + c.value + " is ignored: ";
        EXPECT_NE(std::string::npos, err.find(line)) << "standard error: " << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << "standard error: " << err;
        if (m_saver.running()) m_saver.kill();
    }
    RunToEnd({"rm", "-rf", dir}, {}, 10000);
}

// --help and --version, what a Linux user tries first: the saver and the
// watcher run by name answer on standard output alone, with status 0, also
// with no display at all; any other unknown argument still ends the saver
// silently.
TEST(NativeEntry, HelpAndVersionAnswerOnStandardOutput) {
    struct AnswerCase {
        const char* program;
        const char* arg;
        std::vector<std::string> says;  // each on standard output
    };
    const std::string version = VELOMIRE_VERSION;
    const AnswerCase cases[] = {
        {"velomire", "--help",
         {"Usage: velomire [s | c]", "velomire p WINDOW", "--every-output", "--root", "--window-id", "--idle SECONDS",
          "--idle-enable SECONDS", "--idle-disable", "man 6 velomire"}},
        {"velomire", "--version", {"velomire " + version + "\n"}},
        {"velomire-idle", "--help", {"velomire --idle SECONDS", "--idle-disable", "--every-output", "man 6 velomire-idle"}},
        {"velomire-idle", "--version", {"velomire-idle " + version + "\n"}},
        // Only the exact words: a near miss is refused as before, silently.
        {"velomire", "--HELP", {}},
        {"velomire", "-help", {}},
        {"velomire", "--version=1", {}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arg);
        const std::string program = std::string(VELOMIRE_NATIVE_DIR) + "/" + c.program;
        const auto alone = [&](const char* keep) {
            return std::vector<std::string>{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "sh", "-c",
                                            std::string("exec \"$0\" \"$1\" ") + keep, program, c.arg};
        };
        std::string out, err;
        EXPECT_EQ(0, RunToEnd(alone("2>/dev/null"), {}, kEndTimeoutMs, &out));
        EXPECT_EQ(0, RunToEnd(alone(">/dev/null"), {}, kEndTimeoutMs, &err));
        for (const std::string& line : c.says) EXPECT_NE(std::string::npos, out.find(line)) << line << " in:\n" << out;
        if (c.says.empty()) {
            EXPECT_EQ("", out) << "standard output";
        }
        EXPECT_EQ("", err) << "standard error";
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, SaverRun, ::testing::Values("native", "wine"),
                         [](const auto& info) { return info.param; });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ProcessEnvironment);
    return RUN_ALL_TESTS();
}
