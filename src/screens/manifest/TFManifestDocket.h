#pragma once
// The Create Docket window: one docket job that bills a manifest's customer
// for the whole run (a start stop, a finish stop and up to six lines with
// the customer's charge and the driver's pay), priced by the server as it
// is edited and created with "manifestCreateDocket". It is the set-time
// dialog's docket member (SetTimeVariant::Docket()).
#include "core/DateHelpers.h"
#include "screens/settime/SetTimeDialog.h"

#include <memory>

class tman;
class TQivJob;

// The docket's start and finish from the manifest's jobs: the earliest
// arrival (at a pick-up or a delivery), beginning with the first job that has
// an arrival at its pick-up or a pick-up time, and the latest completion or
// arrival at a delivery, never before that first value. 0 for none.
void ManifestDocketTimes(const tman &manifest, TDateTime *start, TDateTime *finish);

// The docket job of a manifest (book 999999, caller "Automatic", reference
// "Manifest <number>"), its two stops built from the first and the last job's
// pick-up fields and one timed line from start to finish; null for a
// manifest without jobs.
std::unique_ptr<TQivJob> ManifestDocketJob(const tman &manifest, TDateTime start, TDateTime finish);

class TFManifestDocket : public SetTimeDialog {
    Q_OBJECT
public:
    explicit TFManifestDocket(const tman &manifest, QWidget *parent = nullptr);
    // False for a manifest without jobs (no window to show).
    bool Built() { return model().job != nullptr; }
};

// Builds the docket of the manifest and shows the window: true when it closed
// with OK, with the docket's number and day (0 and 0 when none was made).
bool ShowManifestDocket(const tman &manifest, int &doc, TDateTime &docday);
