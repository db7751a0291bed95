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

std::string Mib(long kb) {
    if (kb <= 0) return "–";
    char b[32];
    snprintf(b, sizeof b, "%.1f", kb / 1024.0);
    return b;
}

std::string Verdict(bool known, bool met) { return !known ? "–" : met ? "met" : "**missed**"; }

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


std::string SpreadText(const Spread& s) {
    if (std::isnan(s.median)) return "–";
    auto one = [](double v) {
        char b[24];
        if (std::isinf(v))
            snprintf(b, sizeof b, "> %.2f", (VELOMIRE_SWAP_BUCKETS - 1) * VELOMIRE_SWAP_BUCKET_US / 1000.0);
        else
            snprintf(b, sizeof b, "%.2f", v);
        return std::string(b);
    };
    return one(s.median) + " / " + one(s.p99) + " / " + one(s.longest);
}

void PrintReport(const std::vector<Program>& programs, BenchResults& results) {
    auto byKey = [&](const std::string& k) -> const Program& {
        for (const Program& p : programs)
            if (p.key == k) return p;
        return programs[0];
    };
    auto& rounds = results.rounds;
    auto& steady = results.steady;
    auto& latency = results.latency;
    auto& longRss = results.longRss;
    auto& longRuns = results.longRuns;
    auto& memory = results.memory;
    const std::vector<std::string> cols = {"native", "wine", "scene", "clear"};
    std::vector<Row> rows;
    auto cell = [&](const std::string& key, const std::string& value, const std::string& error) {
        if (!byKey(key).missing.empty()) return std::string("(") + byKey(key).missing + ")";
        if (!error.empty()) return "(" + error + ")";
        return value;
    };
    const char* sizeNames[2] = {"1024×768", "1920×1080"};
    bool anyBusy = false;
    for (int s = 0; s < 2; ++s) {
        Row fps{std::string("frames per second, ") + sizeNames[s] + " (tick allows 100): median (range) of quiet rounds",
                {}, "", ""};
        Row cpu{std::string("CPU ms per frame, ") + sizeNames[s], {}, "native within 5 % of scene floor", ""};
        Row xs{std::string("X server CPU ms per frame, ") + sizeNames[s], {}, "", ""};
        Row gaps{std::string("time between swaps, ms (to 0.25): median / 99th pct / longest, ") + sizeNames[s], {}, "",
                 ""};
        Row inSwap{std::string("time inside glXSwapBuffers (rasteriser finishing, copy), ms: median / 99th pct / "
                               "longest, ") +
                       sizeNames[s],
                   {}, "(for reading the others)", ""};
        Row other{std::string("other processes' CPU during the window, % of a core, ") + sizeNames[s], {}, "", ""};
        for (const auto& k : cols) {
            const RunResult& r = steady[s][k];
            // A mark where other processes took more than a quarter of a core.
            const std::string busy = r.otherCpuPercent >= kQuietPercent ? " †" : "";
            if (!busy.empty()) anyBusy = true;
            const std::string range =
                r.quietRounds > 1 ? " (" + Ms(r.fpsLow) + "–" + Ms(r.fpsHigh) + ")" : "";
            fps.cells[k] = cell(k, Ms(r.fps) + range + busy, r.error);
            cpu.cells[k] = cell(k, Ms(r.cpuMsPerFrame, 2) + busy, r.error);
            xs.cells[k] = cell(k, Ms(r.xMsPerFrame, 2), r.error);
            other.cells[k] = cell(k, Ms(r.otherCpuPercent, 0), r.error);
            gaps.cells[k] = cell(k, SpreadText(r.intervals), r.error);
            inSwap.cells[k] = cell(k, SpreadText(r.swapCalls), r.error);
        }
        const RunResult& n = steady[s]["native"];
        const RunResult& w = steady[s]["wine"];
        if (s == 0) {
            fps.target = "native ≥ 99.5; Wine ≥ 99";
            fps.verdict = "native " + Verdict(!std::isnan(n.fps), n.fps >= 99.5) + ", Wine " +
                          Verdict(!std::isnan(w.fps), w.fps >= 99.0);
        } else {
            fps.target = "native ≥ 97";
            fps.verdict = "native " + Verdict(!std::isnan(n.fps), n.fps >= 97.0);
        }
        const double ratio = CpuRatio(rounds[s]["native"], rounds[s]["scene"]);
        if (!std::isnan(ratio))
            cpu.cells["native"] += " (" + std::string(ratio >= 1 ? "+" : "") + Ms((ratio - 1) * 100) + " %)";
        cpu.verdict = Verdict(!std::isnan(ratio), ratio <= 1.05);
        xs.target = other.target = "(for reading the others)";
        Row ws{std::string("wineserver CPU ms per frame, ") + sizeNames[s], {}, "(Wine's extra)", ""};
        ws.cells["wine"] = cell("wine", Ms(w.wineServerMsPerFrame, 2), w.error);
        gaps.target = "(10 ms at every tick)";
        rows.insert(rows.end(), {fps, gaps, inSwap, cpu, xs, ws, other});
    }
    {
        Row start{"start → first frame, ms (median / max of runs)", {}, "≤ 150", ""};
        Row gone{"key → window gone, ms (median / max)", {}, "≤ 20", ""};
        Row end{"key → process ended, ms (median / max; exit codes)", {}, "", ""};
        std::string vStart, vGone;
        for (const auto& k : cols) {
            if (latency.count(k) == 0) {
                const std::string na = byKey(k).missing.empty() ? "–" : "(" + byKey(k).missing + ")";
                start.cells[k] = gone.cells[k] = end.cells[k] = na;
                continue;
            }
            std::vector<double> a, b, c;
            std::string codes, errors;
            for (const RunResult& r : latency[k]) {
                a.push_back(r.startToFirstFrameMs);
                b.push_back(r.keyToGoneMs);
                c.push_back(r.keyToEndMs);
                codes += (codes.empty() ? "" : ",") + (r.error.empty() ? std::to_string(r.exitCode) : "x");
                if (!r.error.empty()) errors = r.error;
            }
            const std::string note = errors.empty() ? "" : " (" + errors + ")";
            start.cells[k] = Ms(Median(a), 0) + " / " + Ms(Max(a), 0) + note;
            gone.cells[k] = Ms(Median(b)) + " / " + Ms(Max(b)) + note;
            end.cells[k] = Ms(Median(c)) + " / " + Ms(Max(c)) + " (" + codes + ")";
            if (k == "native" || k == "wine") {
                const std::string who = k == "native" ? "native " : "Wine ";
                vStart += (vStart.empty() ? "" : ", ") + who + Verdict(!std::isnan(Median(a)), Median(a) <= 150);
                vGone += (vGone.empty() ? "" : ", ") + who + Verdict(!std::isnan(Median(b)), Median(b) <= 20);
            }
        }
        start.verdict = vStart;
        gone.verdict = vGone;
        rows.insert(rows.end(), {start, gone, end});
    }
    {
        const RunResult& n = memory["native"];
        const RunResult& f = memory["scene"];
        Row rss{"VmRSS at 10 s, MiB (1024×768)", {}, "", ""};
        Row hwm{"VmHWM (peak) by the end of the run, MiB (1024×768)", {}, "native ≤ scene floor + 4", ""};
        for (const auto& k : cols) {
            rss.cells[k] = cell(k, Mib(memory[k].rssAt10sKb), memory[k].error);
            hwm.cells[k] = cell(k, Mib(memory[k].hwmKb), memory[k].error);
        }
        hwm.verdict = Verdict(n.hwmKb > 0 && f.hwmKb > 0, n.hwmKb <= f.hwmKb + 4096);
        rows.insert(rows.end(), {rss, hwm});
        if (g_opt.longRun) {
            const std::string span = g_opt.longFor == 600 * kSec ? "10 min" : Ms((double)g_opt.longFor / kSec, 0) + " s";
            Row r10{"--long: VmRSS at 10 s → " + span + ", MiB", {}, "native: " + span + " ≤ 10 s + 1", ""};
            Row a10{"--long: of which anonymous (RssAnon) at 10 s → " + span + ", MiB", {}, "(heap, buffers)", ""};
            Row h10{"--long: VmHWM after " + span + ", MiB", {}, "", ""};
            for (const auto& k : cols) {
                if (longRss.count(k) == 0) continue;
                const auto& v = longRss[k];
                r10.cells[k] = cell(k, Mib(v[0]) + " → " + Mib(v[2]), longRuns[k].error);
                a10.cells[k] = cell(k, Mib(v[1]) + " → " + Mib(v[3]), longRuns[k].error);
                h10.cells[k] = cell(k, Mib(v[4]), longRuns[k].error);
            }
            if (longRss.count("native"))
                r10.verdict = Verdict(longRss["native"][2] > 0, longRss["native"][2] <= longRss["native"][0] + 1024);
            rows.insert(rows.end(), {r10, a10, h10});
        }
    }

    printf("\n## Velomire benchmark\n\n");
    printf("Machine: %s  \n", MachineLine().c_str());
    printf("Renderer: %s (private Xvfb, GLX)  \n", g_renderer.empty() ? "unknown" : g_renderer.c_str());
    if (!g_opt.wineWhat.empty()) printf("Wine: %s  \n", g_opt.wineWhat.c_str());
    printf("Standard error of each program: %s/{native,wine,scene,clear}.stderr (each run after a line of its "
           "own)  \n", g_opt.logs.c_str());
    printf("Frame rate and CPU: %.0f s after %.0f s of warm-up from the first frame, in %d rounds; each program's "
           "figures come from its median round by frame rate among the quiet ones (CPU: median over them; "
           "native against the scene floor: median of the rounds' ratios); "
           "latency: %d runs each at "
           "1024×768\n\n",
           (double)g_opt.window / kSec, (double)g_opt.warmup / kSec, g_opt.rounds, g_opt.latencyRuns);
    printf("| figure | native | Wine | scene floor | clear floor | target | |\n");
    printf("|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        printf("| %s |", r.figure.c_str());
        for (const auto& k : cols) {
            auto it = r.cells.find(k);
            printf(" %s |", it == r.cells.end() ? "" : it->second.c_str());
        }
        printf(" %s | %s |\n", r.target.c_str(), r.verdict.c_str());
    }
    uint64_t foreign = 0;
    for (auto& m : steady)
        for (auto& [k, r] : m) foreign += r.foreignSwaps;
    if (foreign != 0)
        printf("\nNote: %llu swaps came from other processes than the one measured (not counted).\n",
               (unsigned long long)foreign);
    if (anyBusy)
        printf("\n† measured while other processes on the machine used more than a quarter of a core: "
               "those figures are not to be trusted; run again on a quiet machine.\n");
    printf("\nCPU is utime + stime of the process that swaps (all its threads, llvmpipe's included); the X "
           "server's and wineserver's are extra. Percentages beside native's CPU compare it with the scene "
           "floor.\n");
}

}  // namespace bench
