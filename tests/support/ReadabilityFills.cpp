// Readings of the fills that are no text, for the readability check.
#include "ReadabilityFills.h"
#include "PaintedPixels.h"

#include <QProgressBar>

#include <algorithm>

namespace readability {

namespace {

QRgb At(const QImage &image, int x, int y) { return image.pixel(x, y) | 0xff000000u; }

// The row `y` of `cell` as a bar's row: the width of the run of one colour
// from the left edge, when the rest of the row is one other colour; 0 when
// the row is no such partition (a glyph crosses it, or one colour fills it).
int BarRun(const QImage &image, const QRect &cell, int y, QRgb &fill, QRgb &ground)
{
    fill = At(image, cell.left(), y);
    int x = cell.left();
    while (x <= cell.right() && At(image, x, y) == fill)
        ++x;
    const int run = x - cell.left();
    if (x > cell.right())
        return 0;
    ground = At(image, x, y);
    for (; x <= cell.right(); ++x)
        if (At(image, x, y) != ground)
            return 0;
    return run;
}

} // namespace

TCellBar BarInCell(const QImage &image, const QRect &area)
{
    TCellBar bar;
    const QRect cell = area.intersected(image.rect());
    if (cell.width() < 12 || cell.height() < 3)
        return bar;
    // A run of at least three pixels each side: a lone column at either edge
    // is a grid line or a glyph's soft edge.
    constexpr int Least = 3;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        QRgb fill = 0, ground = 0;
        const int run = BarRun(image, cell, y, fill, ground);
        if (run < Least || cell.width() - run < Least)
            continue;
        // The bar's rows: this one and the ones below it alike.
        int last = y;
        for (int k = y + 1; k <= cell.bottom(); ++k) {
            QRgb f = 0, g = 0;
            if (BarRun(image, cell, k, f, g) != run || f != fill || g != ground)
                break;
            last = k;
        }
        // Beyond them the fill goes on at the left edge: the ground of a
        // line of text (an hours bar under its times), read with the text.
        const bool goesOn = (y > cell.top() && At(image, cell.left(), y - 1) == fill)
            || (last < cell.bottom() && At(image, cell.left(), last + 1) == fill);
        if (!goesOn) {
            bar.fill = QColor::fromRgb(fill);
            bar.ground = QColor::fromRgb(ground);
            bar.rows = last - y + 1;
            return bar;
        }
        y = last;
    }
    return bar;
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
