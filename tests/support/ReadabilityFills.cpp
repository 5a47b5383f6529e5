// Readings of the fills that are no text, for the readability check.
#include "ReadabilityFills.h"
#include "PaintedPixels.h"
#include "ReadabilityWidgets.h"

#include <QProgressBar>

#include <algorithm>
#include <set>
#include <vector>
#include <unordered_map>

namespace readability {

namespace {

QRgb At(const QImage &image, int x, int y) { return image.pixel(x, y) | 0xff000000u; }

} // namespace

TCellBar BarInCell(const QImage &image, const QRect &area)
{
    TCellBar bar;
    const QRect cell = area.intersected(image.rect());
    // A run of at least three pixels each side: a lone column at either edge
    // is a grid line or a glyph's soft edge.
    constexpr int Least = 3;
    if (cell.width() < 4 * Least || cell.height() < 3)
        return bar;
    // The ground a bar runs on: what the cell shows at its right edge, where
    // a bar that shows a share never reaches.
    const QRgb ground = MostPainted(image, QRect(cell.right() - Least + 1, cell.top(), Least, cell.height())).rgb();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        if (At(image, cell.left(), y) == ground)
            continue;
        // The rows filled from the left edge, its own edges and shades with
        // it: each of them that colour (or those) from the left and then the
        // ground alone to the right edge, else it is a fill under a line of
        // text (an hours bar under its times), read with the text.
        std::unordered_map<QRgb, int> fills;
        bool clean = true;
        int last = y;
        for (; last <= cell.bottom() && At(image, cell.left(), last) != ground; ++last) {
            int x = cell.left();
            while (x <= cell.right() && At(image, x, last) != ground)
                ++fills[At(image, x++, last)];
            const int run = x - cell.left();
            for (; x <= cell.right() && clean; ++x)
                clean = At(image, x, last) == ground;
            clean = clean && run >= Least && cell.width() - run >= Least;
        }
        if (clean && !fills.empty()) {
            const auto most = std::max_element(fills.begin(), fills.end(),
                                               [](const auto &a, const auto &b) { return a.second < b.second; });
            bar.fill = QColor::fromRgb(most->first);
            bar.ground = QColor::fromRgb(ground);
            bar.rows = last - y;
            return bar;
        }
        y = last;
    }
    return bar;
}

double TCellMark::Stands() const
{
    const double byFill = Contrast(fill, ground);
    return edge.isValid() ? std::max(byFill, Contrast(edge, ground)) : byFill;
}

QList<TCellMark> MarksInCell(const QImage &image, const QRect &area)
{
    QList<TCellMark> marks;
    const QRect cell = area.intersected(image.rect());
    if (cell.width() < MarkBlock + 2 || cell.height() < MarkBlock + 2)
        return marks;
    const QRgb ground = MostPainted(image, cell).rgb();
    // The colours that fill a block of their own, each with its pixels.
    const auto solid = [&](int x, int y, QRgb c) {
        for (int dy = 0; dy < MarkBlock; ++dy)
            for (int dx = 0; dx < MarkBlock; ++dx)
                if (At(image, x + dx, y + dy) != c)
                    return false;
        return true;
    };
    std::set<QRgb> fills;
    for (int y = cell.top(); y + MarkBlock - 1 <= cell.bottom(); ++y)
        for (int x = cell.left(); x + MarkBlock - 1 <= cell.right(); ++x)
            if (const QRgb c = At(image, x, y); c != ground && !fills.count(c) && solid(x, y, c))
                fills.insert(c);
    const QColor groundColour = QColor::fromRgb(ground);
    for (const QRgb fill : fills) {
        // A colour that reaches across the cell, side to side or top to
        // bottom, is a ground (the margin round a card the cell draws), no
        // mark standing on one.
        QRect spread;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (At(image, x, y) == fill)
                    spread |= QRect(x, y, 1, 1);
        if (spread.width() == cell.width() || spread.height() == cell.height())
            continue;
        TCellMark mark;
        mark.area = spread;
        mark.fill = QColor::fromRgb(fill);
        mark.ground = groundColour;
        // From each pixel of the fill's border outwards, a few pixels at
        // most, to the ground: the ink that stands out most on the way (the
        // outline, with its soft edges). A way that meets another colour's
        // block or the cell's end first is no way out.
        std::vector<std::pair<double, QRgb>> ways;
        constexpr int Steps = 4;
        const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (At(image, x, y) != fill)
                    continue;
                for (const auto &d : dirs) {
                    int px = x + d[0], py = y + d[1];
                    if (!cell.contains(px, py) || At(image, px, py) == fill)
                        continue;
                    double best = 1.0;
                    QRgb ink = 0;
                    bool out = false;
                    for (int k = 0; k < Steps && cell.contains(px, py); ++k, px += d[0], py += d[1]) {
                        const QRgb c = At(image, px, py);
                        if (c == ground) {
                            out = true;
                            break;
                        }
                        if (const double ratio = Contrast(QColor::fromRgb(c), groundColour); ratio > best) {
                            best = ratio;
                            ink = c;
                        }
                    }
                    if (out)
                        ways.emplace_back(best, ink);
                }
            }
        if (!ways.empty()) {
            // As most of the border shows it: the middle of the ways.
            std::nth_element(ways.begin(), ways.begin() + ptrdiff_t(ways.size() / 2), ways.end());
            const auto &[ratio, ink] = ways[ways.size() / 2];
            if (ratio > 1.0)
                mark.edge = QColor::fromRgb(ink);
        }
        marks << mark;
    }
    std::sort(marks.begin(), marks.end(), [](const TCellMark &a, const TCellMark &b) {
        return std::pair(a.area.left(), a.area.top()) < std::pair(b.area.left(), b.area.top());
    });
    return marks;
}

TProgressFill ProgressFillOf(QProgressBar *bar)
{
    TProgressFill fill;
    if (!bar || bar->orientation() != Qt::Horizontal || bar->invertedAppearance() || bar->maximum() <= bar->minimum())
        return fill;
    const double share = double(bar->value() - bar->minimum()) / double(bar->maximum() - bar->minimum());
    const QImage image = bar->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const int width = image.width(), height = image.height();
    const int edge = qRound(3 * ratio);   // the groove's frame and the chunk's rounding
    const int end = qRound(share * width);
    if (end - edge < edge + qRound(4 * ratio) || width - edge - (end + edge) < qRound(4 * ratio) || height < 3 * edge)
        return fill;
    const QRect middle(0, height / 4, width, std::max(1, height / 2));
    fill.chunk = MostPainted(image, QRect(edge, middle.top(), end - 2 * edge, middle.height()));
    fill.groove = MostPainted(image, QRect(end + edge, middle.top(), width - end - 2 * edge, middle.height()));
    return fill;
}

QColor InputGround(const QImage &grab, const QRect &inside)
{
    if (inside.width() < 6 || inside.height() < 6)
        return QColor();
    return MostPainted(grab, inside);
}

} // namespace readability
