#pragma once
// The verdict every benchmark prints last: one line per goal with the
// measure, its value, the goal and "met" or "missed".
//
//     BenchGoals goals;
//     goals.atMost("60 KB reply, link / (ping-pong + parse)", ratio, 1.1);
//     goals.atMost("heap per suburb", bytes, 300, "B");
//     return goals.print();   // 0; a missed goal is a finding, not a failure
//
// A value that is not a finite number (a ratio over a zero baseline, a
// measure that never ran) is no measure: its line says "not measured" and
// print() returns 2, as a benchmark that could not measure exits.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

class BenchGoals
{
public:
    // A goal met when the value is at most `goal`.
    void atMost(std::string measure, double value, double goal, std::string unit = std::string())
    {
        m_goals.push_back(Goal{std::move(measure), value, goal, std::move(unit)});
    }

    bool allMet() const
    {
        for (const Goal &g : m_goals)
            if (!(g.value <= g.goal))
                return false;
        return true;
    }

    // Prints the goal lines; returns 0 so that a benchmark's exit status only
    // tells whether it ran (2 when a value was no measure, or no goal was set).
    int print() const
    {
        std::printf("goals:\n");
        bool measured = !m_goals.empty();
        for (const Goal &g : m_goals) {
            const std::string unit = g.unit.empty() ? std::string() : " " + g.unit;
            const bool finite = std::isfinite(g.value);
            measured = measured && finite;
            std::printf("  %-58s %10.3f%s   goal <= %g%s   %s\n", g.measure.c_str(), g.value, unit.c_str(), g.goal,
                        unit.c_str(), !finite ? "not measured" : g.value <= g.goal ? "met" : "missed");
        }
        std::fflush(stdout);
        return measured ? 0 : 2;
    }

private:
    struct Goal
    {
        std::string measure;
        double value;
        double goal;
        std::string unit;
    };
    std::vector<Goal> m_goals;
};
