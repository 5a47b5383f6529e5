#pragma once
// The driver hours page's day chart: a sorted list of job, stop and
// worked-period rows, each drawn as a time bar over the hour columns "6:00"
// to "19:00" that follows the columns' current widths. The columns reach
// back to the hour of the day's earliest time and on to that of its latest,
// so that a job run before 06:00 stands at its time, not piled at 6:00.
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "screens/driverdetails/DriverHistoryRules.h"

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
    // HourColumns: the hour columns by design, "6:00" to "19:00".
    enum { FirstHourColumn = 5, HourColumns = 14 };
    explicit TDayChart(QWidget *parent);
    ~TDayChart() override;
    // The day the chart shows: a row's time on another day stands at the
    // chart's edge (a period that ends after midnight runs to its end).
    void SetDay(TDateTime day);
    // The hours of the hour columns now.
    THourRange Hours() const { return hours; }
    // A row's bar as drawn, on the columns' current widths.
    TBar BarOfRow(const TListJob &job) const;
    // A row that came: the hour columns take in its times.
    void TakeIn(const TListJob &job);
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

private:
    // The hour columns for `range`, each hour keeping the width it had.
    void ShowHours(THourRange range);
    // The hours every row's times ask for.
    void FitHours();

    TDateTime day = 0;
    THourRange hours;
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
