#pragma once
// The one set-time dialog that every variant configures: the lines laid out
// by absolute geometry, the box table (GetServiceNumber), the focus, Enter,
// deferral and timer plumbing around a SetTimeModel. TFSetTime is the
// reference member of the family.
#include "screens/lookups/TFRateSearch.h"
#include "screens/settime/SetTimeModel.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <array>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDialogFields;
class TRouteMapPanel;

class TRate;

class SetTimeDialog : public QDialog {
    Q_OBJECT
public:
    SetTimeDialog(const SetTime::SetTimeVariant &variant, QWidget *parent = nullptr);
    ~SetTimeDialog() override;

    SetTime::SetTimeModel &model() { return model_; }

    // The line (1..6) of a box of the line table, -1 for any other control.
    int GetServiceNumber(const QWidget *w) const;
    QLineEdit *edit(int line, int field) const { return edits_[size_t(line)][size_t(field)]; }
    QLabel *lineCaption(int line) const { return captions_[size_t(line)]; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *addNoteButton() const { return addNote_; }
    QCheckBox *overrideBox() const { return override_; }
    QTableWidget *notesGrid() const { return notes_; }
    QLineEdit *totalBox(int i) const { return totals_[size_t(i)]; }
    TFRateSearch *rateSearch() const { return rateSearch_; }
    bool priceQueued() const { return timer_.isActive(); }

    // Fills the dialog from the loaded job (FormShow); false when the
    // customer cannot be loaded (the dialog then ends with Cancel).
    bool Prepare();
    // OK pressed (Button1Click), or one of the other closing buttons.
    void OkClicked(SetTime::Sender sender = SetTime::Sender::Ok);
    QPushButton *costedButton() const { return costed_; }
    QPushButton *emailButton() const { return email_; }
    QPushButton *projectButton() const { return project_; }
    QPushButton *clearButton(int line) const { return clears_[size_t(line)]; }
    QLineEdit *referenceBox(int which) const { return refs_[size_t(which)]; }
    QLabel *onSiteLabel(int stop) const { return stop == 0 ? pickupTime_ : dropTime_; }
    QCheckBox *manualBox(int line) const { return manuals_[size_t(line)]; }
    QLineEdit *depotBox(int which) const { return depots_[size_t(which)]; }
    QComboBox *returnList(bool driver) const { return driver ? driverReturn_ : customerReturn_; }
    QLineEdit *fuelLevyBox() const { return fuelLevy_; }
    QPushButton *calculateButton() const { return calculate_; }
    QPlainTextEdit *costingNote() const { return costingNote_; }
    // The driver's trail beside the dialog (with-return, Kesh and Vorta).
    QPushButton *showRouteButton() const { return showRoute_; }
    TRouteMapPanel *routeMap() const { return routeMap_; }

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build();
    void BuildHeading();
    void ShowJobNumbers();
    void BuildWithReturn();
    void BuildReferenceHeading();
    void BuildReferenceLines();
    // The dialogs with return minutes and a "Manual" box per line.
    void BuildMinutes(const std::array<std::pair<int, int>, SetTime::FieldCount> &columns, int manualX, int captionX,
                      int top);
    void BuildKesh();
    void BuildVorta();
    void BuildDocket();
    // OK and Cancel at their places, wired to OkClicked and reject.
    void MakeOkCancel(const QRect &ok, const QRect &cancel);
    // The check box of each line's "Manual" price, at manualX on the lines from top.
    void BuildManualTicks(int manualX, int top, int step);
    // Moves the boxes of the fields (and their headings) on every line by dx.
    void ShiftColumns(std::initializer_list<int> fields, int dx);
    // Parts of the reference dialog the other members do without, made and hidden.
    void HideReferenceParts();
    // "Show Route >>" at `button` and the map panel: the dialog's width grows
    // by `widen` to uncover a browser of `browser` placed at `at`.
    void BuildRouteMap(QRect button, QPoint at, QSize browser, int widen, int reloadMs);
    void MinutesTabOrder();
    bool PrepareMinutes();
    void ShowOnSite();
    bool RunDepotExit(int which);
    void ManualClicked(int line, bool on);
    void BuildLines(const std::array<std::pair<int, int>, SetTime::FieldCount> &columns, int top, int step);
    void ShowReturnHeading();
    void DriversFirst();
    void SyncFromWidgets();
    void SyncToWidgets();
    void ShowHeading();
    void UpdateTotals();
    bool RunExit(int line, int field);
    void Apply(const SetTime::Outcome &o);
    void ArmPrice();
    void TimerFired();
    void CodeChanged(int line);
    void RateChosen(QLineEdit *edit, const TRate &rate);
    void HidePopup();
    void AddNoteClicked();

    SetTime::SetTimeModel model_;
    TDialogFields *fields_ = nullptr;
    std::array<std::array<QLineEdit *, SetTime::FieldCount>, SetTime::Lines + 1> edits_{};
    std::array<QLabel *, SetTime::Lines + 1> captions_{};
    std::array<QLineEdit *, 7> totals_{};
    QTableWidget *notes_ = nullptr;
    QLabel *notesLabel_ = nullptr;
    QCheckBox *override_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *addNote_ = nullptr;
    QLabel *jobNumber_ = nullptr;
    QLabel *qivJobNo_ = nullptr;
    QLabel *customerCode_ = nullptr;
    QLabel *customerName_ = nullptr;
    QLabel *driverNo_ = nullptr;
    QLabel *caller_ = nullptr;
    QLabel *ref1_ = nullptr;
    QLabel *ref2_ = nullptr;
    QLabel *ownno_ = nullptr;
    QLabel *pickup_ = nullptr;
    QLabel *delivery_ = nullptr;
    QLabel *pickupAddress_ = nullptr;   // the docket's stops: suburb over address
    QLabel *deliveryAddress_ = nullptr;
    QLabel *pickupTime_ = nullptr;
    QLabel *dropTime_ = nullptr;
    QPushButton *costed_ = nullptr;
    QPushButton *email_ = nullptr;
    QPushButton *project_ = nullptr;
    std::array<QPushButton *, SetTime::Lines + 1> clears_{};
    std::array<QLineEdit *, 4> refs_{};  // 1, 2: references; 3: own number
    std::array<QLabel *, SetTime::FieldCount> headings_{};
    std::array<QCheckBox *, SetTime::Lines + 1> manuals_{};
    QLabel *manualHeading_ = nullptr;
    std::array<QLineEdit *, 4> depots_{};
    QComboBox *customerReturn_ = nullptr;
    QComboBox *driverReturn_ = nullptr;
    QLineEdit *fuelLevy_ = nullptr;
    QPushButton *calculate_ = nullptr;
    QPlainTextEdit *costingNote_ = nullptr;
    QPushButton *showRoute_ = nullptr;
    TRouteMapPanel *routeMap_ = nullptr;
    QLabel *customerGroup_ = nullptr;
    QLabel *driverGroup_ = nullptr;
    QPointer<TFRateSearch> rateSearch_;
    QTimer timer_;     // the 1 ms repricing
    QTimer okRetry_;   // OK waiting for the link
    bool syncing_ = false;
};

// The reference set-time dialog.
class TFSetTime : public SetTimeDialog {
    Q_OBJECT
public:
    explicit TFSetTime(QWidget *parent = nullptr);
};

// The Kesh set-time dialog: depot times and returns, hourly rates, a fuel
// levy line and Mark as Costed.
class TFSetTimeKesh : public SetTimeDialog {
    Q_OBJECT
public:
    explicit TFSetTimeKesh(QWidget *parent = nullptr);
};

// The Vorta set-time dialog (also Orlend's and Pevrin's): return minutes,
// F1-F3 on-site times, the costing note and two price totals.
class TFSetTimeVorta : public SetTimeDialog {
    Q_OBJECT
public:
    explicit TFSetTimeVorta(QWidget *parent = nullptr);
    ~TFSetTimeVorta() override;
    // Whether a Vorta dialog exists.
    static bool Open();
};

// The set-time dialog with return legs.
class TFSetTimeWithReturn : public SetTimeDialog {
    Q_OBJECT
public:
    explicit TFSetTimeWithReturn(QWidget *parent = nullptr);
};
