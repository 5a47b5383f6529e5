#include "screens/driverdetails/TDayChart.h"

#include "core/DateHelpers.h"
#include "core/GridLook.h"
#include "model/TListJob.h"
#include "screens/driverdetails/DriverHistoryRules.h"

#include <QHeaderView>
#include <QPainter>

TDayChartItem::TDayChartItem(QTreeWidget *view, const QStringList &texts, std::unique_ptr<TListJob> j)
    : QTreeWidgetItem(view, texts), job(std::move(j))
{
}

TDayChartItem::~TDayChartItem() = default;

bool TDayChartItem::operator<(const QTreeWidgetItem &other) const
{
    const TListJob *a = job.get();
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
    QStringList columns{QStringLiteral("Client"), QStringLiteral("From"), QStringLiteral("To"),
                        QStringLiteral("Rate"), QStringLiteral("Speed")};
    for (int h = 6; h <= 19; ++h)
        columns << QStringLiteral("%1:00").arg(h);
    setHeaderLabels(columns);
    const int widths[FirstHourColumn] = {60, 90, 90, 40, 45};
    for (int c = 0; c < FirstHourColumn; ++c)
        setColumnWidth(c, widths[c]);
    for (int c = FirstHourColumn; c < FirstHourColumn + HourColumns; ++c)
        setColumnWidth(c, 40);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new TDayChartDelegate(this));
    // The rows keep their order by data at all times.
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    header()->setSortIndicatorShown(false);
    header()->setSectionsClickable(false);
    connect(header(), &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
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
    return item && item->text(0).compare(QLatin1String(" Stop"), Qt::CaseInsensitive) == 0;
}

bool TDayChart::IsHoursRow(const QTreeWidgetItem *item)
{
    return item && item->text(0) == QLatin1String(" Dr Hrs");
}

bool TDayChart::FinishTimeFits(const QFontMetrics &fm, int start, int end, const QString &from, const QString &to)
{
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
    const std::vector<int> widths = chart->ColumnWidths();
    const TBar bar = BarOf(widths, TDayChart::FirstHourColumn, j->time_p, j->time, j->time_c, j->time_pod);
    // The row's left edge in the viewport: this cell's left less the columns before it.
    const int left = option.rect.left() - chart->header()->sectionPosition(index.column()) +
                     chart->header()->sectionPosition(0);
    const int top = option.rect.top();
    painter->save();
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
