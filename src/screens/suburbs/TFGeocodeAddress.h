#pragma once
// The geocode address dialog: corrects where one stop of a job lies on the
// map. While the despatcher edits the address the server's "geocode" look-up
// offers candidates in a list under the box; the chosen candidate's
// coordinates, or coordinates typed by hand, go back with "setlocation".
//
// The dialog reads what it needs of the job when it is made and keeps only
// the job's key and the stop's id: the job row may be replaced or deleted by
// a pushed list while a request waits.
#include "screens/common/GeocodeCandidateBox.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;
class TListJob;
class TListJobStop;
class TDCRequest;

class TFGeocodeAddress : public QDialog {
    Q_OBJECT
public:
    TFGeocodeAddress(const TListJob &job, const TListJobStop &stop, QWidget *parent = nullptr);
    ~TFGeocodeAddress() override;

    // Fills the entry of the screen register.
    static void Register();
    // The stop the dialog offers: the first whose geocoding failed, else the
    // last; none for a job without stops.
    static const TListJobStop *ChooseStop(const TListJob &job);

    QLabel *AddressLine[5] = {};
    QComboBox *FixedAddress = nullptr;
    QLabel *GPSLocation = nullptr;
    QCheckBox *manualEntry = nullptr;
    QLineEdit *latlonstring = nullptr;
    QLineEdit *latentry = nullptr;
    QLineEdit *lonentry = nullptr;
    QPushButton *UpdateButton = nullptr;
    QPushButton *CancelButton = nullptr;
    // The candidates that drop down under the box.
    TGeocodeCandidateBox *Candidates = nullptr;
    QListView *CandidateList = nullptr;
    QTimer *busyTimer = nullptr;

    bool changed = false;
    bool busy = false;
    bool pending = false;
    double selectedLat = 0;
    double selectedLon = 0;
    int selectedBook = 0;
    int selectedBDay = 0;
    int selectedStopid = 0;
    int stopIndex = -1;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void LookUp();
    void ChooseCandidate(int index);
    void ManualClick();
    void LatLonChanged();
    void LatLonStringChanged();
    bool UpdateLocation();
    bool shown = false;
};
