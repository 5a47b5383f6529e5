#pragma once
// The rows of one of the late jobs window's three grids, read from the
// window's engine under its lock, and the grid's selected job.
//
// The selection is kept by the job's key, not by its grid row: a scan, a
// re-sort or a pushed removal changes the rows under the grid, and the
// selection then follows its job to the job's new row, or goes (nothing
// selected) when the job has left the list. The actions read the selected
// job by that key, so a press never acts on a job the despatcher did not
// choose.
#include "model/TJobKey.h"
#include "screens/latejobs/LateJobsEngine.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTableView;
class TFLateJobs;

class TLateListModel : public QAbstractTableModel
{
public:
    TLateListModel(TFLateJobs *window, TLateList list);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows and columns as the engine and the window now have them; the
    // selection follows its job (above). False when the grid would show the
    // rows in view as it shows them now (the same rows, columns, texts,
    // colours and fonts): the grid is then not told of a change, and need
    // not be painted.
    bool Update();
    // The grid this model feeds (after its model is set): the job under its
    // current row is noted each time the despatcher, or a caller, moves it.
    void Watch(QTableView *grid);
    // The selected job's row in the list now, or null (holding the lock).
    TListJob *SelectedJob() const;
    TJobKey SelectedKey() const { return m_selected; }
    // Told after the despatcher (or a caller) moved the current row, not
    // when the rows moved under it.
    std::function<void()> onPicked;

private:
    void NoteCurrent();
    void Follow();
    // The heading of a column as the window's columns now are.
    QString Caption(int section) const;
    // The server's time the rows are shown against: read once at each
    // update (reading the clock for every cell of every paint cost a grid's
    // paint a sixth of its time), the clock itself before the first.
    TDateTime Now() const;
    // A digest of what the grid shows of the rows in view; 0 when it is not
    // shown.
    size_t ShownDigest() const;

    TFLateJobs *m_window;
    TLateList m_list;
    int m_rows = 0;
    int m_columns = 0;
    QStringList m_captions;  // the headings the grid was last told of
    TDateTime m_now = 0;
    size_t m_shown = 0;  // ShownDigest when the grid was last told of a change
    QPointer<QTableView> m_grid;
    TJobKey m_selected;
    bool m_following = false;  // Update moves the current row itself
};
