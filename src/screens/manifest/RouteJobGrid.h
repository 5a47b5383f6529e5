#pragma once
// The job grid of the route optimisation window: ten columns over the
// window's own copies of the jobs, painted by the work lists' colour rules
// (late, priority, dangerous, badly geocoded jobs stand out before the batch
// is sent). "f" on a row opens the geocode fix of that job.
#include "model/TListJob.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <memory>

using TRouteJobs = QList<std::shared_ptr<TListJob>>;

constexpr int RouteJobColumns = 10;
QString RouteJobCaption(int column);
// The text of a cell ("JobGetText"); the grid passes expanded = false.
QString JobGetText(int column, const TListJob &job, bool expanded, TDateTime now);
// Late for delivery: `now` past the job time plus timesup + delay minutes
// (a negative allowance counts as 0).
bool GetLateDelivery(const TListJob &job, TDateTime now);

// How a job cell is painted: the fill (background, the selected colour or an
// override), the font colour and style. `failedGeocode`: the yellow on red
// of a stop whose geocoding failed, kept as it is.
struct TRouteJobStyle {
    QColor background;   // the cell's background before the selection
    QColor brush;        // what the cell is filled with
    QColor font;
    bool bold = false;
    bool italic = false;
    bool failedGeocode = false;
};
TRouteJobStyle RouteJobCellStyle(const TListJob &job, int column, bool selected, TDateTime now);

class TRouteJobsModel : public QAbstractTableModel {
public:
    TRouteJobsModel(const TRouteJobs &jobs, QObject *parent) : QAbstractTableModel(parent), m_jobs(jobs) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    TListJob *JobAt(int row) const;
    void Reset();

private:
    const TRouteJobs &m_jobs;
};

class TRouteJobsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
