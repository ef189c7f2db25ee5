#include "server/DelayRule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

// A listener seen from the server, looked at every 50 ms: whether it takes something at time t
// (seconds), and the backlog it would have at t without any skipping. What the rule skips
// comes off that backlog from then on.
struct Scenario {
    std::string name;
    double seconds;
    std::function<bool(double)> reads;
    std::function<double(double)> backlogMS;
    // Expected: total skipped (ms), the largest single skip, when it is cut (s), and the most
    // backlog from `settledFrom` on.
    double skippedMin, skippedMax;
    double largestSkipMax;
    std::optional<double> goneAt;
    double settledFrom;
    double highestAfterSettling;
};

struct Outcome {
    double skippedMS = 0;
    double largestSkipMS = 0;
    std::optional<double> goneAt;
    double highestAfterSettling = 0;
};

Outcome run(const Scenario& scenario) {
    const auto start = DelayRule::Clock::time_point{} + 1h;
    DelayRule rule(DelayLimits{}, start);
    Outcome outcome;
    for (int step = 0; step * 0.05 <= scenario.seconds; ++step) {
        const double t = step * 0.05;
        const double backlog = std::max(0.0, scenario.backlogMS(t) - outcome.skippedMS);
        if (t >= scenario.settledFrom) outcome.highestAfterSettling = std::max(outcome.highestAfterSettling, backlog);
        const auto now =
            start + std::chrono::duration_cast<DelayRule::Clock::duration>(std::chrono::duration<double>(t));
        const DelayRule::Verdict verdict =
            rule.observe(now, Micros(static_cast<std::int64_t>(backlog * 1000)), scenario.reads(t));
        if (verdict.gone) {
            outcome.goneAt = t;
            break;
        }
        const double skip = static_cast<double>(verdict.skip.count()) / 1000;
        outcome.skippedMS += skip;
        outcome.largestSkipMS = std::max(outcome.largestSkipMS, skip);
    }
    return outcome;
}

bool always(double) {
    return true;
}

// Backlog of a listener that stops reading from `from` to `until`: what is produced piles up
// (the server keeps at most 2 s), and once it reads again its own buffer takes all but
// `afterwards` of it.
std::function<double(double)> stall(double from, double until, double afterwards) {
    return [=](double t) {
        if (t < from) return 30.0;
        if (t < until) return std::min(2000.0, 30.0 + (t - from) * 1000);
        return afterwards;
    };
}

// The default limits: buffer 100 ms, margin 20 ms, window 2 s, stalled after 0.5 s, gone
// after 10 s.
TEST(DelayRule, SkipsPureDelayAndKeepsWhatTheListenersBufferCovers) {
    const std::vector<Scenario> scenarios = {
        {"steady reader", 60, always, [](double) { return 30.0; }, 0, 0, 0, std::nullopt, 0, 30},
        // A clock 1000 ppm slow adds 1 ms per second: held at the buffer by skips about the
        // size of the margin; about everything beyond the first 70 ms is skipped.
        {"1000 ppm slow, 20 min", 1200, always, [](double t) { return 30 + t; }, 1100, 1160, 30, std::nullopt, 0, 150},
        {"1 % slow, 1 min", 60, always, [](double t) { return 30 + 10 * t; }, 490, 560, 50, std::nullopt, 0, 150},
        // Reads every 400 ms, its backlog a saw tooth from 30 to 100 ms.
        {"reads in bursts", 60, [](double t) { return std::lround(t / 0.05) % 8 == 0; },
         [](double t) { return 30 + 10.0 * static_cast<double>(std::lround(t / 0.05) % 8); }, 0, 0, 0, std::nullopt, 0,
         100},
        {"hiccup of 1.5 s", 30, [](double t) { return t < 10 || t >= 11.5; }, stall(10, 11.5, 30), 0, 0, 0,
         std::nullopt, 12, 30},
        // Its own buffer covers only 1 s: after 5 s without reading, 1 s of it is delay.
        {"5 s stall, 1 s of own buffer", 30, [](double t) { return t < 10 || t >= 15; }, stall(10, 15, 1000), 900, 940,
         940, std::nullopt, 19, 150},
        {"stops for good", 30, [](double t) { return t < 10; }, stall(10, 1e9, 0), 0, 0, 0, 20.0, 0, 2000},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const Outcome outcome = run(scenario);
        EXPECT_GE(outcome.skippedMS, scenario.skippedMin);
        EXPECT_LE(outcome.skippedMS, scenario.skippedMax);
        EXPECT_LE(outcome.largestSkipMS, scenario.largestSkipMax);
        EXPECT_LE(outcome.highestAfterSettling, scenario.highestAfterSettling);
        ASSERT_EQ(outcome.goneAt.has_value(), scenario.goneAt.has_value());
        if (scenario.goneAt) {
            EXPECT_NEAR(*outcome.goneAt, *scenario.goneAt, 0.051);
        }
    }
}

}  // namespace
}  // namespace kelmora
