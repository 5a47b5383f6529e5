#pragma once
// The job search window: finds jobs by number, suburbs, client, the
// customer's own job number, reference, rate code and required date in the
// live lists (active jobs, then completed jobs) and, when asked, in the
// dockets of the last 60 days. Clicking a found job shows it in the job
// details view and selects its driver and job in the main window.
//
// The found jobs are copies: a pushed delete may free a live row while the
// window still lists it.
#include "core/DateHelpers.h"
#include "core/Suburbs.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TFSuburbSearch;
class TListJob;

namespace pugi {
class xml_node;
}

// One docket record as a list job; null for a record linked to another
// docket (d_blink above 0).
std::unique_ptr<TListJob> DocketToListJob(const pugi::xml_node &record);

class TFJobSearch : public QDialog {
    Q_OBJECT
public:
    explicit TFJobSearch(QWidget *owner = nullptr);
    ~TFJobSearch() override;

    // ---- Components ----
    QLineEdit *Edit1 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit4 = nullptr,
              *Edit2 = nullptr, *Edit3 = nullptr;
    QDateEdit *reqDate = nullptr;
    QToolButton *ClearDate = nullptr;
    QCheckBox *docketSearch = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *Panel1 = nullptr;
    QTableWidget *JobList = nullptr;

    // ---- State ----
    std::vector<std::unique_ptr<TListJob>> jl;
    QPointer<TFSuburbSearch> psubsearch, dsubsearch;
    bool processExits = true;
    bool enterpressed = false;
    int jobno = 0;
    TSuburbPtr pselected, dselected;
    bool searching = false;

    // What a click shows (the main window's ShowJob, SelectDriver and
    // SelectJob by default; tests watch it).
    std::function<void(const TListJob &job)> onShowResult;

    // ---- Operations ----
    void FormShow();
    void Edit1Exit();
    void Edit2Change();
    void Edit3Change();
    void Edit2Enter();
    void Edit3Enter();
    void Edit2Exit();
    void Edit3Exit();
    void reqDateChange();
    void reqDateClick();
    void ClearDateClick();
    void Button1Click();
    void JobListClick(int row);
    void SortMe(int col);
    void PrintJob(int line, const TListJob &lj);
    // The filter tests of the active list (withDate) or of dockets and
    // completed jobs.
    bool Passes(const TListJob &job, bool withDate) const;
    bool DateShown() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SuburbChange(QLineEdit *edit, QPointer<TFSuburbSearch> &pop, TSuburbPtr &selected);
    void SuburbExit(QLineEdit *edit, QPointer<TFSuburbSearch> &pop, TSuburbPtr &selected, bool to);
    void AddSearchRow(std::unique_ptr<TListJob> job);
    void ShowResult(const TListJob &job);
    void ReleasePopups();
};

// Opens the one job search window (created when it does not exist), not modal.
void SearchJobs();
// The open window, or null.
TFJobSearch *JobSearchWindow();
// Registers SearchJobs with the screen register.
void RegisterJobSearch();
