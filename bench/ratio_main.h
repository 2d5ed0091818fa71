#pragma once
// A benchmark main that measures each of our benchmarks against its baseline by alternating
// the two inside one loop: every round runs both (the order flips each round, so neither
// always runs on a warmer or a busier machine), and each round gives one ratio. It prints the
// median ratio and its spread (min-max) per pair; scripts/bench.sh tabulates those lines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the ratio lines that follow must be found by scripts.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The median of a set of figures (0 for none).
inline double median(std::vector<double> figures)
{
    if (figures.empty()) return 0;
    std::sort(figures.begin(), figures.end());
    const size_t n = figures.size();
    return n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
}

// The line scripts/bench.sh reads: the median ratio of the rounds and its spread.
inline void printRatio(const std::string &ours, const std::string &base,
                       const std::vector<double> &ratios)
{
    if (ratios.empty()) return;
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("ratio %s / %s = %.3f (min %.3f, max %.3f, %zu rounds)\n", ours.c_str(),
                base.c_str(), median(ratios), *lo, *hi, ratios.size());
    std::fflush(stdout);
}

// One benchmark, run on its own; its time, or a negative number when it did not run.
inline double timeOf(RecordingReporter &reporter, const std::string &name)
{
    reporter.times.erase(name);
    benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "$");
    auto it = reporter.times.find(name);
    return it == reporter.times.end() ? -1 : it->second;
}

// pairs: {ours, baseline}. Rounds come from QUORVEL_BENCH_ROUNDS (default 7). Returns the
// process exit code: 1 when a pair gave no ratio (a name that matches no benchmark).
inline int runWithRatios(int argc, char **argv,
                         const std::vector<std::pair<std::string, std::string>> &pairs)
{
    benchmark::Initialize(&argc, argv);
    const char *env = std::getenv("QUORVEL_BENCH_ROUNDS");
    const int rounds = std::max(1, env ? std::atoi(env) : 7);
    RecordingReporter reporter;
    bool failed = false;
    for (const auto &[ours, base] : pairs) {
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            double a, b;
            if (round % 2 == 0) {
                a = timeOf(reporter, ours);
                b = timeOf(reporter, base);
            } else {
                b = timeOf(reporter, base);
                a = timeOf(reporter, ours);
            }
            if (a > 0 && b > 0) ratios.push_back(a / b);
        }
        if (ratios.empty()) {
            std::fprintf(stderr, "no ratio for %s / %s: a benchmark of that name did not run\n",
                         ours.c_str(), base.c_str());
            failed = true;
        }
        printRatio(ours, base, ratios);
    }
    benchmark::Shutdown();
    return failed ? 1 : 0;
}

} // namespace benchsupport
