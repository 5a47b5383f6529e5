#pragma once
// "Job Asset Search": the current jobs that carry one truck, trailer or item
// of equipment on one day (or on any day), in a grid of 13 columns sorted
// ascending by a click on a heading. A click on a job shows it in the main
// window and selects its driver and the job. Not modal, on top, at most one:
// a second ShowJobAssetSearch lists another asset in the same window.
//
// The list is a snapshot: each listed job keeps its key, the texts it showed
// and its sort values; a click finds the job again by key and does nothing
// when it has gone.
#include "core/DateHelpers.h"
#include "model/TJobKey.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

class QTableView;
class TAsset;
class TJobListHandler;
class TListJob;

constexpr int JobAssetColumns = 13;

// One listed job: its key, shown texts and sort values.
struct TJobAssetEntry {
    TJobKey key;
    std::array<QString, JobAssetColumns> texts;
    int book = 0, bday = 0, drno = 0;
    TDateTime time = 0, time_b = 0, time_a = 0, time_p = 0, time_c = 0;
    QString userno, client, cref1, cref2, fromsub, tosub;
};

// The jobs of the active list (in its order) that carry an asset with the
// asset's id, on the day of `selectedDate` (0: any day); each job once.
std::vector<TJobAssetEntry> SelectAssetJobs(const TJobListHandler &handler, const TAsset &asset,
                                            TDateTime selectedDate);
// The entry of a job: key, the 13 column texts and the sort values.
TJobAssetEntry JobAssetEntry(const TListJob &job);
// Sorts ascending by a column's order (texts ignoring case).
void SortAssetJobs(std::vector<TJobAssetEntry> &entries, int column);

class TJobAssetModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void SetEntries(std::vector<TJobAssetEntry> entries);
    void Sort(int column);
    const std::vector<TJobAssetEntry> &Entries() const { return m_entries; }

private:
    std::vector<TJobAssetEntry> m_entries;
};

class TFJobAssetSearch : public QWidget {
    Q_OBJECT
public:
    explicit TFJobAssetSearch(QWidget *parent = nullptr);
    ~TFJobAssetSearch() override;
    static TFJobAssetSearch *Instance();

    // Lists the jobs of `asset` and `selectedDate`.
    void SelectJobs();
    // A click on a view row: the job shown, its driver and the job selected.
    void JobListClick(int row);
    // A release on heading column `column`: sorted by it.
    void HeadingClick(int column);

    TAsset *asset = nullptr;
    TDateTime selectedDate = 0;
    QTableView *JobList = nullptr;
    TJobAssetModel *jl = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

// Creates the window when there is none (else brings it to the front), then
// lists the asset's jobs of the day.
void ShowJobAssetSearch(TAsset *asset, TDateTime date);
// Registers ShowJobAssetSearch with the screen entry routines.
void RegisterJobAssetSearch();
