// The project notes and sums: the project information text and its limit,
// the latest project information note and its fields, the draw-down of a new
// job's quantities, the overview of a service and the days remaining.
#include "core/DateHelpers.h"
#include "model/TNote.h"
#include "screens/projects/ProjectRequests.h"
#include "screens/projects/TFProjectInfo2.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

// Checks the project code through tables of cases and literal expected strings: building and
// reading the bar-separated information note, choosing the latest such note, taking a new job's
// quantities from a primary job, and summing a service's progress. Those tests share no state, and
// each table row carries a label that a failed check prints. The last test paints a progress cell
// into an off-screen image and judges it by its pixels, so it depends on exact colours rather than
// on the delegate's internals.
TEST(ProjectRules, InformationTextAndItsLimit)
{
    const QString date = QStringLiteral("28/02/2027");
    // 36 fixed characters: a name of 100, the date and a one-line description
    // of 107 (109 with its line break) make 255.
    const QString name(100, QLatin1Char('n'));
    const QString desc = MemoLinesText({QString(107, QLatin1Char('d'))});
    // The sum is 100 + 10 + 109 + 36 = 255. The note markers in the last check below come to 32
    // characters, not 36, so a size cannot be carried over from one text to the other.
    EXPECT_EQ(ProjectInfoLimitText(name, date, desc).size(), 255);
    EXPECT_EQ(ProjectInfoLimitText(name + QLatin1Char('x'), date, desc).size(), 256);
    EXPECT_EQ(MemoLinesText({"one", "two"}), QStringLiteral("one\r\ntwo\r\n"));
    EXPECT_EQ(ProjectInfoNoteText("Fit-out", date, MemoLinesText({"a", "b"})),
              QStringLiteral("|name|Fit-out|completion|28/02/2027|description|a\r\nb\r\n|"));
}

TEST(ProjectRules, LatestInformationNoteAndItsFields)
{
    struct N {
        const char *code;
        double stamp;
        const char *text;
    };
    struct Case {
        const char *what;
        std::vector<N> notes;
        // A position in this case's own notes. It must stay below their count, as it is used
        // unchecked as an index.
        int chosen;  // index, -1 none
    } cases[] = {
        {"latest wins", {{"PJI", 10, "a"}, {"PJI", 20, "b"}, {"GEN", 30, "c"}}, 1},
        {"equal stamps: the first", {{"PJI", 20, "a"}, {"PJI", 20, "b"}}, 0},
        {"any case", {{"pji", 5, "a"}}, 0},
        {"stamped 0 never", {{"PJI", 0, "a"}}, -1},
        {"none", {{"PJM", 5, "a"}}, -1},
    };
    for (const Case &c : cases) {
        std::vector<std::unique_ptr<TNote>> notes;
        for (const N &n : c.notes) {
            auto note = std::make_unique<TNote>();
            note->code = QString::fromLatin1(n.code);
            note->timestamp = n.stamp;
            note->note = QString::fromLatin1(n.text);
            notes.push_back(std::move(note));
        }
        // The result points at a note still owned by the vector, so the check compares identity,
        // not contents. That is how two notes with equal stamps are told apart.
        const TNote *got = LatestProjectInfo(notes);
        EXPECT_EQ(got, c.chosen < 0 ? nullptr : notes[size_t(c.chosen)].get()) << c.what;
    }
    // The bar inside the name is deliberate: values are not escaped, so reading "Fit|out" back
    // gives only "Fit", while the fields after it are still found by their own names.
    const QString note = QStringLiteral("|name|Fit|out|completion|1/03/2027|description|Racks\r\n|");
    EXPECT_EQ(ProjectInfoField(note, "name"), QStringLiteral("Fit"));  // cut at the bar
    EXPECT_EQ(ProjectInfoField(note, "completion"), QStringLiteral("1/03/2027"));
    EXPECT_EQ(ProjectInfoField(note, "description"), QStringLiteral("Racks\r\n"));
    // A missing field reads as empty, and a last value without its closing bar runs to the end of
    // the text.
    EXPECT_EQ(ProjectInfoField(QStringLiteral("|name|x|"), "completion"), QString());
    EXPECT_EQ(ProjectInfoField(QStringLiteral("|name|open"), "name"), QStringLiteral("open"));
}

TEST(ProjectRules, DrawDownFromThePrimaryJob)
{
    struct Case {
        const char *what;
        std::vector<TServiceQty> primary, added;
        // The primary's quantities after the call, in the primary's order. With PAL at 6 and 5 and
        // 2 drawn, only the first entry drops, giving 4 and 5.
        std::vector<double> after;
        QString lines;
    } cases[] = {
        {"one service", {{"PAL", 6}}, {{"pal", 2}}, {4}, "|rate:|PAL|initialQty:|6.00|NewQty:|4.00|\r"},
        {"no match", {{"PAL", 6}}, {{"BOX", 2}}, {6}, ""},
        {"a code twice in the new job", {{"PAL", 6}}, {{"PAL", 2}, {"PAL", 1}}, {3},
         "|rate:|PAL|initialQty:|6.00|NewQty:|4.00|\r|rate:|PAL|initialQty:|4.00|NewQty:|3.00|\r"},
        {"a code twice in the primary", {{"PAL", 6}, {"PAL", 5}}, {{"PAL", 2}}, {4, 5},
         "|rate:|PAL|initialQty:|6.00|NewQty:|4.00|\r"},
    };
    // Taken by non-const reference because DrawDown changes the primary's quantities in place. The
    // call must come before the loop that reads them. Added lines apply in turn, so 2 then 1 from
    // 6 logs 6 to 4, then 4 to 3.
    for (Case &c : cases) {
        EXPECT_EQ(DrawDown(c.primary, c.added), c.lines) << c.what;
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(c.primary[i].qty, c.after[i]) << c.what;
    }
    // Each draw-down line ends in a carriage return, but the finished note drops the last one.
    // With no lines, the heading stands alone without one.
    EXPECT_EQ(ProjectJobNoteText(1490, QStringLiteral("|rate:|PAL|initialQty:|6.00|NewQty:|4.00|\r")),
              QStringLiteral("|newProjectJob:|1490|\r|rate:|PAL|initialQty:|6.00|NewQty:|4.00|"));
    EXPECT_EQ(ProjectJobNoteText(1490, QString()), QStringLiteral("|newProjectJob:|1490|"));
}

TEST(ProjectRules, ServiceOverviewAndDaysRemaining)
{
    struct Case {
        const char *what;
        QString left;
        QStringList others;
        int required, complete, remaining;
        QString progress;
    } cases[] = {
        {"6, 2, 2", "6", {"2", "2"}, 10, 4, 6, "40"},
        {"2.5 skipped, counts 0 as the primary's", "2.5", {"2.5", "1", ""}, 1, 1, 0, "100"},
        {"nothing required", "0", {}, 0, 0, 0, ""},
        {"a third", "2", {"1"}, 3, 1, 2, "33.33"},
    };
    for (const Case &c : cases) {
        // Required is what is left plus the other jobs' quantities: 6 + 2 + 2 = 10, of which 4 are
        // complete, so 40 per cent. With nothing required the progress is empty text, not "0".
        const TServiceProgress p = ServiceProgress(c.left, c.others);
        EXPECT_EQ(p.required, c.required) << c.what;
        EXPECT_EQ(p.complete, c.complete) << c.what;
        EXPECT_EQ(p.remaining, c.remaining) << c.what;
        EXPECT_EQ(p.progress, c.progress) << c.what;
    }
    // The 10:00 matters: from then to the start of 15 December is 2 days 14 hours, giving 2 days,
    // and 9 December began 3 days 10 hours earlier, giving 3. Part days are dropped both ways.
    const TDateTime now = EncodeDateTime(2026, 12, 12, 10, 0);
    EXPECT_EQ(DaysRemainingText(QStringLiteral("9/12/2026"), now), QStringLiteral("3 days overdue"));
    EXPECT_EQ(DaysRemainingText(QStringLiteral("15/12/2026"), now), QStringLiteral("2 days remaining"));
    EXPECT_EQ(DaysRemainingText(QString(), now), QString());
}

// A "Progress" cell: the text with "%" centred in the grid's text colour and
// never over the navy bar (a digit half on the navy read as neither), the bar
// along the cell's foot over the cell's share, in a cell of the overview's
// height and in one of a grid's 18 pixels.
TEST(ProjectRules, ProgressCellBarUnderItsText)
{
    const struct {
        const char *text;
        // Capped at 1, so "150" fills the cell and no more. Empty text has no bar.
        double share;  // of the cell's width
        int height;
    } cases[] = {{"40", 0.4, 30}, {"", 0, 30}, {"100", 1, 30}, {"150", 1, 30}, {"23.08", 0.2308, 30}, {"40", 0.4, 18}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.height));
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem(QString::fromLatin1(c.text)));
        QImage image(80, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        // Only the Text role is dark. Text painted in either of the white roles would vanish on
        // the white cell and fail the ink check.
        option.palette.setColor(QPalette::Base, Qt::white);
        option.palette.setColor(QPalette::Text, Qt::black);
        option.palette.setColor(QPalette::HighlightedText, Qt::white);
        // A window text the colour of the cell, as in the overview's header.
        option.palette.setColor(QPalette::WindowText, Qt::white);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&image);
            TProgressCellDelegate().paint(&painter, option, model.index(0, 0));
        }
        const QColor navy(0, 0, 128);
        const int foot = image.height() - 1;
        int bar = 0;
        while (bar < image.width() && image.pixelColor(bar, foot) == navy)
            ++bar;
        // The share is cut to whole pixels: 0.2308 of 80 is 18.46, so 18.
        EXPECT_EQ(bar, int(c.share * 80));
        // Climbs the first column from the foot to find the bar's top row. Without a bar it stays
        // at the foot, hence the guards on the later checks.
        int top = foot;
        while (top > 0 && image.pixelColor(0, top - 1) == navy)
            --top;
        if (bar > 0) {
            EXPECT_GE(foot - top + 1, 3) << "the bar's height";
        }
        int onBar = 0, ink = 0, inkLow = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (x < bar && y >= top && p != navy)
                    ++onBar;
                // Navy has a lightness of 64, so it would pass for dark text if not excluded by
                // name.
                if (p.lightness() < 100 && p != navy) {
                    ++ink;
                    inkLow = std::max(inkLow, y);
                }
            }
        EXPECT_EQ(onBar, 0) << "nothing drawn over the bar";
        EXPECT_GT(ink, 0) << "the text, dark on the white cell";
        if (bar > 0) {
            EXPECT_LT(inkLow, top) << "the text above the bar";
        }
    }
}
