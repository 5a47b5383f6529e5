#pragma once
// The project overview dialog "Project Info" (TFProjectInfo2): a project as
// planned work. The primary job holds the quantities still to be done, one
// service line per kind of work; every other job holds its own share. Shows
// the project information kept on the primary job, the jobs with a column per
// service, per service the required, completed and remaining quantities with
// a progress bar, and the progress over all services. "Add New Job" books a
// job from the primary job and draws its quantities down from the primary.
#include "screens/projects/ProjectRequests.h"

#include <QDialog>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TNote;
class TProjectActions;

// Paints a "Progress" cell: the text and "%" centred in the grid's text
// colour, and under it, along the cell's foot, a navy bar over the
// percentage of the cell's width.
class TProgressCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TFProjectInfo2 : public QDialog
{
    Q_OBJECT
public:
    TFProjectInfo2(int book, TDateTime bday, QWidget *parent = nullptr);
    ~TFProjectInfo2() override;

    int currentBook = 0;
    TDateTime currentBDay = 0;
    int projectID = 0;
    std::vector<TRef> jobs;
    std::vector<std::unique_ptr<TNote>> primaryNotes;

    QLabel *projname = nullptr;
    QPlainTextEdit *ProjDesc = nullptr;
    QLabel *projcompletion = nullptr;
    QLabel *daysremaining = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *totalcomp = nullptr;
    QTableWidget *overviewGrid = nullptr;
    QPushButton *Button1 = nullptr;  // "Add New Job"
    QTableWidget *joblist = nullptr;
    TProjectActions *actions = nullptr;

    // The first service column of the job grid.
    static constexpr int FirstServiceColumn = 10;

    void LoadJobs();
    void LoadProjectSummary();
    void AddNewJobClick();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The days-remaining ink for the header of the theme in force.
    void ApplyHeaderInks();
    // Reports quantities that could not be moved, then reloads.
    void QuantitiesNotUpdated(const QString &reason);
};

void ShowProjectInfo2(int book, TDateTime bday);
