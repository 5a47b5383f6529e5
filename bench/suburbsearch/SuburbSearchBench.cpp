// Run with QT_QPA_PLATFORM=offscreen. Prints the timings and the goal lines.
#include "core/Globals.h"
#include "core/Suburbs.h"
#include "core/TextHelpers.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include "BenchGoals.h"
#include "BenchStats.h"
#include "GeneratedSuburbs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Goes through nanoseconds to keep fractions of a millisecond: 250,000 ns gives 0.25, where whole
// milliseconds would give 0.
double Ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

} // namespace

// Each run times the pop-up's search and then a plain sort of the same suburb names, so the main
// goal is a ratio of two times from one machine. A data file that cannot be written or opened ends
// the program with 1 before anything is measured.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!WriteGeneratedSuburbs(dir.path(), SuburbCount))
        return 1;
    QFile f(dir.path() + "/suburbs.xml");
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray xml = f.readAll();
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    InitSuburbTable();
    const int kept = LoadSuburbElements(0, doc.document_element());

    QWidget host;
    auto *edit = new QLineEdit(&host);
    host.show();
    const QString typed = QStringLiteral("Glenw");

    std::vector<double> search, sort, keyMax;
    bool found = true; // every run's typing chose a suburb
    for (int run = 0; run < 15; ++run) {
        // shuffle the company's order back so every run sorts from scratch
        std::reverse(CompanySuburbs[0].begin(), CompanySuburbs[0].end());
        edit->clear();
        // A new pop-up for each run, made before the timer starts, so its construction is not
        // counted.
        TFSuburbSearch pop(&host);
        QElapsedTimer t;
        t.start();
        pop.RunSearch(edit);
        pop.InitSearch(0, true, nullptr);
        double worst = 0;
        // Types one letter more each time, "G", "Gl" up to "Glenw", and keeps the slowest of the
        // five steps.
        for (int i = 1; i <= typed.size(); ++i) {
            QElapsedTimer k;
            k.start();
            edit->setText(typed.left(i));
            pop.RunSearch(edit);
            worst = std::max(worst, Ms(k));
        }
        search.push_back(Ms(t));
        keyMax.push_back(worst);
        found = found && pop.currentSuburb() != nullptr;

        QStringList names;
        names.reserve(CompanySuburbs[0].size());
        for (const TSuburbPtr &s : CompanySuburbs[0])
            names << s->name.str();
        // The copy is built and reversed before its timer starts, so only the sorting is counted.
        std::reverse(names.begin(), names.end());
        QElapsedTimer b;
        b.start();
        std::stable_sort(names.begin(), names.end(),
                         [](const QString &a, const QString &b) { return CompareFolded(a, b) < 0; });
        sort.push_back(Ms(b));
    }
    // The key figure is the median of the 15 per-run maxima, not the slowest keystroke overall, so
    // one stalled run does not decide it.
    const double s = Median(search), bare = Median(sort), key = Median(keyMax);
    std::printf("suburbs: %d\nInitSearch + 5 keystrokes: %.2f ms (median of 15)\nbare stable sort of the names: %.2f ms\n"
                "slowest keystroke: %.3f ms\n",
                kept, s, bare, key);
    BenchGoals goals;
    // No suburb loaded, or none found by the typing, is no measure.
    goals.atMost("pop-up search / bare sort", kept > 0 && found ? s / bare : std::nan(""), 2.0);
    goals.atMost("slowest keystroke", key, 5.0, "ms");
    return goals.print();
}
