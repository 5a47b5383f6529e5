#pragma once
// The job-modify dialog: the console's editor of one job and its booking form
// for new jobs. The job's stops show two at a time as a leg in a strip of
// stop boxes; the leg's service lines, totals and the job's own fields sit
// under the strip. Every edit goes into the JobEditSession at once; the server
// reprices the job after each change, and OK replaces the job (or books a new
// one). What differs between the client sites' dialogs is read from a
// JobModVariant.
#include "core/Money.h"
#include "screens/jobmodify/JobEditSession.h"
#include "screens/jobmodify/JobModVariant.h"
#include "screens/jobmodify/TJobModHost.h"
#include "screens/jobmodify/TModService.h"
#include "screens/lookups/TFRateSearch.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDialogFields;
class TListJob;
class TRate;
class TStepAnimation;
class TService;
class TStop;
class TStopAddress;
class TClientJobPanel;

// The client sites' panel sees the dialog through TJobModHost.
class TFJobMod : public QDialog, public TJobModHost {
    Q_OBJECT
public:
    explicit TFJobMod(const JobModVariant &variant, QWidget *parent = nullptr);
    ~TFJobMod() override;

    const JobModVariant &variant() const override { return variant_; }
    JobEditSession session;
    bool NewJob = false;
    bool fromCompletedWork = false;
    bool fromDocket = false;
    TListJob *ajob = nullptr; // the list row the dialog was opened for, not owned
    // Opened to complete the job (the client sites' set-time entries).
    bool completeJob = false;
    // The client sites' panel (times, team times, registrations), else null.
    TClientJobPanel *clientPanel = nullptr;
    bool IsClientSite() const;

    // ---- Opening ----
    // Loads the job into the session over the main link.
    bool LoadJobByJobNo(int book, int bday);
    // A modification of the loaded job: its copy, its customer, the marks.
    void PrepareModify();
    // A booking: a blank job (copyFrom false) or the loaded job reset as new.
    void PrepareBooking(bool copied, bool keepResetCopy, const QString &caption);
    void setReqs();
    void FormShow();
    void FormActivate();

    // ---- Legs and stops ----
    void InitLegs();
    void ShowLeg(int legno);
    void SaveAddress();
    void RenumberStops();
    void SetButtonVisible(bool vis);
    void AddReturn();
    int currentLeg() const override { return session.currentLeg; }
    const std::vector<std::unique_ptr<TStopAddress>> &stopBoxes() const { return visibleStops; }
    // True once the dialog has been shown and activated and waits for the
    // despatcher (no request of its own outstanding).
    bool Settled() const { return shown_ && activatedOnce_ && !activating_ && inRequest_ == 0; }
    // True while a leg change or a stop operation is under way.
    bool Animating() const;

    // ---- Service lines and pricing ----
    void ShowServices(TStop *drp) override;
    void RunPrice() override;
    void RepriceTimerTimer();
    void man0Click();
    const TModService &serviceLine(int i) const { return serviceFields[size_t(i)]; }
    TFRateSearch *rateSearchPopup() const { return rateSearch; }
    bool runningPrice = false;
    bool closeWindow = false;
    bool closeTimer = false;
    bool processExits = false;
    bool movingLeft = false;
    bool movingRight = false;

    // ---- What the client panel reads and calls (TJobModHost) ----
    JobEditSession &Session() override { return session; }
    bool ProcessingExits() const override { return processExits; }
    void SetProcessExits(bool on) override { processExits = on; }
    void EnterLineQuantity(int line, const QString &qty) override;
    QWidget *DialogWidget() override { return this; }
    QWidget *JobDetailsBox() const override;

    // ---- Saving ----
    void Button3Click();
    // The client sites' save: checks and extra requests around the replace.
    void ClientSave();

    // ---- Controls ----
    QGroupBox *JobDetails = nullptr;
    QLabel *JobNumber = nullptr;
    QLabel *JobDate = nullptr;
    QLabel *CustomerCode = nullptr;
    QLabel *CustomerName = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QLabel *ReturnFlag = nullptr;
    QLabel *BookedTime = nullptr;
    QLabel *BookedBy = nullptr;
    QLabel *ReadyTime = nullptr;
    QLabel *AllocatedTime = nullptr;
    QLabel *AllocatedBy = nullptr;
    QLabel *PickupTime = nullptr;
    QLabel *ETDTime = nullptr;

    QWidget *ScrollBox = nullptr;
    QWidget *LegButtons = nullptr;
    QPushButton *Button1 = nullptr; // "Prev Leg"
    QPushButton *Button2 = nullptr; // "Next Leg"
    QToolButton *Button7 = nullptr, *Button8 = nullptr, *SpeedButton1 = nullptr, *Button5 = nullptr,
                *SpeedButton2 = nullptr, *Button9 = nullptr, *Button6 = nullptr;

    QLabel *CallerLabel = nullptr, *Ref1Label = nullptr, *Ref2Label = nullptr, *OwnnoLabel = nullptr,
           *BarcodeLabel = nullptr, *VehicleLabel = nullptr;
    QLineEdit *Caller = nullptr;
    QComboBox *REF1 = nullptr;
    QComboBox *REF2 = nullptr;
    QComboBox *OWNNO = nullptr;
    QLineEdit *barcode = nullptr;
    QLineEdit *vehicleCode = nullptr;
    QLineEdit *Weight = nullptr;
    QLineEdit *Pieces = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QLabel *callerReq = nullptr, *ref1Req = nullptr, *ref2Req = nullptr, *ownnoreq = nullptr, *reqlbl1 = nullptr,
           *reqlbl2 = nullptr;

    std::array<QLineEdit *, 6> Code{}, Description{}, Qty{}, AmountEx{}, AmountInc{};
    QLabel *IncHeading = nullptr;
    QLabel *OtherLabel = nullptr, *FuelLabel = nullptr, *TotalLabel = nullptr;
    QLineEdit *TOtherEx = nullptr, *TOtherInc = nullptr, *TFuelEx = nullptr, *TFuelInc = nullptr,
              *TotalEx = nullptr, *TotalInc = nullptr;
    QCheckBox *man0 = nullptr;

    QCheckBox *advancedBooking = nullptr;
    QLabel *ReadyDateLabel = nullptr, *ReadyTimeLabel = nullptr, *DeliveryWindowLabel = nullptr;
    QDateEdit *newReadyDate = nullptr;
    QLineEdit *newReadyTime = nullptr;
    QLineEdit *deliveryWindow = nullptr;

    QPushButton *Button10 = nullptr; // "Change Ready Time"
    QPushButton *Button11 = nullptr; // "Set Return"
    QPushButton *Button12 = nullptr; // "Add a Note"
    QPushButton *Button3 = nullptr;  // "&Ok"
    QPushButton *Button4 = nullptr;  // "&Cancel"

    QTimer NextFieldTimer;
    QTimer RepriceTimer;

    // ---- The Ombrel dialog's fields (null in the other dialogs) ----
    std::array<QLineEdit *, 6> DAmountEx{}; // the lines' driver pay
    QLabel *PayHeading = nullptr;
    QFrame *PayRule = nullptr;
    QLineEdit *TOtherPay = nullptr, *TotalPay = nullptr;
    QLineEdit *wtp = nullptr;                // pick-up waiting time ("WP" line), first leg only
    QLineEdit *wtd = nullptr;                // delivery waiting time ("WD" line)
    QLabel *CallerText = nullptr, *VehicleText = nullptr;
    // "Manually Override Pricing" applied to the lines' amount ex and driver pay.
    void CheckBox4Click();
    // A waiting-time field left: its line's quantity, or a new line.
    void wtpExit(QLineEdit *field);
    // The code exit of a line with a quantity set on the new service.
    bool validCodeWithQty(int line, Money qty);

    // ---- The Quelm dialog's job times (null in the other dialogs) ----
    std::array<QLineEdit *, 12> Times{};   // in the order of TQuelmTimes::Names
    QLineEdit *drArriveTime = nullptr, *cArriveTime = nullptr;
    // The times record of the job (`quelmnote` load) into the boxes; false
    // when the server does not answer.
    bool LoadQuelmTimes();
    // The customer's times and both totals from the typed times; changed
    // totals become the quantities of the first leg's time lines.
    void FillDaroTimes();

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The ready time shows the changed time in red: a red that reads on the
    // panel under it in the theme in force (a theme switch marks it again).
    void MarkReadyTimeChanged();
    void AddCallerLines(bool withVehicle);
    void BuildQuelmFields();
    void ShowQuelmLine(int line, TService *svc);
    bool QuelmTimeExit(int index);
    void SaveQuelm();
    // A save's end: the error box and the dialog kept open, or closed with OK.
    void EndSave(const JobEditSession::Verdict &verdict);
    void FocusAndSelectSoon(QLineEdit *edit);
    void BuildOmbrelFields();
    void ShowOmbrelLine(int line, TService *svc);
    void SetOmbrelTabOrder();
    void ShowOmbrelTotals(TStop *drp);
    void LockOmbrelAmounts(int line, bool exWritable);
    bool DAmountEx0Exit(int line);
    bool CodeExitWith(int line, const Money *qty);
    void BuildForm();
    void BuildLeftPanel();
    void BuildStrip();
    void BuildJobFields();
    void BuildServiceLines();
    void BuildButtons();
    void BuildClientForm();
    // The client sites' dialogs are smaller: the caller joins the job
    // details and the lines close up under the panel (once, when built);
    // the fields these sites leave out hidden and the totals and buttons
    // placed (each time the dialog shows).
    void LayOutClientForm();
    void PlaceClientTotals();
    void EndAsCancelled();
    // False when the save is put off: a reprice runs or the link is busy.
    bool LinkFreeToSave();
    // The steps every save begins with: false when the save is put off (a
    // reprice or the link busy) or refused (a drop without a service).
    bool ReadyToSave();
    void FillReferenceLists();
    QString SuburbTitleOf(const TStop &s) const;
    TStopAddress *MakeBox(int index);
    void AttachBox(TStopAddress *box);
    int BoxIndex(const TStopAddress *box) const;
    void LayoutBoxes();
    void FocusCode0();
    TModService::Context LineContext() const;
    bool OverrideOn() const;

    // A request on the main link: the dialog is not ended while it waits.
    bool Exchange(const QString &module, int timeout);
    // The same for a request judged against what it sent: a reply that
    // answers another request is left, and its own waited for.
    bool Exchange(const TSentSections &sent, const QString &module, int timeout);
    void SetPricingBusy(bool busy);

    // Stop operations and leg moves.
    bool StopOperationsBlocked() const;
    void BeginStopOp();
    void EndStopOp(bool reprice);
    void ResumeOk();
    void ScrollStrip(const AnimationTable &table, std::function<void()> then);
    void MoveBoxes(std::vector<int> indices, const AnimationTable &table, std::function<void()> then);
    void ShuffleRight(int legno, std::function<void()> then);
    void ShuffleLeft(int index, std::function<void()> then);
    void AddStopClick(JobEditSession::AddStopKind kind);
    void DeleteStopClick(bool leftStop);
    void SwapStopsClick(bool leftStop);
    void Button1Click();
    void Button2Click();
    void Button11Click();
    void Button12Click();
    void Button10Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void advancedBookingClick();
    bool newReadyDateExit();
    bool newReadyTimeExit();
    void SuburbClick(TStopAddress *box);
    void FrequentSearchClick(TStopAddress *box);
    void CustomerAddressClick(TStopAddress *box);
    void AddToFrequentClick(TStopAddress *box);

    // Field exits.
    bool Code0Exit(int line);
    void Code0Change(int line);
    bool Qty0Exit(int line);
    // The quantity box of line n read into its service (the exit's work).
    void TakeQuantity(int line);
    bool AmountEx0Exit(int line);
    bool AmountInc0Exit(int line);
    // The service an amount typed into a box of line n goes to (see
    // JobEditSession::AmountLine); null when there is none to change.
    TService *AmountService(int line, const QLineEdit *box);
    void RateChosen(QLineEdit *edit, const TRate &rate);
    void NextFieldTimerTimer();
    void JobFieldExits();

    const JobModVariant &variant_;
    TDialogFields *fields_ = nullptr;
    TStepAnimation *anim_ = nullptr;
    TStepAnimation *anim2_ = nullptr;
    std::vector<std::unique_ptr<TStopAddress>> visibleStops;
    std::array<TModService, 6> serviceFields{};
    QPointer<TFRateSearch> rateSearch;
    QTimer linkWait_;
    int scrollOffset_ = 0;
    int boxHeight_ = 0;
    bool shown_ = false;
    bool activating_ = false;
    bool activatedOnce_ = false;
    bool stopOpRunning_ = false;
    bool okWaiting_ = false;
    bool pricingBusy_ = false;
    int inRequest_ = 0;
    int pendingDone_ = -1;
    bool finished_ = false;
    bool saving_ = false;
    bool readyTimeChanged_ = false;
    QPointer<QLineEdit> nextFieldFrom_;
};
