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

// One benchmark, run on its own; its time, or a negative number when it did not run.
inline double timeOf(RecordingReporter &reporter, const std::string &name)
{
    reporter.times.erase(name);
    benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "$");
    auto it = reporter.times.find(name);
    return it == reporter.times.end() ? -1 : it->second;
}

// pairs: {ours, baseline}. Rounds come from QUORVEL_BENCH_ROUNDS (default 7). Returns the
// process exit code.
inline int runWithRatios(int argc, char **argv,
                         const std::vector<std::pair<std::string, std::string>> &pairs)
{
    benchmark::Initialize(&argc, argv);
    const char *env = std::getenv("QUORVEL_BENCH_ROUNDS");
    const int rounds = std::max(1, env ? std::atoi(env) : 7);
    RecordingReporter reporter;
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
        if (ratios.empty()) continue;
        std::sort(ratios.begin(), ratios.end());
        const size_t n = ratios.size();
        const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
        std::printf("ratio %s / %s = %.3f (min %.3f, max %.3f, %zu rounds)\n", ours.c_str(),
                    base.c_str(), median, ratios.front(), ratios.back(), n);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
