/*
 * Shows a driver's day as a sorted list whose rows carry time bars over hour columns. A new row
 * widens the hour range through TakeIn, while removed rows, a model reset or a new day work the
 * range out afresh through FitHours. Both pass a changed range to ShowHours, which rebuilds the
 * columns. The delegate asks the chart for the bar while painting, so the bars follow the present
 * column widths.
 */
#include "screens/driverdetails/TDayChart.h"

#include "core/DateHelpers.h"
#include "core/GridLook.h"
#include "model/TListJob.h"
#include "screens/driverdetails/DriverHistoryRules.h"

#include <QHeaderView>
#include <QPainter>

#include <cmath>
#include <map>

// The base constructor puts the row in the view before job is set, so a handler on row insertion
// would find no job yet. The chart therefore takes in the times here, once the row has them; a
// view of another class is passed over.
TDayChartItem::TDayChartItem(QTreeWidget *view, const QStringList &texts, std::unique_ptr<TListJob> j)
    : QTreeWidgetItem(view, texts), job(std::move(j))
{
    if (auto *chart = qobject_cast<TDayChart *>(view); chart && job)
        chart->TakeIn(*job);
}

TDayChartItem::~TDayChartItem() = default;

bool TDayChartItem::operator<(const QTreeWidgetItem &other) const
{
    const TListJob *a = job.get();
    // The cast is unchecked, so the rows compared must be TDayChartItem objects. Two rows without
    // a job give false in both directions, which makes them equal, as sorting requires.
    const TListJob *b = static_cast<const TDayChartItem &>(other).job.get();
    if (!a || !b)
        return !a && b;
    if (a->time_p != b->time_p)
        return a->time_p < b->time_p;
    return a->time_c < b->time_c;
}

TDayChart::TDayChart(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ListView1"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setColumnCount(FirstHourColumn);
    ShowHours(hours);
    const int widths[FirstHourColumn] = {60, 90, 90, 40, 45};
    for (int c = 0; c < FirstHourColumn; ++c)
        setColumnWidth(c, widths[c]);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new TDayChartDelegate(this));
    // The rows keep their order by data at all times.
    setSortingEnabled(true);
    // The column number has no effect: operator< compares job times whichever column is asked for.
    // Header clicks are turned off below, so the order stays ascending.
    sortByColumn(0, Qt::AscendingOrder);
    header()->setSortIndicatorShown(false);
    header()->setSectionsClickable(false);
    // A bar spans several columns, so resizing one shifts what the others must draw; the whole
    // viewport is repainted.
    connect(header(), &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
    // Rows that go may leave the hours wider than the rest ask for.
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { FitHours(); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { FitHours(); });
}

TDayChart::~TDayChart()
{
    // The list empties its rows as it goes: no hours are fitted then.
    disconnect(model(), nullptr, this, nullptr);
}

void TDayChart::SetDay(TDateTime d)
{
    // Keeps the whole day only: 45000.75 becomes 45000. Zero or less is stored as 0.
    day = d > 0 ? std::floor(d) : 0;
    FitHours();
}

void TDayChart::ShowHours(THourRange range)
{
    // Widths are remembered by hour, since an hour's column moves with the range: hour 6 is column
    // 5 when the range starts at 6, but column 7 when it starts at 4. Hours new to the range get
    // 40 pixels.
    std::map<int, int> widthOf;
    for (int h = hours.first; h <= hours.last; ++h)
        if (const int c = FirstHourColumn + h - hours.first; c < columnCount())
            widthOf[h] = columnWidth(c);
    hours = range;
    QStringList columns{QStringLiteral("Client"), QStringLiteral("From"), QStringLiteral("To"),
                        QStringLiteral("Rate"), QStringLiteral("Speed")};
    for (int h = range.first; h <= range.last; ++h)
        columns << QStringLiteral("%1:00").arg(h);
    setColumnCount(int(columns.size()));
    setHeaderLabels(columns);
    for (int h = range.first; h <= range.last; ++h) {
        const auto kept = widthOf.find(h);
        setColumnWidth(FirstHourColumn + h - range.first, kept != widthOf.end() ? kept->second : 40);
    }
}

void TDayChart::TakeIn(const TListJob &j)
{
    THourRange range = hours;
    // An unset time_p or time_c falls back to time or time_pod, as in the painted labels. The
    // search starts from the current hours, whereas FitHours starts from a default THourRange and
    // so can narrow the columns again.
    for (const TDateTime t : {j.time_p > 0 ? j.time_p : j.time, j.time_c > 0 ? j.time_c : j.time_pod})
        range = HoursTakingIn(range, t, day);
    if (range.first != hours.first || range.last != hours.last)
        ShowHours(range);
}

void TDayChart::FitHours()
{
    THourRange range;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (const TListJob *j = JobOf(topLevelItem(i)))
            for (const TDateTime t : {j->time_p > 0 ? j->time_p : j->time, j->time_c > 0 ? j->time_c : j->time_pod})
                range = HoursTakingIn(range, t, day);
    if (range.first != hours.first || range.last != hours.last)
        ShowHours(range);
}

TBar TDayChart::BarOfRow(const TListJob &j) const
{
    return BarOf(ColumnWidths(), FirstHourColumn, j.time_p, j.time, j.time_c, j.time_pod, hours.first, day);
}

std::vector<int> TDayChart::ColumnWidths() const
{
    std::vector<int> w;
    for (int c = 0; c < columnCount(); ++c)
        w.push_back(header()->sectionSize(c));
    return w;
}

TListJob *TDayChart::JobOf(QTreeWidgetItem *item)
{
    auto *i = dynamic_cast<TDayChartItem *>(item);
    return i ? i->Job() : nullptr;
}

bool TDayChart::IsStopRow(const QTreeWidgetItem *item)
{
    // The leading blank is part of the caption, so a client named "Stop" does not match.
    return item && item->text(0).compare(QLatin1String(" Stop"), Qt::CaseInsensitive) == 0;
}

bool TDayChart::IsHoursRow(const QTreeWidgetItem *item)
{
    return item && item->text(0) == QLatin1String(" Dr Hrs");
}

bool TDayChart::FinishTimeFits(const QFontMetrics &fm, int start, int end, const QString &from, const QString &to)
{
    // With times 20 pixels wide and a blank of 4, a bar from 10 to 80 fits: 80 - 2 - 20 = 58 is at
    // least 10 + 2 + 20 + 4 = 36. A bar from 10 to 50 gives 28 and does not.
    return end - 2 - fm.horizontalAdvance(to) >= start + 2 + fm.horizontalAdvance(from) + fm.horizontalAdvance(QLatin1Char(' '));
}

TDayChartDelegate::TDayChartDelegate(TDayChart *c) : QStyledItemDelegate(c), chart(c) {}

void TDayChartDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() < TDayChart::FirstHourColumn)
        return;
    QTreeWidgetItem *item = chart->topLevelItem(index.row());
    const TListJob *j = TDayChart::JobOf(item);
    if (!j)
        return;
    const TBar bar = chart->BarOfRow(*j);
    // The row's left edge in the viewport: this cell's left less the columns before it.
    const int left = option.rect.left() - chart->header()->sectionPosition(index.column()) +
                     chart->header()->sectionPosition(0);
    const int top = option.rect.top();
    painter->save();
    // Each hour cell draws the entire bar in row coordinates, and the clip keeps the part inside
    // this cell; without it the cells would paint over each other.
    painter->setClipRect(option.rect);
    // The bars in the list's text colour (black in Classic), a stop's in red,
    // a lighter red where red does not read on the list's ground.
    const QColor ground = option.palette.color(QPalette::Base);
    const QColor red(Qt::red);
    const QColor stop = LegibleOn(ground, red) == red ? red : LegibleVariant(ground, red);
    QPen pen(TDayChart::IsStopRow(item) ? stop : option.palette.color(QPalette::Text));
    pen.setStyle(TDayChart::IsHoursRow(item) ? Qt::DashDotLine : Qt::SolidLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(QPoint(left + bar.start, top + 2), QPoint(left + bar.end, top + 4)));
    painter->drawRect(QRect(left + bar.start - 1, top, 2, 6));
    painter->drawRect(QRect(left + bar.end - 1, top, 2, 6));
    QFont f = painter->font();
    f.setPointSize(5);
    painter->setFont(f);
    const QString from = FormatDateTime(QStringLiteral("HH:NN"), j->time_p > 0 ? j->time_p : j->time);
    const QString to = FormatDateTime(QStringLiteral("HH:NN"), j->time_c > 0 ? j->time_c : j->time_pod);
    const QFontMetrics fm(f);
    const int base = top + 4 + fm.ascent();
    painter->drawText(left + bar.start + 2, base, from);
    // A bar too short for both times shows its start alone: written over
    // each other they read as neither.
    if (TDayChart::FinishTimeFits(fm, bar.start, bar.end, from, to))
        painter->drawText(left + bar.end - 2 - fm.horizontalAdvance(to), base, to);
    painter->restore();
}
