#include "core/GridLook.h"
#include "core/WidestText.h"
#include "core/HeadingCaption.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Text written over what a cell's painter filled (the hours bar) takes an
// ink that reads on it; beside it the cell's own ink stays. Where those two
// inks differ a text is never cut in two at the bar's end (a glyph half dark
// and half light reads as neither): a text the bar holds stands over it in
// the bar's ink, a longer one wholly after the bar's end in the cell's ink.
// Where one ink reads on both, the text is written over the bar's end.
TEST(GridLook, TextOverAPaintedPartTakesAnInkThatReadsOnIt)
{
    const QString shortText = QStringLiteral("WWW"), longText(40, QLatin1Char('W'));
    struct Case {
        const char *name;
        QColor ground, ink;
    };
    const QColor bar(255, 128, 128);
    for (const Case &k : {Case{"dark", QColor(45, 47, 50), Qt::white}, Case{"light", QColor(255, 251, 240), Qt::black}}) {
        SCOPED_TRACE(k.name);
        QTableView view;
        QStandardItemModel model(2, 1);
        model.setItem(0, 0, new QStandardItem(shortText));
        model.setItem(1, 0, new QStandardItem(longText));
        view.setModel(&model);
        TGridLookDelegate *look = ApplyGridLook(&view);
        look->bodyColour = k.ground;
        QPalette p = view.palette();
        p.setColor(QPalette::WindowText, k.ink);
        view.setPalette(p);
        view.setColumnWidth(0, 400);
        view.resize(460, 80);
        auto barOf = [](const QRect &cell) { return QRect(cell.left(), cell.top(), cell.width() / 2, cell.height()); };
        look->beforeText = [&](QPainter *painter, const QRect &cell, const QModelIndex &) {
            painter->fillRect(barOf(cell), bar);
        };
        look->groundUnderText = [&](const QRect &cell, const QModelIndex &) {
            return TGridCellGround{QRegion(barOf(cell)), bar};
        };
        QImage image(view.viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view.viewport()->render(&image);
        // Pixels of a row lighter than the bar and dark ones, over the bar
        // (from where its text starts) and beside it.
        struct Seen {
            int lightOnBar = 0, darkOnBar = 0, lightBeside = 0, darkBeside = 0;
        };
        auto seen = [&](int row) {
            Seen n;
            const QRect cell = view.visualRect(model.index(row, 0));
            const QRect over = barOf(cell).adjusted(4, 1, -1, -1);
            const QRect beside(over.right() + 2, over.top(), cell.right() - over.right() - 6, over.height());
            for (int y = over.top(); y <= over.bottom(); ++y) {
                for (int x = over.left(); x <= over.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n.lightOnBar += c.lightness() > bar.lightness() + 10;
                    n.darkOnBar += c.lightness() < 60;
                }
                for (int x = beside.left(); x <= beside.right(); ++x) {
                    n.lightBeside += image.pixelColor(x, y).lightness() > 200;
                    n.darkBeside += image.pixelColor(x, y).lightness() < 60;
                }
            }
            return n;
        };
        const Seen held = seen(0), crossing = seen(1);
        EXPECT_EQ(held.lightOnBar, 0) << "white text on the bar";
        EXPECT_GT(held.darkOnBar, 20) << "dark text on the bar";
        if (k.ink == Qt::white) {
            EXPECT_EQ(crossing.lightOnBar + crossing.darkOnBar, 0) << "a text longer than the bar stands after it";
            EXPECT_GT(crossing.lightBeside, 20) << "the cell's white text beside the bar";
        } else {
            EXPECT_GT(crossing.darkOnBar, 20) << "one ink: the text starts over the bar";
            EXPECT_GT(crossing.darkBeside, 20) << "and goes on beside it";
        }
    }
}

// A cell's text, laid out once and drawn from that layout afterwards, stands
// and ends where drawing its elided text directly puts it, in its own font;
// the second paint (from the kept layout) the same as the first.
TEST(GridLook, ACellsTextStandsWhereDrawingItDirectlyPutsIt)
{
    const QString text = QStringLiteral("Harbour Engineering Pty Ltd (Port Melbourne)");
    for (const bool bold : {false, true}) {
        for (const int width : {50, 130, 420}) {
            QTableView view;
            QStandardItemModel model(1, 1);
            auto *item = new QStandardItem(text);
            QFont font = view.font();
            font.setBold(bold);
            if (bold)
                item->setFont(font);
            model.setItem(0, 0, item);
            view.setModel(&model);
            ApplyGridLook(&view);
            view.setColumnWidth(0, width);
            view.resize(width + 60, 60);
            const QRect cell = view.visualRect(model.index(0, 0));
            QImage painted[2];
            for (QImage &image : painted) {
                image = QImage(view.viewport()->size(), QImage::Format_RGB32);
                view.viewport()->render(&image);
            }
            // The same cell drawn directly, on the background the grid painted.
            QImage direct = painted[0].copy();
            const QColor back = direct.pixelColor(cell.left() + 1, cell.top() + 1);
            QColor ink;
            for (int y = cell.top(); y <= cell.bottom() && !ink.isValid(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    if (direct.pixelColor(x, y).lightness() < 60) {
                        ink = direct.pixelColor(x, y);
                        break;
                    }
            ASSERT_TRUE(ink.isValid()) << "no text painted, width " << width;
            {
                QPainter p(&direct);
                p.fillRect(cell, back);
                p.setFont(font);
                p.setPen(Qt::black);
                const QRect tr = cell.adjusted(4, 0, 0, 0);
                p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           QFontMetrics(font).elidedText(text, Qt::ElideRight, tr.width()));
            }
            // The ink's extent in the cell: left, right, top, bottom.
            auto extent = [&](const QImage &image) {
                int left = 9999, right = -1, top = 9999, bottom = -1;
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    for (int x = cell.left(); x <= cell.right(); ++x)
                        if (image.pixelColor(x, y).lightness() < 128) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                            top = std::min(top, y);
                            bottom = std::max(bottom, y);
                        }
                return std::array<int, 4>{left, right, top, bottom};
            };
            const auto want = extent(direct);
            for (int pass = 0; pass < 2; ++pass) {
                const auto got = extent(painted[pass]);
                for (size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(got[k], want[k], 1) << "bold " << bold << ", width " << width << ", pass " << pass
                                                    << ", edge " << k;
            }
            EXPECT_EQ(painted[0], painted[1]) << "bold " << bold << ", width " << width;
        }
    }
}

} // namespace

namespace {

// A column widens to its widest text (in the view's font made bold, and 10
// pixels of margin), at most to `most`, and never narrows; each text counts
// however often and wherever it comes.
TEST(GridLook, AColumnWidensToItsWidestTextUpToItsLimit)
{
    QTableView view;
    QFont bold = view.font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const QString wide = QStringLiteral("WWWWWWWW"), narrow = QStringLiteral("il"), mid = QStringLiteral("ACME");
    const QString huge(60, QLatin1Char('W'));
    struct Case {
        const char *name;
        QStringList texts;
        int startWidth;
        int most;
        int wants;  // the width after
    };
    const int fits = fm.horizontalAdvance(wide) + 10;
    const Case cases[] = {
        {"the widest text last, after many repeats",
         QStringList{mid, narrow, mid, narrow, mid, mid, QString(), mid, wide}, 20, 400, fits},
        {"the widest text first", QStringList{wide, mid, mid, narrow}, 20, 400, fits},
        {"a text past the limit stops at it", QStringList{mid, huge, wide}, 20, 160, 160},
        {"never narrower than it stands", QStringList{mid, narrow}, 300, 400, 300},
        {"at its limit already", QStringList{huge}, 160, 160, 160},
        {"no texts", QStringList{QString(), QString()}, 40, 400, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model(int(c.texts.size()), 2);
        for (int r = 0; r < c.texts.size(); ++r)
            model.setItem(r, 1, new QStandardItem(c.texts[r]));
        view.setModel(&model);
        view.setColumnWidth(1, c.startWidth);
        EXPECT_EQ(WidenToCells(&view, 1, c.most), c.wants != c.startWidth);
        EXPECT_EQ(view.columnWidth(1), c.wants);
        // The same texts handed over straight give the same width.
        view.setColumnWidth(1, c.startWidth);
        EXPECT_EQ(WidenToTexts(&view, 1, c.most, int(c.texts.size()), [&](int r) { return c.texts[r]; }),
                  c.wants != c.startWidth);
        EXPECT_EQ(view.columnWidth(1), c.wants);
        // And so do the texts measured where a window had them at hand.
        view.setColumnWidth(1, c.startWidth);
        TWidestText widest(view.font(), c.most);
        for (const QString &t : c.texts)
            widest.Add(t);
        EXPECT_EQ(MayWidenToTexts(&view, 1, c.most), c.startWidth < c.most);
        EXPECT_EQ(WidenToWidest(&view, 1, c.most, widest), c.wants != c.startWidth);
        EXPECT_EQ(view.columnWidth(1), c.wants);
        view.setModel(nullptr);
    }
}

} // namespace

namespace {

// A column widened to its heading shows the caption whole in the grids'
// heading (painted 4 pixels in with 2 to spare) at every text size: a
// caption's fraction of a pixel counts ("Updated" is 51.03 pixels long at 9
// points and was given 51, so it painted "Updat...").
TEST(GridLook, AColumnWidenedToItsHeadingShowsTheCaptionWhole)
{
    const QStringList captions{QStringLiteral("Updated"), QStringLiteral("Config"), QStringLiteral("Drno"),
                               QStringLiteral("Location"), QStringLiteral("Req. Time"),
                               QStringLiteral("Despatch Note"), QStringLiteral("This Week")};
    for (const int points : {8, 9, 10, 11, 12, 14}) {
        QTableView view;
        QFont font = view.font();
        font.setPointSize(points);
        view.setFont(font);
        QStandardItemModel model(1, int(captions.size()));
        model.setHorizontalHeaderLabels(captions);
        view.setModel(&model);
        ApplyGridLook(&view);
        for (int c = 0; c < captions.size(); ++c)
            view.setColumnWidth(c, 10);
        WidenToHeadings(&view);
        const QHeaderView *header = view.horizontalHeader();
        for (int c = 0; c < captions.size(); ++c) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 points").arg(captions[c]).arg(points).toStdString());
            EXPECT_EQ(header->fontMetrics().elidedText(captions[c], Qt::ElideRight, header->sectionSize(c) - 6).toStdString(),
                      captions[c].toStdString());
        }
    }
}

} // namespace

TEST(GridLook, AHeadingJustWideEnoughShowsItsCaptionWhole)
{
    // A column widened to its heading (HeadingWidth: the caption's advance
    // and the padding) leaves the caption its advance exactly: it is drawn
    // whole at every size, and cut only where the room is narrower.
    QTableView view;
    for (qreal size : {7.0, 8.0, 9.0, 10.0, 11.0, 13.0}) {
        QFont font = view.font();
        font.setPointSizeF(size);
        const QFontMetrics fm(font);
        for (const QString &caption : {QStringLiteral("Updated"), QStringLiteral("Drno"), QStringLiteral("Today"),
                                       QStringLiteral("This Week"), QStringLiteral("Suburb Name")}) {
            const int advance = fm.horizontalAdvance(caption);
            EXPECT_EQ(HeadingCaptionShown(fm, caption, advance), caption) << size << " pt " << caption.toStdString();
            EXPECT_NE(HeadingCaptionShown(fm, caption, advance - 3), caption) << size << " pt " << caption.toStdString();
        }
    }
}
