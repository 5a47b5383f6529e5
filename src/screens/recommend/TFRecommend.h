#pragma once
// The recommendation window "Recommend Job": jobs near a job's pick-up or
// delivery, jobs near a driver (with allocation of a picked job to him) and
// drivers near a job. Non-modal, stays on top, at most one. The job lists
// call RecommendForJob and the driver list RecommendForDriver after every
// click; both do nothing visible while the window is closed.
//
// No job row is kept: the recommended job, the picked job and every result
// are (book, bday) keys found again with GetJob at each use. A result whose
// job the job list handler removes leaves its grid.
#include "core/DateHelpers.h"
#include "model/TJobKey.h"
#include "screens/recommend/RecommendSearch.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class TListJob;


// The job last passed to RecommendForJob (kept while the window is closed).
extern TJobKey recommendJob;

class TRecommendJobModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex & = {}) const override { return int(results.size()); }
    int columnCount(const QModelIndex & = {}) const override { return 6; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void Set(const QList<TJobMatch> &list);
    void Drop(int book, int bday);
    QList<TJobMatch> results;
};

class TRecommendDriverModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex & = {}) const override { return int(results.size()); }
    int columnCount(const QModelIndex & = {}) const override { return 4; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void Set(const QList<TDriverMatch> &list);
    QList<TDriverMatch> results;
};

class TFRecommend : public QWidget {
    Q_OBJECT
public:
    explicit TFRecommend(QWidget *parent = nullptr);
    ~TFRecommend() override;

    void LoadJob(const TListJob &job);
    void LoadDriver(int drno);
    void CheckMatchingDrivers();
    void Button2Click();   // Jobs Near PU
    void Button1Click();   // Jobs Near DEL
    void Button4Click();   // the driver's job search
    void MatchingJobsClick(int row);
    void DriverJobListClick(int row);
    void matchingDriversClick(int row);
    void AllocateBtnClick();
    void FormShow();
    void SaveSettings();

    // Tab indexes.
    enum { JobSearchTab = 0, DriverSearchTab = 1, VacantDriversTab = 2 };
    int ActiveTab() const;

    int currentDriver = -1;
    int lastsubno = 0;
    int lastcompany = 0;
    double lastlat = 0, lastlon = 0;
    TJobKey currentJob;
    TRecommendDistances distances = TRecommendDistances::Default();

    QTabWidget *pages = nullptr;
    // Job Search
    QLabel *JobNumber = nullptr, *JobDate = nullptr, *PSuburbName = nullptr, *AddressDetails = nullptr,
           *DSuburbName = nullptr, *DAddressDetails = nullptr;
    QSpinBox *MaxDist = nullptr;
    QCheckBox *AutoPUSearch = nullptr, *AutoDELSearch = nullptr;
    QPushButton *Button2 = nullptr, *Button1 = nullptr;
    QTableView *MatchingJobs = nullptr;
    // Driver Search
    QLabel *DespatchNumber = nullptr, *DriverNumber = nullptr, *DriverName = nullptr, *DriverMobile = nullptr,
           *DriverPhone = nullptr, *DriverMake = nullptr, *DriverModel = nullptr, *DriverEquipment = nullptr,
           *DriverComms = nullptr, *DriverType = nullptr, *LastSuburb = nullptr;
    QSpinBox *DriverMaxDist = nullptr;
    QPushButton *AllocateBtn = nullptr;
    QTableView *DriverJobList = nullptr;
    // Vacant Drivers
    QLabel *VCJobNumber = nullptr, *VCJobDate = nullptr, *VCPSuburbName = nullptr, *VCAddressDetails = nullptr,
           *VCDSuburbName = nullptr, *VCDAddressDetails = nullptr;
    QSpinBox *VCMaxDist = nullptr;
    QCheckBox *vacantOnly = nullptr;
    QTableView *matchingDrivers = nullptr;

    TRecommendJobModel *matchingJobsModel = nullptr;
    TRecommendJobModel *driverJobsModel = nullptr;
    TRecommendDriverModel *driversModel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildComponents();
    // Widens the window (on its screen) until the grid's columns all lie in
    // view: the grids scroll only up and down.
    void KeepColumnsInView(QTableView *grid);
    void JobSearch(bool pickUp);
    void ClearJobResults();
    static bool JobListObserver(int action, void *obj, int book, int bday, TListJob *item);
    bool observing = false;
};

// The one window, or null.
extern QPointer<TFRecommend> FRecommend;

// Brings the window to the front, creating and showing it when there is none.
void ShowRecommendForm();
// Stores the job; loads it into the open window and runs its searches.
void RecommendForJob(TListJob *job);
// Loads the driver into the open window and runs his job search.
void RecommendForDriver(int drno);
// The job and address label texts of LoadJob.
QString RecommendJobNumberText(const TListJob &job);
QString RecommendAddressText(const QString &name, const QString &addr);
// Registers the entry routines with ScreenServices.
void RegisterRecommendScreen();
