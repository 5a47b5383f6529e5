#pragma once
// "Split Job" for sites that split each service line between drivers: the
// job's header and times on the left; on the right the stops two at a time
// (one leg) and below them one column per driver with his share of every
// service line of the leg's second stop. The despatcher moves between legs,
// edits the shares, adds or removes drivers of a completed job, and records
// the split with the server on "Ok" or "Move Job".
#include "core/DateHelpers.h"
#include "screens/split/SplitEntries.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QWidget;
class TDialogFields;
class TFQivP;
class TQivJob;
class TListJob;

class TFDriverSplitJobAdvanced : public QDialog
{
    Q_OBJECT
public:
    // One driver column.
    struct TDriverSplit {
        std::array<QLineEdit *, SplitRowsShown> Eserv{};
        QLineEdit *EDriv = nullptr;
        QToolButton *EDel = nullptr;
        int drno = 0;
    };
    // One stop box of the stop strip, with the stop's split values.
    struct TStopAddress {
        QGroupBox *gb = nullptr;
        QLabel *lbl = nullptr;
        std::array<QLineEdit *, 5> edit{};
        TStopSplit split;
    };

    explicit TFDriverSplitJobAdvanced(QWidget *parent = nullptr);
    ~TFDriverSplitJobAdvanced() override;

    // Loads the job (day number, or a yyyymmdd date) and its split and
    // places `newdriver`; false when the job could not be loaded.
    bool LoadJob(TFQivP &link, int book, int bday, int newdriver);
    const TQivJob &job() const { return *myJob; }

    // The leg on screen and its movement.
    int currentLeg = 0;
    bool movingLeft = false;
    bool movingRight = false;
    bool moveJob = false;
    int stripOffset() const { return stripOffset_; }

    std::vector<std::unique_ptr<TDriverSplit>> drivers;
    std::vector<TStopAddress> visibleStops;
    std::array<QLabel *, SplitRowsShown> serviceFields{};
    std::array<QLabel *, SplitRowsShown> totals{};

    // Left panel.
    QLabel *JobNumber = nullptr, *JobDate = nullptr, *CustomerCode = nullptr, *CustomerName = nullptr,
           *ReturnFlag = nullptr, *Caller = nullptr, *BookedTime = nullptr, *BookedBy = nullptr,
           *ReadyTime = nullptr, *AllocatedTime = nullptr, *AllocatedBy = nullptr, *PickupTime = nullptr,
           *ETDTime = nullptr;
    QWidget *ScrollBox = nullptr;      // the stop strip
    QScrollArea *ScrollBox1 = nullptr; // the driver area
    QPushButton *Button1 = nullptr;    // "Prev Leg"
    QPushButton *Button2 = nullptr;    // "Next Leg"
    QPushButton *Button3 = nullptr;    // "Ok"
    QPushButton *Button5 = nullptr;    // "Move Job"
    QPushButton *Button4 = nullptr;    // "Cancel"
    QToolButton *SpeedButton1 = nullptr; // add a driver
    TDialogFields *fields = nullptr;

    void ShowLeg(int leg);
    void RunLegExit(int leg);
    void TotalPercentages();
    void AddDriverColumn();
    void DeleteDriverColumn(int column);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildPanel();
    void BuildStops();
    TDriverSplit *MakeColumn(int left, const TDriverSplit *like);
    void PlaceTrailers();
    bool DriverExit(TDriverSplit *column);
    bool ServiceExit(QLineEdit *box);
    void MoveLeg(int direction);
    void StartAnimation(int direction);
    void StepAnimation(int direction);
    void SetStripOffset(int offset);
    void Close(bool move);
    bool CloseQuery();
    bool Completed() const;
    // The locked driver boxes of a job not yet completed, in the
    // information colours of the theme in force.
    void PaintLocked();

    std::unique_ptr<TQivJob> myJob;
    bool locked = false;
    int newdriver = 0;
    bool shownOnce = false;
    QWidget *stripContent = nullptr;
    QWidget *driverContent = nullptr;
    int stripOffset_ = 0;
    struct Animation {
        QTimer *timer = nullptr;
        int phase = 0;
        int step = 0;
    };
    Animation anim[2]; // 0: towards the previous leg, 1: towards the next
};

// The dialog for a job row: the driver number when it closed with OK after
// recording the split, else 0 (always 0 for driver 0).
int AdvancedSplitDialog(QPoint pt, TListJob *job, int &percent, bool &moveJob, const QString &driverText,
                        int driverNumber);
// The same for a job given by number and day.
int AdvancedSplitDialogByNumber(QPoint pt, int book, TDateTime jobDate, int &percent, bool &moveJob,
                                const QString &driverText, int driverNumber);
