#pragma once
// The stops grid of the manifest history and billing windows: the jobs of
// the selected manifest, one row each, with the contact and pick-up marks in
// the first column. Also the reading of their "listManifest" and
// "listManifestRange" replies.
#include "core/SharedRecords.h"
#include "model/TListJob.h"
#include "model/ManifestListReply.h"
#include "screens/manifest/ManifestJobsGrid.h"

#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

class QTableWidget;

// A listed manifest with its jobs as job rows.
struct THistoryManifest {
    tman man;
    QList<std::shared_ptr<TListJob>> jobs;
};
using THistoryManifests = QList<std::shared_ptr<THistoryManifest>>;

// A job row of a listed job's fields.
std::shared_ptr<TListJob> ListJobOfManifestJob(const tmanjob &mj);
// The manifests of a list reply's section, each with its jobs (kept as
// `tmanjob` in man.manJobs and as rows in jobs).
THistoryManifests ReadHistoryManifests(const pugi::xml_node &section, TManifestListRequest request);

class TManifestStopsModel : public TManifestJobsModel {
public:
    explicit TManifestStopsModel(bool rawDriver, QObject *parent = nullptr);
    void SetJobs(const QList<std::shared_ptr<TListJob>> &jobs);
    const TListJob *JobAt(int row) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The text of a cell (column 0 has marks, no text).
    QString CellText(const TListJob &job, int column) const;

protected:
    int JobCount() const override { return int(m_jobs.size()); }
    int ColumnCount() const override { return 16; }
    QString ColumnCaption(int section) const override;

private:
    QList<std::shared_ptr<TListJob>> m_jobs;
    bool m_rawDriver;
};

class TManifestStopsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Watches its grid: the heading takes the colours of the theme in force
    // when the theme colours the grid.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The grid: sky-blue header (the theme's heading colour in Dark Mode), whole-row selection, the given column widths.
QTableView *MakeManifestStopsGrid(QWidget *parent, TManifestStopsModel *model);

// The manifest list of the history and billing windows: emptied to one
// blank row, and one manifest's cells put in its row (selection signals
// held meanwhile).
void ClearManifestList(QTableWidget *list);
void PutManifestListRow(QTableWidget *list, int row, const QStringList &cells);
