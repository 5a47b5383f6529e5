#pragma once
// The "Allocated Manifest Creation" dialog: routes one manifest. The
// despatcher chooses when the run starts and where it starts and finishes (a
// typed address the server geocodes, a stop of the manifest taken from the
// grid, or the driver's last position); "Route" asks the server to order the
// manifest's stops ("optimiseHubManifest" for this manifest). Only when the
// server accepts does the dialog close with OK and write the start and finish
// positions and the start time into the manifest record it was given.
//
// The dialog works on copies of the manifest's job rows (the live rows may be
// replaced while a request waits) and reads what it needs of the driver when
// it opens.
#include "core/DateHelpers.h"
#include "core/SharedRecords.h"
#include "model/TListJob.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class TGeocodeCandidateBox;
class TdriverDetails;

// The one-line address of a stop: its trimmed name and its address lines,
// with ", " only between parts that are not blank.
QString FormatStopAddress(const TListJobStop &stop);

class TFAllocatedManifest : public QDialog
{
    Q_OBJECT
public:
    // Opens on the manifest's jobs (the live rows of its job records) and its
    // driver (or none); `manifest` must outlive the dialog.
    TFAllocatedManifest(tman &manifest, TdriverDetails *driver, QWidget *parent = nullptr);
    ~TFAllocatedManifest() override;

    // The rows the dialog routes, in manifest order.
    const std::vector<std::unique_ptr<TListJob>> &Rows() const { return rows; }

    QDateEdit *StartDate = nullptr;
    QLineEdit *Starttime = nullptr;
    QCheckBox *startAtDriverLocation = nullptr;
    QComboBox *StartAddress = nullptr;
    QLabel *StartLocation = nullptr;
    QCheckBox *StartAndFinish = nullptr;
    QComboBox *FinishAddress = nullptr;
    QLabel *FinishLocation = nullptr;
    QTableWidget *Grid = nullptr;
    QPushButton *RouteButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QTimer *busyTimer = nullptr;
    TGeocodeCandidateBox *StartCandidates = nullptr;
    TGeocodeCandidateBox *FinishCandidates = nullptr;

    TDateTime startDatetime = 0;
    double startlat = 0, startlon = 0;
    double finishlat = 0, finishlon = 0;
    double drlat = 0, drlon = 0;
    bool busy = false;
    bool startchanged = false;
    bool finishChanged = false;

    // Takes the stop of a grid cell as the finish (right button) or the start
    // (double click); the job's number column takes nothing.
    void TakeStopAsFinish(int row, int column);
    void TakeStopAsStart(int row, int column);
    // "Route": true when the server took the routing (the dialog then closes
    // with OK).
    bool Route();

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void Open(TdriverDetails *driver);
    void LoadRoutingGrid();
    const TListJobStop *StopOfCell(int row, int column) const;
    void AddressChanged(bool start);
    void AddressSelected(bool start, int index);
    static void ShowAddress(QComboBox *box, const QString &text);
    void StartAndFinishClick();
    void DriverLocationClick();
    void ShowTime();

    tman &manifest;
    std::vector<std::unique_ptr<TListJob>> rows;
    bool hasDriver = false;
    QString driverNumber;
};

// Fills the screen entry of the dialog.
void RegisterManifestRouting();
