/*
 * Turns the results of a finished run into a markdown report on standard output. PrintReport
 * passes one Table through the row builders, which turn measurements into text cells keyed by
 * program, judge them against their targets and append the rows; the heading, the table and the
 * notes are printed after that. The builders look results up with operator[], which inserts a
 * default entry for an absent key, so the results are not const and presence is tested with count
 * where it matters. The run's options and the renderer's name come from globals.
 */
#include "Report.h"

#include <cstdio>
#include <sys/utsname.h>
#include <unistd.h>

#include "Rounds.h"

extern "C" {
#include "swap_counter.h"
}

namespace bench {

namespace {

// Takes kB as /proc gives them: 2048 becomes "2.0". Zero or less counts as not measured and gives
// a dash.
std::string Mib(long kb) {
    if (kb <= 0) return "–";
    char b[32];
    snprintf(b, sizeof b, "%.1f", kb / 1024.0);
    return b;
}

// The known flag is looked at first, so a comparison made with an unmeasured value shows a dash
// and not a miss.
std::string Verdict(bool known, bool met) { return !known ? "–" : met ? "met" : "**missed**"; }

// One line of the table. A program without an entry in cells gets a blank cell, which differs from
// the dash of a value that was not measured.
struct Row {
    std::string figure;
    std::map<std::string, std::string> cells;  // by program key
    std::string target, verdict;
};

std::string MachineLine() {
    std::string cpu;
    std::istringstream info(ReadFile("/proc/cpuinfo"));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it. The first match is enough, as /proc/cpuinfo
            // repeats the line for each processor.
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    utsname u;
    uname(&u);
    return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, Linux " + u.release;
}

}  // namespace

std::string Ms(double v, int decimals) {
    if (std::isnan(v)) return "–";
    char b[32];
    snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}


// The median decides for all three: when it is NaN the whole cell is one dash.
std::string SpreadText(const Spread& s) {
    if (std::isnan(s.median)) return "–";
    auto one = [](double v) {
        char b[24];
        // Infinity stands for a value beyond what the swap counter's buckets can tell, so the cell
        // gives the lower edge of the last bucket, converted from µs to ms, as a bound.
        if (std::isinf(v))
            snprintf(b, sizeof b, "> %.2f", (VELOMIRE_SWAP_BUCKETS - 1) * VELOMIRE_SWAP_BUCKET_US / 1000.0);
        else
            snprintf(b, sizeof b, "%.2f", v);
        return std::string(b);
    };
    return one(s.median) + " / " + one(s.p99) + " / " + one(s.longest);
}

std::string BenchScreen::Name() const {
    const std::string size = std::to_string(width) + "×" + std::to_string(height);
    return cores == 0 ? size : size + " on " + std::to_string(cores) + " cores";
}

// The rows appear in the order of the screens in the results. A core count of 2 repeats a size on
// fewer cores, to be judged against the floors measured under the same limit.
std::vector<BenchScreen> BenchScreens() {
    return {{1024, 768, 0, true},  {1920, 1080, 0, true}, {640, 480, 0, false},
            {3840, 2160, 0, false}, {1024, 768, 2, false}, {1920, 1080, 2, false}};
}

namespace {

// Both the keys and the order matter: Print writes the cells in this order under a fixed header
// line, so a change here needs the same change there.
const std::vector<std::string> kColumns = {"native", "wine", "scene", "threads", "clear"};

// The table's rows, with what each program's cell says when it could not run.
class Table {
public:
    // Keeps references, not copies: the programs and the results must outlive the table.
    Table(const std::vector<Program>& programs, BenchResults& results) : programs_(programs), results_(results) {}

    // A program that could not run at all hides a run's error, and an error hides the value, so a
    // figure from a failed run is not shown as if it were good.
    std::string Cell(const std::string& key, const std::string& value, const std::string& error) const {
        const Program& p = ByKey(key);
        if (!p.missing.empty()) return "(" + p.missing + ")";
        if (!error.empty()) return "(" + error + ")";
        return value;
    }
    const Program& ByKey(const std::string& k) const {
        for (const Program& p : programs_)
            if (p.key == k) return p;
        // An unknown key falls back to the first program, so the list must not be empty.
        return programs_[0];
    }
    void Add(std::initializer_list<Row> rows) { rows_.insert(rows_.end(), rows); }
    BenchResults& results() { return results_; }
    // Set while the steady rows are built and read at the end, to decide whether the † needs its
    // explanation.
    bool anyBusy = false;

    void Print() const {
        printf("| figure | native | Wine | scene floor | scene floor, saver's threads | clear floor | target | |\n");
        printf("|---|---|---|---|---|---|---|---|\n");
        for (const Row& r : rows_) {
            printf("| %s |", r.figure.c_str());
            for (const auto& k : kColumns) {
                // find keeps the row unchanged and lets an absent cell print as blank.
                auto it = r.cells.find(k);
                printf(" %s |", it == r.cells.end() ? "" : it->second.c_str());
            }
            printf(" %s | %s |\n", r.target.c_str(), r.verdict.c_str());
        }
    }

private:
    const std::vector<Program>& programs_;
    BenchResults& results_;
    std::vector<Row> rows_;
};

// Tests for NaN itself, since Ms alone would leave a multiplication sign after the dash.
std::string Times(double ratio) { return std::isnan(ratio) ? "–" : Ms(ratio, 2) + " ×"; }

// Native's CPU against the floor at Mesa's defaults and at the saver's
// threads, as the cell's note and the row's verdict. At full size on every
// core the saver's own thread count must bring it to 0.7 × the naive floor;
// elsewhere it must not cost more than that floor.
void JudgeCpu(const BenchScreen& screen, std::map<std::string, std::vector<RunResult>>& rounds, Row& cpu) {
    // Both ratios are taken from the full lists of rounds, not from the steady figures shown in
    // the cells, so they need not equal the quotient of two cells.
    const double naive = CpuRatio(rounds["native"], rounds["scene"]);
    const double same = CpuRatio(rounds["native"], rounds["threads"]);
    if (!std::isnan(naive))
        cpu.cells["native"] += " (" + Times(naive) + " floor; " + Times(same) + " floor at the saver's threads)";
    // A ratio of 0.80 misses the target on a screen with every figure, where the bound is 0.7, and
    // meets it on the others, where it is 1.0.
    const double bound = screen.everyFigure ? 0.7 : 1.0;
    cpu.target = screen.everyFigure ? "native ≤ 0.7 × scene floor" : "native ≤ scene floor";
    cpu.verdict = Verdict(!std::isnan(naive), naive <= bound);
}

// The tick's rate: the two full screens against fixed marks, the others
// against the naive floor's own rate (a thread count that cannot keep up
// would show there).
void JudgeFrameRate(const BenchScreen& screen, std::map<std::string, RunResult>& steady, Row& fps) {
    const RunResult& n = steady["native"];
    const RunResult& w = steady["wine"];
    const double floorFps = steady["scene"].fps;
    // The width tells the two full screens apart. Wine has a mark only at 1024; on the other full
    // screen its rate is shown but not judged.
    if (screen.everyFigure && screen.width == 1024) {
        fps.target = "native ≥ 99.5; Wine ≥ 99";
        fps.verdict = "native " + Verdict(!std::isnan(n.fps), n.fps >= 99.5) + ", Wine " +
                      Verdict(!std::isnan(w.fps), w.fps >= 99.0);
    } else if (screen.everyFigure) {
        fps.target = "native ≥ 97";
        fps.verdict = "native " + Verdict(!std::isnan(n.fps), n.fps >= 97.0);
    } else {
        fps.target = "native ≥ scene floor − 1";
        // Both rates must be known. With a floor of 60.4, native passes from 59.4 up.
        fps.verdict = "native " + Verdict(!std::isnan(n.fps) && !std::isnan(floorFps), n.fps >= floorFps - 1);
    }
}

// Frame rate and CPU per frame of one screen; with every figure, also the
// spreads and the other processes' share.
void AddSteadyRows(Table& t, size_t s) {
    BenchResults& results = t.results();
    const BenchScreen& screen = results.screens[s];
    const std::string name = screen.Name();
    Row fps{"frames per second, " + name + " (tick allows 100): median (range) of quiet rounds", {}, "", ""};
    Row cpu{"CPU ms per frame, " + name, {}, "", ""};
    Row xs{"X server CPU ms per frame, " + name, {}, "(for reading the others)", ""};
    Row gaps{"time between swaps, ms (to 0.25): median / 99th pct / longest, " + name, {}, "(10 ms at every tick)", ""};
    Row inSwap{"time inside glXSwapBuffers (rasteriser finishing, copy), ms: median / 99th pct / longest, " + name,
               {}, "(for reading the others)", ""};
    Row other{"other processes' CPU during the window, % of a core, " + name, {}, "(for reading the others)", ""};
    for (const auto& k : kColumns) {
        // A program this screen does not run keeps a blank cell, with no dash or error.
        if (!screen.Runs(k)) continue;
        const RunResult& r = results.steady[s][k];
        // A mark where other processes took more than a quarter of a core.
        const std::string busy = r.otherCpuPercent >= kQuietPercent ? " †" : "";
        if (!busy.empty()) t.anyBusy = true;
        // With a single quiet round the low and the high would be the same number, so no range is
        // shown.
        const std::string range = r.quietRounds > 1 ? " (" + Ms(r.fpsLow) + "–" + Ms(r.fpsHigh) + ")" : "";
        fps.cells[k] = t.Cell(k, Ms(r.fps) + range + busy, r.error);
        cpu.cells[k] = t.Cell(k, Ms(r.cpuMsPerFrame, 2) + busy, r.error);
        xs.cells[k] = t.Cell(k, Ms(r.xMsPerFrame, 2), r.error);
        other.cells[k] = t.Cell(k, Ms(r.otherCpuPercent, 0), r.error);
        gaps.cells[k] = t.Cell(k, SpreadText(r.intervals), r.error);
        inSwap.cells[k] = t.Cell(k, SpreadText(r.swapCalls), r.error);
    }
    // The verdicts come after the loop because JudgeCpu appends its ratios to native's CPU cell;
    // run earlier, the loop's assignment would overwrite them.
    JudgeFrameRate(screen, results.steady[s], fps);
    JudgeCpu(screen, results.rounds[s], cpu);
    // The smaller settings get two rows; the other rows built above are dropped.
    if (!screen.everyFigure) {
        t.Add({fps, cpu});
        return;
    }
    const RunResult& w = results.steady[s]["wine"];
    Row ws{"wineserver CPU ms per frame, " + name, {}, "(Wine's extra)", ""};
    ws.cells["wine"] = t.Cell("wine", Ms(w.wineServerMsPerFrame, 2), w.error);
    t.Add({fps, gaps, inSwap, cpu, xs, ws, other});
}
// Each program has a list of runs here, unlike the steady rows, so a cell gives the median and the
// maximum, and one failed run adds a note instead of replacing the figures.
void AddLatencyRows(Table& t) {
    auto& latency = t.results().latency;
    Row start{"start → first frame, ms (median / max of runs)", {}, "≤ 150", ""};
    Row gone{"key → window gone, ms (median / max)", {}, "≤ 20", ""};
    Row end{"key → process ended, ms (median / max; exit codes)", {}, "", ""};
    for (const auto& k : kColumns) {
        if (latency.count(k) == 0) {
            // The saver's-threads floor may have no latency runs, and its column then stays blank;
            // the other programs show why they are missing, or a dash.
            if (k == "threads") continue;
            const std::string na = t.ByKey(k).missing.empty() ? "–" : "(" + t.ByKey(k).missing + ")";
            start.cells[k] = gone.cells[k] = end.cells[k] = na;
            continue;
        }
        std::vector<double> a, b, c;
        std::string codes, errors;
        for (const RunResult& r : latency[k]) {
            a.push_back(r.startToFirstFrameMs);
            b.push_back(r.keyToGoneMs);
            c.push_back(r.keyToEndMs);
            // A failed run shows as x in its place: three runs with the second one failed give
            // "0,x,0" when the others exit with 0.
            codes += (codes.empty() ? "" : ",") + (r.error.empty() ? std::to_string(r.exitCode) : "x");
            // Each failure replaces the one before, so the note carries the last error.
            if (!r.error.empty()) errors = r.error;
        }
        const std::string note = errors.empty() ? "" : " (" + errors + ")";
        start.cells[k] = Ms(Median(a), 0) + " / " + Ms(Max(a), 0) + note;
        gone.cells[k] = Ms(Median(b)) + " / " + Ms(Max(b)) + note;
        end.cells[k] = Ms(Median(c)) + " / " + Ms(Max(c)) + " (" + codes + ")";
        if (k == "native" || k == "wine") {
            const std::string who = k == "native" ? "native " : "Wine ";
            // Read before start.verdict grows on the next line. Both verdicts gain their parts
            // together, so one test serves both, and the result reads like "native met, Wine
            // **missed**".
            const char* comma = start.verdict.empty() ? "" : ", ";
            start.verdict += comma + who + Verdict(!std::isnan(Median(a)), Median(a) <= 150);
            gone.verdict += comma + who + Verdict(!std::isnan(Median(b)), Median(b) <= 20);
        }
    }
    t.Add({start, gone, end});
}

void AddMemoryRows(Table& t) {
    auto& memory = t.results().memory;
    // References into a std::map stay valid while the loop below inserts entries for other keys.
    const RunResult& n = memory["native"];
    const RunResult& f = memory["scene"];
    Row rss{"VmRSS at 10 s, MiB (1024×768)", {}, "", ""};
    Row hwm{"VmHWM (peak) by the end of the run, MiB (1024×768)", {}, "native ≤ scene floor + 4", ""};
    for (const auto& k : kColumns) {
        if (memory.count(k) == 0 && k == "threads") continue;
        rss.cells[k] = t.Cell(k, Mib(memory[k].rssAt10sKb), memory[k].error);
        hwm.cells[k] = t.Cell(k, Mib(memory[k].hwmKb), memory[k].error);
    }
    // The values are in kB, so 4096 is the 4 MiB that the target names. Both peaks must have been
    // read, or the verdict is a dash.
    hwm.verdict = Verdict(n.hwmKb > 0 && f.hwmKb > 0, n.hwmKb <= f.hwmKb + 4096);
    t.Add({rss, hwm});
}

// --long: the memory runs of ten minutes.
void AddLongRows(Table& t) {
    auto& longRss = t.results().longRss;
    auto& longRuns = t.results().longRuns;
    // The span follows the option: 600 s reads "10 min", while 90 s reads "90 s".
    const std::string span = g_opt.longFor == 600 * kSec ? "10 min" : Ms((double)g_opt.longFor / kSec, 0) + " s";
    Row r10{"--long: VmRSS at 10 s → " + span + ", MiB", {}, "native: " + span + " ≤ 10 s + 1", ""};
    Row a10{"--long: of which anonymous (RssAnon) at 10 s → " + span + ", MiB", {}, "(heap, buffers)", ""};
    Row h10{"--long: VmHWM after " + span + ", MiB", {}, "", ""};
    for (const auto& k : kColumns) {
        if (longRss.count(k) == 0) continue;
        // Five values in a fixed order: VmRSS and RssAnon at 10 s, the same two at the end, then
        // VmHWM.
        const auto& v = longRss[k];
        r10.cells[k] = t.Cell(k, Mib(v[0]) + " → " + Mib(v[2]), longRuns[k].error);
        a10.cells[k] = t.Cell(k, Mib(v[1]) + " → " + Mib(v[3]), longRuns[k].error);
        h10.cells[k] = t.Cell(k, Mib(v[4]), longRuns[k].error);
    }
    // The count comes first because operator[] would insert an empty vector, and indexing that is
    // undefined. The allowance of 1024 kB is the target's 1 MiB.
    if (longRss.count("native"))
        r10.verdict = Verdict(longRss["native"][2] > 0, longRss["native"][2] <= longRss["native"][0] + 1024);
    t.Add({r10, a10, h10});
}

// The two spaces before a newline are markdown's forced line break; without them these lines would
// run together into one paragraph.
void PrintHeading() {
    printf("\n## Velomire benchmark\n\n");
    printf("Machine: %s  \n", MachineLine().c_str());
    printf("Renderer: %s (private Xvfb, GLX)  \n", g_renderer.empty() ? "unknown" : g_renderer.c_str());
    if (!g_opt.wineWhat.empty()) printf("Wine: %s  \n", g_opt.wineWhat.c_str());
    printf("Standard error of each program: %s/{native,wine,scene,threads,clear}.stderr (each run after a line of "
           "its own)  \n", g_opt.logs.c_str());
    printf("Frame rate and CPU: %.0f s after %.0f s of warm-up from the first frame, in %d rounds; each program's "
           "figures come from its median round by frame rate among the quiet ones (CPU: median over them; "
           "native against the scene floors: median of the rounds' ratios); "
           "latency: %d runs each at 1024×768\n\n",
           (double)g_opt.window / kSec, (double)g_opt.warmup / kSec, g_opt.rounds, g_opt.latencyRuns);
}

void PrintNotes(const BenchResults& results, bool anyBusy) {
    // Sums over the rounds that stand for each program, so foreign swaps in the other rounds do
    // not show in the note.
    uint64_t foreign = 0;
    for (auto& m : results.steady)
        for (auto& [k, r] : m) foreign += r.foreignSwaps;
    if (foreign != 0)
        printf("\nNote: %llu swaps came from other processes than the one measured (not counted).\n",
               (unsigned long long)foreign);
    if (anyBusy)
        printf("\n† measured while other processes on the machine used more than a quarter of a core: "
               "those figures are not to be trusted; run again on a quiet machine.\n");
    printf("\nCPU is utime + stime of the process that swaps (all its threads, llvmpipe's included); the X "
           "server's and wineserver's are extra. The scene floor runs at Mesa's defaults (one llvmpipe thread "
           "per core); the floor at the saver's threads is given the LP_NUM_THREADS the saver chooses for "
           "itself at that size and core count. Beside native's CPU: its ratios to the two (medians of the rounds' "
           "ratios).\n");
}

}  // namespace

// All rows are built before anything is printed, and the notes come last because the steady rows
// decide whether the † is explained. The order of the calls is the order of the rows.
void PrintReport(const std::vector<Program>& programs, BenchResults& results) {
    Table table(programs, results);
    for (size_t s = 0; s < results.screens.size(); ++s) AddSteadyRows(table, s);
    AddLatencyRows(table);
    AddMemoryRows(table);
    if (g_opt.longRun) AddLongRows(table);
    PrintHeading();
    table.Print();
    PrintNotes(results, table.anyBusy);
}

}  // namespace bench
