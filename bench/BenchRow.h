#pragma once

// One row of the table scripts/bench.sh prints: the product and its anchor, measured turn about in the
// same run, with the goal for their ratio. Ratios read "higher is better": the caller passes either two
// rates or, for times, ratio = anchor / product.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct BenchRow {
    std::string anchor; // what the product is measured against
    std::string unit;   // of the two values
    double product = 0;
    double anchorValue = 0;
    double ratio = 0;
    double goal = 0;
    // The goal is a ceiling on the product's value (a time limit), not a floor on the ratio.
    bool ceiling = false;
    // Told after the benchmark's name when one benchmark gives several rows.
    std::string work;
};

// Rows travel as counters r<i>_product, r<i>_anchor, r<i>_ratio, r<i>_goal and, in the label, as
// "r<i>:work=...;anchor=...;unit=...[;ceiling]" joined by "|".
inline void ReportRows(benchmark::State& state, const std::vector<BenchRow>& rows)
{
    std::string label;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BenchRow& row = rows[i];
        const std::string tag = "r" + std::to_string(i);
        if (!label.empty())
            label += "|";
        label += tag + ":work=" + row.work + ";anchor=" + row.anchor + ";unit=" + row.unit
            + (row.ceiling ? ";ceiling" : "");
        state.counters[tag + "_product"] = row.product;
        state.counters[tag + "_anchor"] = row.anchorValue;
        state.counters[tag + "_ratio"] = row.ratio;
        state.counters[tag + "_goal"] = row.goal;
    }
    state.SetLabel(label);
}

inline void ReportRow(benchmark::State& state, const BenchRow& row)
{
    ReportRows(state, {row});
}

inline double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the product's and the anchor's work turn about, each round reps times in a row; the medians of
// the rounds in seconds per run, product first.
template <class Product, class Anchor>
std::pair<double, double> TurnAbout(benchmark::State& state, int reps, Product product, Anchor anchor)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> productTimes;
    std::vector<double> anchorTimes;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i)
            product();
        auto t1 = Clock::now();
        for (int i = 0; i < reps; ++i)
            anchor();
        auto t2 = Clock::now();
        productTimes.push_back(std::chrono::duration<double>(t1 - t0).count() / reps);
        anchorTimes.push_back(std::chrono::duration<double>(t2 - t1).count() / reps);
    }
    return {MedianOf(productTimes), MedianOf(anchorTimes)};
}
