#pragma once
// The last lines of a benchmark: one per goal, the measure, the goal and
// "met" or "missed".
//
//     TGoalLines goals;
//     goals.AtMost("log-in to populated / bare replay", ratio, 2.0, "x");
//     return goals.Print();   // 0 when every goal was met
#include <cstdio>
#include <string>
#include <vector>

class TGoalLines
{
public:
    void AtMost(const std::string &measure, double value, double goal, const std::string &unit = "")
    {
        m_lines.push_back({measure, value, goal, unit, value <= goal});
    }
    int Print() const
    {
        bool all = true;
        for (const Line &l : m_lines) {
            std::printf("%s: %.2f%s, goal <= %.2f%s: %s\n", l.measure.c_str(), l.value, l.unit.c_str(), l.goal,
                        l.unit.c_str(), l.met ? "met" : "missed");
            all = all && l.met;
        }
        return all ? 0 : 1;
    }

private:
    struct Line {
        std::string measure;
        double value;
        double goal;
        std::string unit;
        bool met;
    };
    std::vector<Line> m_lines;
};
