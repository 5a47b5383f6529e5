#pragma once
// The panel the client sites' job-modify dialogs add between the stop boxes
// and the service lines: on Wyt sites the leg's stop times, the customer and driver job times,
// the allocated driver, the margin, "Reprice", the cancellation fee and
// "Show Route >>"; on Daro and Jov sites the two team time sets (Jov with a
// break each) and, on Jov sites, the driver's truck and trailer
// registrations. It fills itself when the dialog shows, follows the leg on
// view, and sends its own requests around the dialog's save. It sees the
// dialog through TJobModHost; the dialog lays out its own controls around it.
#include "screens/jobmodify/ClientJobRules.h"
#include "screens/jobmodify/JobModVariant.h"

#include <QPointer>
#include <QWidget>

#include <array>

class TJobModHost;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TAsset;
class TDialogFields;
class TFAssetSearch;
class TRouteMapPanel;

class TClientJobPanel : public QWidget {
    Q_OBJECT
public:
    TClientJobPanel(TJobModHost &dialog, TDialogFields &fields, QWidget *parent);
    ~TClientJobPanel() override;

    // ---- The dialog's steps ----
    // Loads the job-times record of the job (Wyt); false when no reply came.
    bool LoadJobTimes(TDateTime bookedTime);
    void FormShow();
    void ShowLegTimes(int leg);
    // Before the replace: the checks and requests of the site; false keeps
    // the dialog open and sends nothing more.
    bool BeforeReplace(bool completeJob);
    // Adds the site's elements to the replace request.
    void AddToReplace(pugi::xml_node root);
    // After an accepted replace; false when what it sends was not done (the
    // despatcher has been told).
    bool AfterReplace();
    // The day the job-times record is kept under.
    TDateTime JobTimesDay() const;

    // ---- Wyt ----
    QLineEdit *PUarrive = nullptr, *PULeave = nullptr, *DELArrive = nullptr, *DELLeave = nullptr;
    QLabel *PUTotalTime = nullptr, *DelTotalTime = nullptr;
    QLineEdit *cTravelTime = nullptr, *cReturnTime = nullptr, *cTotalTime = nullptr;
    QLineEdit *drTravelTime = nullptr, *drReturnTime = nullptr, *drTotalTime = nullptr;
    QLabel *Label31 = nullptr, *AllocatedDriverNumber = nullptr, *AllocatedDriverName = nullptr;
    QLabel *NegotiatedRate = nullptr;
    QLineEdit *margin = nullptr;
    QPushButton *btnShowRoute = nullptr;
    QPushButton *BtnRecalculate = nullptr;
    QPushButton *AddCancellationCharge = nullptr;
    // The driver's trail beside the dialog, uncovered by "Show Route >>".
    TRouteMapPanel *routeMap = nullptr;
    ClientJobRules::JobTimes JobTimesNow() const;

    // ---- Daro and Jov ----
    std::array<QDateEdit *, 4> DatePick{};
    QLineEdit *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr;
    QLineEdit *Edit15 = nullptr, *Edit16 = nullptr; // Jov breaks
    std::array<QString, 4> oldtime;
    void FillTeamTimes();

    // ---- Jov ----
    QLabel *DriverNumber = nullptr;
    QLineEdit *Rego = nullptr, *TRego = nullptr;
    QString originalRego, originalTRego;
    TFAssetSearch *AssetSearch() const;
    TAsset *aselected = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWyt();
    void BuildTeamTimes(bool withBreaks);
    void BuildRegistrations();
    bool StopTimeExit(ClientJobRules::StopTimeField field, QLineEdit *edit);
    bool JobTimesExit(bool copyTravel);
    void WytFillTeamTimes();
    bool TeamTimeExit(QLineEdit *edit);
    std::array<TDateTime, 4> TeamTimes() const;
    bool SendVehicleChange();
    bool SendTeamTimes();
    void AddCancellationChargeClick();
    void RegoEnter(QLineEdit *edit);
    void RegoChange(QLineEdit *edit);
    bool RegoExit(QLineEdit *edit);
    void FreeSearch();

    TJobModHost &d;
    TDialogFields &fields;
    const JobModVariantKind kind;
    ClientJobRules::JobTimes loadedTimes_;
    bool jobTimesLoaded_ = false;
    TDateTime jobTimesDay_ = 0;
    QPointer<TFAssetSearch> asearch;
    QLineEdit *searchField_ = nullptr;
};
