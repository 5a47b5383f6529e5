#pragma once
// The project dialogs: "Project Info" (TFProjectInfo), the jobs of a job's
// project with their invoice description, from which jobs are booked into
// the project or added by number; and "New Project" (TFCreateNewProject),
// which makes a job the primary job of a new project and stores the
// project's name, target completion date and description on it.
#include "screens/projects/ProjectRequests.h"

#include <QDialog>

#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
class TListJob;

// The job action strip beside a project job grid: modify, times, query,
// note and despatch note, each on the selected row's job as the active job
// list holds it at the moment of use.
class TProjectActions : public QObject
{
    Q_OBJECT
public:
    TProjectActions(QWidget *strip, QTableWidget *grid, const std::vector<TRef> *jobs);
    // A project window's job grid ("joblist") with the strip ("modButtons")
    // on its left, taking the room left in the window's layout: read only,
    // one row selected at a time, 15 columns or 11 without the times.
    static TProjectActions *AddJobGrid(QWidget *window, QVBoxLayout *layout, const std::vector<TRef> *jobs,
                                       bool noTimes, QTableWidget *&grid);
    QToolButton *jobModBtn = nullptr;
    QToolButton *jobTimesBtn = nullptr;
    QToolButton *queryBtn = nullptr;
    QToolButton *JobNoteBtn = nullptr;
    QToolButton *DespatchNoteBtn = nullptr;

    // The selected row's entry, or null.
    const TRef *SelectedRef() const;
    // Its job in the active job list, or null.
    TListJob *SelectedJob() const;
    void ShowSelected() const;

private:
    QTableWidget *m_grid;
    const std::vector<TRef> *m_jobs;
};

class TFProjectInfo : public QDialog
{
    Q_OBJECT
public:
    TFProjectInfo(int book, TDateTime bday, QWidget *parent = nullptr);

    int currentBook = 0;
    TDateTime currentBDay = 0;
    int projectID = 0;
    std::vector<TRef> jobs;

    QPushButton *Button1 = nullptr;  // "Add New Job"
    QPushButton *Button2 = nullptr;  // "Add Existing Job"
    QLineEdit *Edit1 = nullptr;
    QPlainTextEdit *InvoiceDescription = nullptr;
    QPushButton *btnApply = nullptr;
    QTableWidget *joblist = nullptr;
    TProjectActions *actions = nullptr;

    void LoadJobs();
    void AddNewJobClick();
    void AddExistingJobClick();
    void ApplyClick();

private:
    bool m_loading = false;
};

class TFCreateNewProject : public QDialog
{
    Q_OBJECT
public:
    TFCreateNewProject(TListJob *job, QWidget *parent = nullptr);

    int book = 0;
    int bday = 0;
    bool hasJob = false;
    QLabel *custcode = nullptr;
    QLabel *custname = nullptr;
    QLabel *Job = nullptr;
    QLineEdit *ProjectName = nullptr;
    QPlainTextEdit *projectDesc = nullptr;
    QDateEdit *CompletionDate = nullptr;
    QPushButton *Button1 = nullptr;  // "Create"

    void CreateClick();
};

// A read-only cell of a project job grid (none past the last column).
void SetProjectCell(QTableWidget *grid, int row, int column, const QString &text);
// A stop time of a project job row, empty when never set.
QString ProjectStopTime(TDateTime t);

void ShowProjectInfo(int book, TDateTime bday);
bool ShowCreateNewProject(int book, TDateTime bday);
// Fills ScreenServices.onShowProjectInfo and onShowProjectInfo2.
void RegisterProjectScreens();
