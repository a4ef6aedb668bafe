#pragma once

// Console output, then for each named pair the ratio of their medians over
// the repetitions of this run (run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving so the two sides alternate). With
// a single repetition the ratio of that one run is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using Pair = std::pair<std::string, std::string>;  // measured, reference
    explicit RatioReporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_single[run.run_name.str()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [measured, reference] : m_pairs) {
            const auto& times =
                m_median.count(measured) && m_median.count(reference) ? m_median : m_single;
            const auto a = times.find(measured), b = times.find(reference);
            if (a == times.end() || b == times.end() || b->second <= 0) continue;
            std::printf("%s / %s: %.2f (%s)\n", measured.c_str(), reference.c_str(),
                        a->second / b->second, &times == &m_median ? "medians" : "one run");
        }
    }

private:
    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_single;
    std::map<std::string, double> m_median;
};

// The usual main, reporting the given pairs.
inline int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
