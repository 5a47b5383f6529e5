#pragma once
// "Allocate Manifest to Driver": the despatcher enters the driver (and, where
// the site asks for it, the driver's start time) for a built manifest; OK
// sends "allocateManifest" with every job's sequence and delivery window and
// closes only once the server has accepted it.
#include "core/DateHelpers.h"
#include "model/TListJob.h"

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TDialogFields;

class TFManifestAllocate : public QDialog {
    Q_OBJECT
public:
    explicit TFManifestAllocate(QWidget *parent = nullptr);

    // Fills the dialog for a manifest; manDate is a day number or yyyymmdd,
    // startTime a time of day (0: none).
    void Load(const QList<std::shared_ptr<TListJob>> &rows, int manifestId, int manno, int manDate,
              const QString &name, const QString &note, TDateTime startTime);

    // Field exits (true lets the focus go).
    bool DriverNumberExit();
    bool StartTimeExit();
    // OK: the checks, then the request; closes with OK once accepted.
    void OKClick();

    QLineEdit *DriverNumber = nullptr;
    QLabel *driverName = nullptr;
    QLineEdit *ManifestNumber = nullptr;
    QLineEdit *ManifestDescription = nullptr;
    QDateEdit *manifestDate = nullptr;
    QLineEdit *totalStops = nullptr, *totalPieces = nullptr, *totalWeight = nullptr;
    QLabel *startTimeLabel = nullptr;
    QLineEdit *StartTime = nullptr;
    QCheckBox *StartTimeSMS = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Cancel = nullptr;

    int manid = 0;
    QList<std::shared_ptr<TListJob>> joblist;
    QString manNote;

protected:
    void showEvent(QShowEvent *e) override;

private:
    // Rewrites a typed start time as "HH:NN"; false (field emptied) when
    // the text is no time.
    bool NormaliseStartTime();
    TDialogFields *m_fields = nullptr;
};

// Opens the dialog modally; true when the server accepted the allocation.
bool ShowAllocateManifestDialog(const QList<std::shared_ptr<TListJob>> &rows, int manifestId, int manno, int manDate,
                                const QString &name, const QString &note, TDateTime startTime);
