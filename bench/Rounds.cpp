#include "Rounds.h"

#include <algorithm>

namespace bench {

double Median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double d) { return std::isnan(d); }), v.end());
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double Max(const std::vector<double>& v) {
    double m = NAN;
    for (double d : v)
        if (!std::isnan(d)) m = std::isnan(m) ? d : std::max(m, d);
    return m;
}

RunResult Representative(const std::vector<RunResult>& runs) {
    std::vector<const RunResult*> quiet, measured;
    for (const RunResult& r : runs) {
        if (!r.error.empty()) continue;
        measured.push_back(&r);
        if (r.otherCpuPercent < kQuietPercent) quiet.push_back(&r);
    }
    if (measured.empty()) return runs.empty() ? RunResult() : runs.back();
    RunResult out;
    if (!quiet.empty()) {
        std::sort(quiet.begin(), quiet.end(), [](const RunResult* a, const RunResult* b) { return a->fps < b->fps; });
        out = *quiet[(quiet.size() - 1) / 2];
        out.fpsLow = quiet.front()->fps, out.fpsHigh = quiet.back()->fps;
        out.quietRounds = (int)quiet.size();
        // CPU per frame is the median over the quiet rounds on its own: it
        // moves with the frame rate (waiting rasteriser threads cost CPU).
        auto median = [&](double RunResult::*field) {
            std::vector<double> v;
            for (const RunResult* r : quiet) v.push_back(r->*field);
            return Median(v);
        };
        out.cpuMsPerFrame = median(&RunResult::cpuMsPerFrame);
        out.xMsPerFrame = median(&RunResult::xMsPerFrame);
        out.wineServerMsPerFrame = median(&RunResult::wineServerMsPerFrame);
    } else {
        out = **std::min_element(measured.begin(), measured.end(), [](const RunResult* a, const RunResult* b) {
            return a->otherCpuPercent < b->otherCpuPercent;
        });
    }
    return out;
}

// Native's CPU per frame over the scene floor's: the median of the ratios of
// the rounds in which both were measured (quiet ones when there are any).
// The two run one after the other in each round, so they share the state of
// the machine better than medians taken apart would.
double CpuRatio(const std::vector<RunResult>& native, const std::vector<RunResult>& floor) {
    std::vector<double> quiet, all;
    for (size_t i = 0; i < native.size() && i < floor.size(); ++i) {
        const RunResult &n = native[i], &f = floor[i];
        if (!n.error.empty() || !f.error.empty() || !(f.cpuMsPerFrame > 0)) continue;
        all.push_back(n.cpuMsPerFrame / f.cpuMsPerFrame);
        if (n.otherCpuPercent < kQuietPercent && f.otherCpuPercent < kQuietPercent) quiet.push_back(all.back());
    }
    return Median(quiet.empty() ? all : quiet);
}

}  // namespace bench
