// The bench's one markdown table: every figure of every program, with the
// targets and verdicts beside them.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Run.h"

namespace bench {

// Everything the runs measured, by screen size and program key.
struct BenchResults {
    std::map<std::string, std::vector<RunResult>> rounds[2];  // by size, by program
    std::map<std::string, RunResult> steady[2];                // the round that stands for each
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
