/*
 * Turns a manifest into a single docket job and shows it in the set-time dialog.
 * ManifestDocketTimes reduces the jobs to one start and one finish, ManifestDocketJob builds a
 * two-stop job around them, and the window's constructor hands both to the dialog's model.
 * ShowManifestDocket runs the window and takes the docket's number and day from that same model.
 */
#include "screens/manifest/TFManifestDocket.h"

#include "core/SharedRecords.h"
#include "model/ManifestListReply.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"

#include <QApplication>

void ManifestDocketTimes(const tman &manifest, TDateTime *start, TDateTime *finish)
{
    TDateTime a = 0, b = 0;
    for (const auto &j : manifest.manJobs) {
        if (!j)
            continue;
        // A time of 0 means none. For example, a first job with no arrivePU, time_p 9:00 and
        // arriveDel 10:30 sets a to 9:00 and b to 10:30; a second with arrivePU 8:40 and time_c
        // 11:15 moves them to 8:40 and 11:15.
        if (a == 0)
            a = j->arrivePU > 0 ? j->arrivePU : j->time_p > 0 ? j->time_p : 0;
        if (b == 0)
            b = a;
        if (j->arriveDel > 0 && j->arriveDel < a)
            a = j->arriveDel;
        if (j->arrivePU > 0 && j->arrivePU < a)
            a = j->arrivePU;
        if (j->time_c > 0 && j->time_c > b)
            b = j->time_c;
        if (j->arriveDel > 0 && j->arriveDel > b)
            b = j->arriveDel;
    }
    *start = a;
    *finish = b;
}

namespace {

// A stop from a manifest job's pick-up fields (both of the docket's stops
// take these, and both are marked as pick-ups).
std::unique_ptr<TStop> DocketStop(const tmanjob &j)
{
    auto stop = std::make_unique<TStop>();
    // An empty part still gets its separator, so the later parts keep their place.
    stop->SAddress = j.fname.str() + QLatin1Char('\r') + j.faddr.str() + QLatin1Char('\r') + j.finstr.str();
    stop->SSuburb = j.fromsub.str();
    stop->SCode = j.frs;
    stop->SPostcode = 0;
    stop->pieces = j.pcs;
    stop->isPickup = true;
    return stop;
}

} // namespace

std::unique_ptr<TQivJob> ManifestDocketJob(const tman &manifest, TDateTime start, TDateTime finish)
{
    // Only the two end entries are read, so a null between them does not matter. With a single job
    // both stops come from the same record.
    if (manifest.manJobs.isEmpty() || !manifest.manJobs.first() || !manifest.manJobs.last())
        return nullptr;
    const tmanjob &first = *manifest.manJobs.first();
    const tmanjob &last = *manifest.manJobs.last();
    auto job = std::make_unique<TQivJob>();
    job->book = 999999;
    job->bday = job->dday = ManifestDayDate(manifest.manDate);
    job->clno = first.cust.str().left(10);
    job->company = manifest.manCompany;
    job->caller = QStringLiteral("Automatic");
    job->ref1 = QStringLiteral("Manifest %1").arg(manifest.manno).left(30);
    job->driver = manifest.manDriverNumber;
    job->multiDrno[0] = job->driver;

    auto pickup = DocketStop(first);
    pickup->SArrive = start;
    // The stop arrives at the start of the whole run but leaves at the first job's own pick-up
    // time; the two can come from different jobs.
    pickup->SLeave = pickup->StopDone = first.time_p;
    auto drop = DocketStop(last);
    drop->SArrive = last.arriveDel;
    drop->SLeave = drop->StopDone = finish;
    auto line = std::make_unique<TService>();
    line->basis = 'T';
    line->cstart = line->dstart = start;
    line->cfinish = line->dfinish = finish;
    // The line hangs on the drop, and the stops go in running order. Each pointer is empty once
    // moved, so everything must be filled in before this.
    drop->SServices.push_back(std::move(line));
    job->Stops.push_back(std::move(pickup));
    job->Stops.push_back(std::move(drop));
    return job;
}

TFManifestDocket::TFManifestDocket(const tman &manifest, QWidget *parent)
    : SetTimeDialog(SetTime::SetTimeVariant::Docket(), parent)
{
    setObjectName(QStringLiteral("TFManifestDocket"));
    SetTime::SetTimeModel &m = model();
    m.manifestId = manifest.manid;
    m.manifestNo = manifest.manno;
    TDateTime start = 0, finish = 0;
    ManifestDocketTimes(manifest, &start, &finish);
    m.fromtime = start;
    m.tootime = finish;
    if (auto job = ManifestDocketJob(manifest, start, finish)) {
        // The day is copied out first because job may already be empty by the time a second
        // argument reading it is evaluated.
        const TDateTime day = job->bday;
        m.SetJob(std::move(job), day);
    }
}

bool ShowManifestDocket(const tman &manifest, int &doc, TDateTime &docday)
{
    // Cleared first so that the early return also reports 0 and 0.
    doc = 0;
    docday = 0;
    TFManifestDocket window(manifest, QApplication::activeWindow());
    // Prepare() is reached only when the model has a job.
    if (!window.Built() || !window.Prepare())
        return false;
    const bool ok = window.exec() == QDialog::Accepted;
    doc = window.model().doc;
    docday = window.model().docday;
    return ok;
}
