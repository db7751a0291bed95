// The bench's one markdown table: every figure of every program, with the
// targets and verdicts beside them.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Run.h"

namespace bench {

// One setting the rounds run in: a private X server's size, on every core
// or on the first few.
struct BenchScreen {
    int width, height;
    int cores;          // 0: every core
    bool everyFigure;   // every program and figure; else native's and the scene floors' rate and CPU
    std::string Name() const;  // 1024×768, or 1024×768 on 2 cores
    bool Runs(const std::string& key) const {
        return everyFigure || key == "native" || key == "scene" || key == "threads";
    }
};

// The settings of a bench run, the two with every figure first.
std::vector<BenchScreen> BenchScreens();

// Everything the runs measured, by screen and program key.
struct BenchResults {
    std::vector<BenchScreen> screens;
    std::vector<std::map<std::string, std::vector<RunResult>>> rounds;  // by screen, by program
    std::vector<std::map<std::string, RunResult>> steady;                // the round that stands for each
    std::map<std::string, std::vector<RunResult>> latency;     // at 1024 x 768
    std::map<std::string, std::vector<long>> longRss;  // --long: VmRSS, RssAnon at 10 s and at the end; VmHWM
    std::map<std::string, RunResult> longRuns;
    std::map<std::string, RunResult> memory;  // first round at 1024 x 768
};

// A figure in ms with the given decimals; "–" when not measured.
std::string Ms(double v, int decimals = 1);

std::string SpreadText(const Spread& s);

void PrintReport(const std::vector<Program>& programs, BenchResults& results);

}  // namespace bench
