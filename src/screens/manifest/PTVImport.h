#pragma once
// The route-planner import behind the builder's "Import Manifest": the
// planner's new tours are listed from its transfer database, the despatcher
// picks them in the "PTV Import" dialog, and each picked tour becomes a
// sequenced manifest ("newManifest", then one "ptv" "createmanifest" with
// every matched job); the export is then marked as taken over ('50').
#include "core/DateHelpers.h"

#include <QString>
#include <QStringList>

class TManifestBuilderHost;
class TransferDatabase;

// One exported tour.
struct TPTV {
    QString ptvid;
    QString ptvname;
    TDateTime ptvdate = 0;
    QString ptvdriver;
    QString ptvvehicle;
    QString ptvmanifest;
    QString ptvdrivefactor;
    int ptvOrderCount = 0;
};

// "YYYY-MM-DD?HH:NN:SS": characters 1-10 the date, 12-19 the time. False
// (and *out untouched) for text that is not a valid date and time.
bool ParsePTVDateTime(const QString &text, TDateTime *out);

// The delivery-window choices of the dialog, as passed per tour.
struct TPtvWindowRules {
    int mins = 0;                     // window size; 0 = no sized windows
    int st = 0, ft = 0;               // cut-off mode: the window before the cut-off
    int opentime = 0, closetime = 0;  // size mode: bounds; cut-off mode: the later window
    int roundTo = 0;                  // size mode: rounding; cut-off mode: the cut-off (hhmm)
    QString ignoresvc;                // comma-separated service codes without windows
};

// The window (hhmm) of a job of service `rate` whose service starts at
// `serviceStart`; false when none is sent.
bool PtvDeliveryWindow(const TPtvWindowRules &rules, const QString &rate, TDateTime serviceStart, int *dws,
                       int *dwf);

// An order reference "<prefix>_<job>_<yyyymmdd>". False when it is to be
// skipped silently (no second "_"); otherwise job and yyyymmdd, both 0 when
// either is not a number.
bool ParsePtvOrderReference(const QString &reference, int *job, int *yyyymmdd);

// Creates the manifest of one tour on the open transfer database; what went
// wrong is added to `notes`, which the import says in one message.
void PTVCreateManifest(TManifestBuilderHost &w, TransferDatabase &db, const TPTV &tour, const TPtvWindowRules &rules,
                       QStringList &notes);

// The whole run of "Import Manifest".
void ImportPTV(TManifestBuilderHost &w);

// Fills the builder's "Import Manifest" action.
void RegisterPTVImport();
