// The dark theme's lights and marks against Classic's, for the readability check.
#include "ReadabilityDimming.h"
#include "ReadabilityWidgets.h"

namespace readability {

// Looks up each light and mark of the dark theme by its place in Classic's maps and writes a line
// for each that lost too much, lights first, then marks; a place seen in one theme only is passed
// over.
QStringList DimmedInTheDarkTheme(const TThemeSeen &classic, const TThemeSeen &dark)
{
    QStringList findings;
    for (const auto &[where, light] : dark.lights) {
        auto it = classic.lights.find(where);
        // With Classic at 0.80 the bound is 0.68: a dark 0.60 is reported, 0.70 is not.
        if (it == classic.lights.end() || light.brightness >= it->second.brightness * 0.85)
            continue;
        findings << where + QStringLiteral(" status light dimmed in the dark theme: lit %1 (%2%), Classic lit %3 (%4%)")
                                .arg(ColourName(light.colour))
                                .arg(qRound(light.brightness * 100))
                                .arg(ColourName(it->second.colour))
                                .arg(qRound(it->second.brightness * 100));
    }
    for (const auto &[where, mark] : dark.marks) {
        auto it = classic.marks.find(where);
        // Classic 4.2 against dark 2.1 is reported; 2.1 in both is not.
        if (it == classic.marks.end() || mark.Stands() >= MinimumBarContrast
            || it->second.Stands() < MinimumBarContrast)
            continue;
        // An invalid QColor would be named "#000000", which reads as a black outline.
        const auto edge = [](const TCellMark &m) { return m.edge.isValid() ? ColourName(m.edge) : QStringLiteral("none"); };
        // The arguments fill the literal alone, before it joins `where`, so a percent sign in a
        // widget's name stays untouched.
        findings << where + QStringLiteral(" dimmed in the dark theme: %1 (its edge %2) on %3, contrast %4:1; "
                                           "Classic %5 (its edge %6) on %7, %8:1")
                                .arg(ColourName(mark.fill), edge(mark), ColourName(mark.ground))
                                .arg(mark.Stands(), 0, 'f', 1)
                                .arg(ColourName(it->second.fill), edge(it->second), ColourName(it->second.ground))
                                .arg(it->second.Stands(), 0, 'f', 1);
    }
    return findings;
}

} // namespace readability
