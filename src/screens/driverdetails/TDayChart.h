#pragma once
// The driver hours page's day chart: a sorted list of job, stop and
// worked-period rows, each drawn as a time bar over the hour columns "6:00"
// to "19:00" that follows the columns' current widths.
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <memory>

class TListJob;

// A chart row; it owns its job copy. Rows without data sort first, then by
// pick-up time, then by completion time.
class TDayChartItem : public QTreeWidgetItem
{
public:
    TDayChartItem(QTreeWidget *view, const QStringList &texts, std::unique_ptr<TListJob> job);
    ~TDayChartItem() override;
    TListJob *Job() const { return job.get(); }
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    std::unique_ptr<TListJob> job;
};

class TDayChart : public QTreeWidget
{
    Q_OBJECT
public:
    enum { FirstHourColumn = 5, HourColumns = 14 };
    explicit TDayChart(QWidget *parent);
    // The column widths now, left to right.
    std::vector<int> ColumnWidths() const;
    static TListJob *JobOf(QTreeWidgetItem *item);
    // The row's caption says which kind of row it is.
    static bool IsStopRow(const QTreeWidgetItem *item);
    static bool IsHoursRow(const QTreeWidgetItem *item);
    // Whether a bar from x `start` to `end` has room for its finish time
    // `to`, right-aligned at its end, beside its start time `from` written at
    // its start; a bar without room shows its start time alone.
    static bool FinishTimeFits(const QFontMetrics &fm, int start, int end, const QString &from, const QString &to);
};

// Paints a row's bar across the hour cells, each cell its own part of it.
class TDayChartDelegate : public QStyledItemDelegate
{
public:
    explicit TDayChartDelegate(TDayChart *chart);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TDayChart *chart;
};
