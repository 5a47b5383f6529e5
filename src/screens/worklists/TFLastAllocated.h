#pragma once
// "Last Allocated Jobs": the jobs allocated today within the last so many
// minutes (60 at start), the latest allocation first, from the active and the
// completed job lists. A snapshot: built one second after the window opens
// and two seconds after the last change of the minutes (waiting while the
// job list handler applies a push), not on later list changes. A click shows
// the job on the main window and selects its driver and the job.
//
// The window keeps job keys (book, bday) and finds each row again in the
// handler's lists whenever it paints or acts; a job gone meanwhile paints an
// empty row and a click on it does nothing. Not modal; at most one.
#include "core/DateHelpers.h"
#include "model/TJobKey.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QSpinBox;
class QTableView;
class QTimer;
class TJobListHandler;
class TListJob;


// The keys listed for a look-back of `minutes` at local time `now`: rows of
// the active list, then of the completed list, allocated on now's date at or
// after now minus min(minutes div 60, 23) h and minutes mod 60 min; later
// allocation first, then later booking time.
std::vector<TJobKey> LastAllocatedKeys(const TJobListHandler &handler, int minutes, TDateTime now);

// Cell text of column 0..9 for a job (the Driver column looks the driver up).
QString LastAllocatedCellText(const TListJob &job, int column);

class TLastAllocatedModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetKeys(std::vector<TJobKey> keys);
    const std::vector<TJobKey> &Keys() const { return m_keys; }
    // The job of a view row, found again now; null for the empty row or a
    // job that is gone.
    TListJob *JobAt(int row) const;

private:
    std::vector<TJobKey> m_keys;
};

class TFLastAllocated : public QWidget
{
    Q_OBJECT
public:
    explicit TFLastAllocated(QWidget *parent = nullptr);
    ~TFLastAllocated() override;

    static TFLastAllocated *Instance();

    void Timer1Timer();
    void SpinEdit1Change();
    void RefreshLastAllocated();
    void JobListClick(int row);

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QSpinBox *SpinEdit1 = nullptr;
    QLabel *Label2 = nullptr;
    QTableView *JobList = nullptr;
    QTimer *Timer1 = nullptr;
    TLastAllocatedModel *jl = nullptr;
    // Number of rebuilds so far (tests).
    int refreshCount = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The list's style sheet: its cream rows and black text, or in Dark Mode
    // the theme's list colours; the heading keeps its blue.
    static QString ListStyleSheet();
};

// Creates the window when there is none and shows it (brought to the front).
void ShowLastAllocated();
// Registers ShowLastAllocated with the screen entry routines.
void RegisterLastAllocatedScreen();
