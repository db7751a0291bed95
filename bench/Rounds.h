// From several rounds to one figure: the median and the longest, the
// round that stands for a program, and native's CPU against the scene floor.
#pragma once
#include <vector>

#include "Run.h"

namespace bench {

double Median(std::vector<double> v);
double Max(const std::vector<double>& v);

constexpr double kQuietPercent = 25;  // other processes' CPU, % of a core, below which a round is quiet

// A program's round that stands for it: its median by frame rate among the
// quiet rounds, else the quietest.
RunResult Representative(const std::vector<RunResult>& runs);

// Native's CPU per frame over the scene floor's: the median of the ratios of
// the rounds in which both were measured (quiet ones when there are any).
// The two run one after the other in each round, so they share the state of
// the machine better than medians taken apart would.
double CpuRatio(const std::vector<RunResult>& native, const std::vector<RunResult>& floor);

}  // namespace bench
