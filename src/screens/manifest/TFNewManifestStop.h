#pragma once
// "New Manifest Stop": a stop of a manifest that belongs to no job (a depot
// call, a break, a collection point). Add sends "createstop" for the
// manifest; the dialog closes whatever the answer and hands back the new
// stop row only when the server took it.
#include "model/TListJob.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class TDialogFields;
class TManifestSuburbField;

// The stop's window as sent and as kept on the row: start hhmm (0 none),
// the finish sent and the finish the row keeps.
struct TStopWindow {
    int start = 0;      // swindow, 0 without a start time
    int sentFinish = 0; // fwindow (only sent with a start time)
    int rowFinish = 0;  // the row's mandwf
};
// startHHMM < 0: no start time; durationMinutes < 0: no duration.
TStopWindow StopWindowOf(int startHHMM, int durationMinutes);

class TFNewManifestStop : public QDialog {
    Q_OBJECT
public:
    TFNewManifestStop(int sequence, int manid, int company, QWidget *parent = nullptr);
    ~TFNewManifestStop() override;

    QLineEdit *StopName = nullptr, *stopAddress1 = nullptr, *stopAddress2 = nullptr, *suburbName = nullptr,
              *startTime = nullptr, *Duration = nullptr, *JobNumber = nullptr;
    QPushButton *Add = nullptr, *Cancel = nullptr;
    TManifestSuburbField *suburb = nullptr;
    std::unique_ptr<TListJob> newStop;

    bool StartTimeExit();
    bool DurationExit();
    void AddClick();

private:
    int m_sequence, m_manid, m_company;
    double m_start = 0; // the start time read, 0 none
    TDialogFields *m_fields = nullptr;
};

// The new stop row, or null (cancelled or refused).
std::unique_ptr<TListJob> ShowNewManifestStop(int sequence, int manid, int company);
