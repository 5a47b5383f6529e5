#include "core/GridLook.h"
#include "core/HeadingCaption.h"
#include "core/ShapedText.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/CellInks.h"
#include "core/Themes.h"
#include "core/WidestText.h"
#include "platform/Colour.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QRegion>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

QColor GridSelectedColour() { return ColorToQColor(16749885); }

double LinearChannelOf(double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double LinearChannel(int v)
{
    // Every cell painted asks for its colours' contrast: the 256 values are
    // worked out once.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = LinearChannelOf(i / 255.0);
        return t;
    }();
    return table[size_t(std::clamp(v, 0, 255))];
}

namespace {

// A cell's text stands this far in from the cell's left edge, and from the
// end of a painted part it is kept clear of.
constexpr int TextInset = 4;

double Luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * LinearChannel(rgb.red()) + 0.7152 * LinearChannel(rgb.green())
        + 0.0722 * LinearChannel(rgb.blue());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor LegibleVariant(const QColor &back, const QColor &ink)
{
    // A state colour keeps its hue, but a thin glyph's anti-aliased pixels
    // read well under its ink's own contrast: a saturated red that stands out
    // by 3.5:1 as a colour reads under 3:1 as a "1".
    constexpr double Enough = 4.5;
    if (!back.isValid() || !ink.isValid() || Contrast(back, ink) >= Enough)
        return ink;
    // Darker on a light ground, lighter on a dark one, keeping the hue.
    const bool lightGround = Contrast(back, QColor(Qt::black)) >= Contrast(back, QColor(Qt::white));
    if (lightGround) {
        for (int step = 1; step <= 4; ++step) {
            const QColor c = ink.darker(100 + 50 * step);
            if (Contrast(back, c) >= Enough)
                return c;
        }
    } else {
        // Towards white a little at a time, the first shade that reads: a
        // red lightened in one step to (255, 128, 128) and then to white
        // lost its mark on a mid-grey panel.
        const QColor i = ink.toRgb();
        for (int step = 1; step < 20; ++step) {
            const double t = step / 20.0;
            const QColor c(int(std::lround(i.red() + (255 - i.red()) * t)),
                           int(std::lround(i.green() + (255 - i.green()) * t)),
                           int(std::lround(i.blue() + (255 - i.blue()) * t)));
            if (Contrast(back, c) >= Enough)
                return c;
        }
    }
    // No shade of it reads: black or white, whichever reads better, unless
    // the ink itself reads better still (white on a pure red reads at 4:1,
    // black at 5.3:1).
    const QColor plain = LegibleOn(back, QColor());
    return Contrast(back, plain) > Contrast(back, ink) ? plain : ink;
}

QColor LegibleThinVariant(const QColor &back, const QColor &ink)
{
    QColor c = LegibleVariant(back, ink);
    if (!back.isValid() || !c.isValid() || Contrast(back, QColor(Qt::black)) < Contrast(back, QColor(Qt::white)))
        return c;
    for (int step = 0; step < 6 && Contrast(back, c) < 7.0; ++step)
        c = c.darker(130);
    return c;
}

QColor LegibleOn(const QColor &back, const QColor &text)
{
    // A little over 3:1: anti-aliased glyphs read lighter than their colour.
    if (!back.isValid() || (text.isValid() && Contrast(back, text) >= 3.5))
        return text;
    const QColor black(Qt::black), white(Qt::white);
    return Contrast(back, black) >= Contrast(back, white) ? black : white;
}

void TGridLookDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &pal = option.widget ? option.widget->palette() : QApplication::palette();
    // A white or cream body takes the theme's list colour.
    QColor back = ThemeListColour(bodyColour, ThemeTagGrid);
    const QVariant bg = index.data(Qt::BackgroundRole);
    if (bg.canConvert<QColor>() && bg.value<QColor>().isValid())
        back = bg.value<QColor>();
    QColor text = pal.color(QPalette::WindowText);
    const QVariant fg = index.data(Qt::ForegroundRole);
    if (fg.canConvert<QColor>() && fg.value<QColor>().isValid())
        text = fg.value<QColor>();
    if (selected) {
        back = GridSelectedColour();
        if (!index.data(GridLookKeepInkRole).toBool())
            text = selectedTextColour.isValid() ? selectedTextColour : pal.color(QPalette::WindowText);
    }
    text = LegibleOn(back, text);
    p->save();
    QRect cell = option.rect;
    if (fillRowFromFirstColumn && index.column() == 0 && option.widget)
        p->fillRect(QRect(0, cell.top(), option.widget->width(), cell.height()), back);
    p->fillRect(cell, back);
    if (beforeText)
        beforeText(p, cell, index);
    const QString s = index.data(Qt::DisplayRole).toString();
    if (!s.isEmpty()) {
        QFont f = option.font;
        const QVariant fv = index.data(Qt::FontRole);
        if (fv.canConvert<QFont>())
            f = fv.value<QFont>();
        p->setFont(f);
        QRect tr = cell.adjusted(TextInset, 0, 0, 0);
        const TGridCellGround under = groundUnderText ? groundUnderText(cell, index) : TGridCellGround();
        const QRegion area = under.area.intersected(cell);
        auto draw = [&](const QColor &ink, const QRegion &clip) {
            p->save();
            if (!clip.isEmpty())
                p->setClipRegion(clip, Qt::IntersectClip);
            p->setPen(ink);
            DrawTextLine(p, tr, Qt::AlignLeft | Qt::AlignVCenter, s);
            p->restore();
        };
        const QColor over = area.isEmpty() || !under.colour.isValid() ? text : LegibleOn(under.colour, text);
        if (over == text) {
            // One ink reads on both grounds.
            draw(text, QRegion());
        } else {
            // Two inks would cut the glyphs at the painted part's end in two
            // colours, which reads as neither: the text stands wholly over
            // the part in the ink that reads there when it fits in it, else
            // wholly after the part's end in the cell's own ink.
            const QRect painted = area.boundingRect();
            if (tr.left() + QFontMetrics(f).horizontalAdvance(s) <= painted.right()) {
                draw(over, QRegion());
            } else {
                tr.setLeft(std::max(tr.left(), painted.right() + 1 + TextInset));
                draw(text, QRegion());
            }
        }
    }
    if (selected) {
        p->setPen(pal.color(QPalette::Dark));
        p->drawLine(cell.topLeft(), cell.topRight());
        p->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (index.column() == 0)
            p->drawLine(cell.topLeft(), cell.bottomLeft());
        if (index.column() == index.model()->columnCount(index.parent()) - 1)
            p->drawLine(cell.topRight(), cell.bottomRight());
    }
    p->restore();
}

TGridLookHeader::TGridLookHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    fixedColour = QColor(96, 110, 140);
    // Captions are drawn 4 pixels in, with 2 to spare at the right.
    setProperty(HeadingPaddingProperty, 6);
}

void TGridLookHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    p->save();
    p->fillRect(rect, fixedColour);
    p->setPen(Qt::white);
    p->drawLine(rect.topLeft(), rect.bottomLeft());
    p->drawLine(rect.topLeft(), rect.topRight());
    p->setPen(palette().color(QPalette::Dark));
    p->drawLine(rect.left(), rect.bottom() - 1, rect.right() - 1, rect.bottom() - 1);
    p->drawLine(rect.right() - 1, rect.top(), rect.right() - 1, rect.bottom() - 1);
    const QString s = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    p->setPen(Qt::white);
    const QRect tr = rect.adjusted(4, 2, -2, 0);
    p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, HeadingCaptionShown(fontMetrics(), s, tr.width()));
    p->restore();
}

QString HeadingCaptionShown(const QFontMetrics &fm, const QString &caption, int width)
{
    // The eliding measures in fractions and may cut a caption whose whole
    // advance, as HeadingWidth measures it, just fits.
    return fm.horizontalAdvance(caption) <= width ? caption : fm.elidedText(caption, Qt::ElideRight, width);
}

TGridLookDelegate *ApplyGridLook(QTableView *view)
{
    auto *header = new TGridLookHeader(view);
    view->setHorizontalHeader(header);
    header->setFixedHeight(18);
    header->setStretchLastSection(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(18);
    view->verticalHeader()->setMinimumSectionSize(5);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setWordWrap(false);
    auto *delegate = new TGridLookDelegate(view);
    view->setItemDelegate(delegate);
    return delegate;
}

int HeadingWidth(const QHeaderView *header, int logical)
{
    const QAbstractItemModel *model = header->model();
    if (!model)
        return 0;
    const Qt::Orientation o = header->orientation();
    const QString text = model->headerData(logical, o, Qt::DisplayRole).toString();
    QFont font = header->font();
    const QVariant f = model->headerData(logical, o, Qt::FontRole);
    if (f.canConvert<QFont>())
        font = qvariant_cast<QFont>(f).resolve(font);
    QStyleOptionHeader opt;
    opt.initFrom(header);
    QStyle *style = header->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, &opt, header);
    const QVariant padding = header->property(HeadingPaddingProperty);
    // The caption's own advance rounded up: rounded to the nearest pixel, a
    // caption 51.03 pixels long is given 51 and painted "Updat...".
    int width = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)))
                + (padding.isValid() ? padding.toInt() : 2 * margin);
    const QVariant icon = model->headerData(logical, o, Qt::DecorationRole);
    if (icon.canConvert<QIcon>() && !qvariant_cast<QIcon>(icon).isNull())
        width += style->pixelMetric(QStyle::PM_SmallIconSize, &opt, header) + margin;
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
        width += style->pixelMetric(QStyle::PM_HeaderMarkSize, &opt, header) + margin;
    return width;
}

void WidenToHeadings(QTableView *view)
{
    QHeaderView *header = view->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c) && !header->model()->headerData(c, Qt::Horizontal).toString().trimmed().isEmpty())
            view->setColumnWidth(c, std::max(view->columnWidth(c), HeadingWidth(header, c)));
}

namespace {
// Property of a view: the columns sized by hand, as a list of numbers.
constexpr const char *SizedByHandProperty = "columnsSizedByHand";
// Property of a view: true while WidenToCells sets a width.
constexpr const char *WideningProperty = "widenToCellsBusy";
} // namespace

namespace {

// Widens a heading's section to `wants` pixels, never narrowing it; true when
// it widened it.
bool WidenSection(QAbstractItemView *view, QHeaderView *header, int column, int wants)
{
    if (wants <= header->sectionSize(column))
        return false;
    view->setProperty(WideningProperty, true);
    header->resizeSection(column, wants);
    view->setProperty(WideningProperty, false);
    return true;
}

// Whether the section may widen at all (a column at its widest already has
// nothing to gain).
bool SectionMayWiden(QAbstractItemView *view, QHeaderView *header, int column, int most)
{
    QAbstractItemModel *model = view->model();
    return model && column >= 0 && column < model->columnCount() && !header->isSectionHidden(column)
        && header->sectionSize(column) < most;
}

// The widening of WidenToCells on the view's heading, for tables and trees
// alike (both size a column as its heading's section), over `rows` texts:
// textOf(r) the text of model row r, fontOf(r) (when given) the font of its
// own a cell may have (a larger text size), measured in it.
bool WidenSectionToTexts(QAbstractItemView *view, QHeaderView *header, int column, int most, int rows,
                         const std::function<QString(int row)> &textOf,
                         const std::function<QVariant(int row)> &fontOf)
{
    if (!SectionMayWiden(view, header, column, most))
        return false;
    // A column's texts repeat (a client on many jobs): each distinct text is
    // measured once; the walk stops once a text fills the widest allowed.
    TWidestText widest(view->font(), most);
    for (int r = 0; r < rows && !widest.Full(); ++r) {
        const QString text = textOf(r);
        if (text.isEmpty())
            continue;
        const QVariant own = fontOf ? fontOf(r) : QVariant();
        if (own.isValid()) {
            QFont f = own.value<QFont>();
            f.setBold(true);
            widest.AddWidth(QFontMetrics(f).horizontalAdvance(text));
            continue;
        }
        widest.Add(text);
    }
    return WidenSection(view, header, column, widest.Wanted());
}

// The same over the model's own cells.
bool WidenSectionToCells(QAbstractItemView *view, QHeaderView *header, int column, int most)
{
    QAbstractItemModel *model = view->model();
    if (!model || column < 0 || column >= model->columnCount())
        return false;
    return WidenSectionToTexts(
        view, header, column, most, model->rowCount(),
        [model, column](int r) { return model->index(r, column).data(Qt::DisplayRole).toString(); },
        [model, column](int r) { return model->index(r, column).data(Qt::FontRole); });
}

void WatchSectionSizing(QAbstractItemView *view, QHeaderView *header)
{
    QObject::connect(header, &QHeaderView::sectionResized, view, [view](int logical, int, int) {
        // Only the mouse on the heading: not the window's own widths.
        if (view->property(WideningProperty).toBool()
            || !(QApplication::mouseButtons() & Qt::LeftButton))
            return;
        QVariantList sized = view->property(SizedByHandProperty).toList();
        if (!sized.contains(logical))
            sized << logical;
        view->setProperty(SizedByHandProperty, sized);
    });
}

} // namespace

bool WidenToCells(QTableView *view, int column, int most)
{
    return WidenSectionToCells(view, view->horizontalHeader(), column, most);
}

bool WidenToCells(QTreeView *view, int column, int most)
{
    return WidenSectionToCells(view, view->header(), column, most);
}

bool WidenToTexts(QTableView *view, int column, int most, int rows, const std::function<QString(int row)> &textOf)
{
    return WidenSectionToTexts(view, view->horizontalHeader(), column, most, rows, textOf, nullptr);
}

bool MayWidenToTexts(QTableView *view, int column, int most)
{
    return SectionMayWiden(view, view->horizontalHeader(), column, most);
}

bool WidenToWidest(QTableView *view, int column, int most, const TWidestText &widest)
{
    if (!SectionMayWiden(view, view->horizontalHeader(), column, most))
        return false;
    return WidenSection(view, view->horizontalHeader(), column, std::min(most, widest.Wanted()));
}

void WatchColumnSizing(QTableView *view)
{
    WatchSectionSizing(view, view->horizontalHeader());
}

void WatchColumnSizing(QTreeView *view)
{
    WatchSectionSizing(view, view->header());
}

bool ColumnSizedByHand(const QAbstractItemView *view, int column)
{
    return view->property(SizedByHandProperty).toList().contains(column);
}
