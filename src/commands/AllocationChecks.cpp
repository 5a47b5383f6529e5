// The allocation road before a confirmation: the payload check with its
// "cor" record and the site's twenty allocation rules.
#include "commands/CommandServices.h"
#include "commands/CommandSupport.h"
#include "commands/DespatchCommands.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"

#include <cmath>

namespace {

// Customer, basis and rate codes match whatever their letter case or surrounding blanks, so "pr "
// equals "PR".
bool SameText(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A weight in grams as whole kilograms, the remainder dropped.
int WholeKg(int grams)
{
    return grams / 1000;
}

// "%.3f" with "." whatever the locale.
QString Kg3(int grams)
{
    return QString::number(grams / 1000.0, 'f', 3);
}

// What a refusal of the checks leaves behind, said after its reason: the
// checks run on a job already pre-allocated to its driver (a drop, a right
// click or the recommendation pre-allocates first), and a refused
// confirmation leaves it so. Set while CanAllocateJob runs.
QString g_leftBehind;

// Sets the closing sentence for as long as one CanAllocateJob runs. The destructor puts the
// previous text back on whichever return is taken, so a refusal made outside such a run carries no
// sentence of an earlier job. Copying is barred because a second destructor would restore the text
// twice. A job with no driver gets an empty sentence.
class TLeftBehind {
public:
    explicit TLeftBehind(const TListJob &job)
        : m_before(g_leftBehind)
    {
        g_leftBehind = job.drno > 0 ? QStringLiteral("\rJob %1 stays pre-allocated to driver %2.")
                                          .arg(job.book)
                                          .arg(DriverDisplayNumber(job.drno))
                                    : QString();
    }
    ~TLeftBehind() { g_leftBehind = m_before; }
    TLeftBehind(const TLeftBehind &) = delete;
    TLeftBehind &operator=(const TLeftBehind &) = delete;

private:
    QString m_before;
};

// A refusal of the allocation checks, with what it leaves behind.
void RefuseAllocation(const QString &text)
{
    Refuse(text + g_leftBehind);
}

// Reads a driver file's day number into a date; false for zero, negative or impossible dates.
// 1240315 gives 124, which is below 1800 and becomes 2024, then month 3 and day 15; 20240315 gives
// 2024 at once and the same date.
bool ValidDayNumber(int dn, TDateTime *date)
{
    // Day numbers ((year - 1900) * 10000 + month * 100 + day) and the
    // yyyymmdd form of the driver file both read.
    if (dn <= 0)
        return false;
    int year = dn / 10000;
    if (year < 1800)
        year += 1900;
    return TryEncodeDate(year, dn / 100 % 100, dn % 100, date);
}

} // namespace

// Weighs the driver's open work plus this job against gvm less tare, and asks when it doesn't fit.
// True lets the allocation go on. The answer is sent to the server as a "cor" record whether it
// was Yes or No.
bool CheckPayload(TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    if (!ChainOfResponsibility)
        return true;
    const TDriverFacts d = DriverFacts(job->drno);
    // Without a driver record, or with either figure at zero, no payload can be worked out, so the
    // job passes with no question and no record.
    if (!d.exists || d.gvm == 0 || d.tare == 0)
        return true;
    // Weights are summed wide: no set of pushed rows can overflow the sums.
    qint64 onWeight = 0, waitWeight = 0;
    int onCount = 0, waitCount = 0;
    if (JobListHandler) {
        for (const auto &r : JobListHandler->_activeJobList) {
            // Only this driver's rows with time_a set and both time_c and time_mc still zero count
            // towards the load.
            if (r->drno != job->drno || r->time_a == 0 || r->time_c != 0 || r->time_mc != 0)
                continue;
            // The job may already be in the list under this driver. Its own weight is added after
            // the loop, so counting it here would double it.
            if (r->book == job->book && r->bday == job->bday)
                continue;
            if (r->mobstat == QLatin1Char('F'))
                continue;
            // Rows with time_p set are kept apart because the record reports them separately:
            // odweight and ocount hold these alone, adweight and acount hold both groups.
            if (r->time_p > 0) {
                onWeight += WholeKg(r->dwgt);
                ++onCount;
            } else {
                waitWeight += WholeKg(r->dwgt);
                ++waitCount;
            }
        }
    }
    // Grams are cut to kilograms job by job, before summing: two jobs of 1999 g count as 2 kg, not
    // 3.
    const qint64 own = WholeKg(job->dwgt);
    const qint64 load = onWeight + waitWeight + own;
    const qint64 payload = qint64(d.gvm) - d.tare;
    // The load must stay below the payload. With gvm 4500 and tare 2500 the payload is 2000: a
    // load of 1999 passes, 2000 already asks.
    if (payload > load)
        return true;
    const bool yes = AskYesNo(MsgKind::Warning,
                              QStringLiteral("Drivers Payload is %1, current allocated work + this job is %2\r"
                                             "Are you sure you want to allocate this job?")
                                  .arg(payload)
                                  .arg(load));
    // Sent for both answers; the type alone tells an accepted overload from a declined one.
    TDCRequest r("cor", QStringLiteral("add"));
    r.Add("driver", job->drno)
        .Add("type", yes ? "allocation" : "abortallocation")
        .Add("payload", payload)
        .Book(*job)
        .BdayNumber(*job)
        .Add("adweight", onWeight + waitWeight)
        .Add("acount", waitCount + onCount)
        .Add("odweight", onWeight)
        .Add("ocount", onCount)
        .Add("assigndwgt", own)
        .Optr();
    // An overload is allocated only with its record kept; a declined one
    // stops the allocation whatever became of its record.
    QString why;
    if (!r.SendJudged(&why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly)) {
        RefuseAllocation(RefusalText(yes ? QStringLiteral("The payload record was not saved, so the job was not allocated.")
                                         : QStringLiteral("The payload record was not saved."),
                                     why));
        return false;
    }
    return yes;
}

// Asks the note-code questions on their own, with the same code list as the first rule of
// CanAllocateJob. A missing row counts as a refusal.
bool CheckAllocNoteCodes(TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    return CheckNoteCodes(*job, PrefAllocWarningNoteCodes);
}

// Keeps two different customers of the MixedFreightCustomers list off one driver on the same day.
// A job whose customer isn't on the list passes at once, whatever else the driver carries.
bool CheckMixedFreightCustomers(TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    const QString client = job->client.trimmed().toUpper();
    if (MixedFreightCustomers.isEmpty() || !MixedFreightCustomers.contains(client))
        return true;
    if (!JobListHandler)
        return true;
    QString other;
    for (const auto &r : JobListHandler->_activeJobList) {
        // Rows of the same customer are no conflict, so a driver can take several jobs for one
        // listed customer. Completion times aren't looked at here, unlike in the payload check.
        if (r->drno != job->drno || r->time_a == 0 || SameText(r->client, job->client))
            continue;
        // The whole part of a TDateTime is its day, so 45000.25 and 45000.75 fall on the same day
        // and conflict.
        if (std::floor(r->time) != std::floor(job->time))
            continue;
        if (!MixedFreightCustomers.contains(r->client.trimmed().toUpper()))
            continue;
        // One conflicting row is enough to refuse; its customer is the one named in the message.
        other = r->client.trimmed();
        break;
    }
    if (other.isEmpty())
        return true;
    RefuseAllocation(QStringLiteral("Driver %1 has a job for customer %2 already assigned\r"
                          "You cannot allocate jobs for %3 to this driver as well")
               .arg(DriverDisplayNumber(job->drno), other, job->client.trimmed()));
    return false;
}

namespace {

bool Confirm(const QString &text)
{
    return AskYesNo(MsgKind::Confirmation, text);
}

bool Warn(const QString &text)
{
    return AskYesNo(MsgKind::Warning, text);
}

// Rule 14: the driver's hours today.
bool CheckDriverHours(const TListJob &job, const TDriverFacts &d)
{
    // A limit of zero or less switches the rule off.
    if (PrefCheckMinutesOnAllocation <= 0 || !d.exists)
        return true;
    const TDateTime now = ServerNow();
    // TDateTime counts in days, so 0.5 is twelve hours: at 08:00 a job for 19:59 is checked and
    // one for 20:00 is not.
    if (!(job.time < now + 0.5))
        return true;
    // The driver number indexes the table directly, so it must be in range before the read. A zero
    // entry means no known start, and the rule passes.
    if (job.drno < 1 || job.drno >= DriverTableSize || DriverStartTimes[size_t(job.drno)] == 0)
        return true;
    TDateTime start = DriverStartTimes[size_t(job.drno)];
    int extra = 0;
    TDCRequest r("drhours", QStringLiteral("today"));
    r.Add("drno", job.drno);
    // The server only refines the figures. If the request fails, the start time from the table
    // stands with no extra minutes, and the check still runs.
    if (r.SendJudged()) {
        const pugi::xml_node s = r.Section("drhours");
        {
            // Either the server's start replaces the table's, or its minutes are added to the time
            // since the table's start; the two are never combined.
            const TDateTime started = GetAttrDateTime(s, "started");
            if (started != 0)
                start = started;
            else
                extra = GetAttrInt(s, "mins");
        }
    }
    // A negative figure would shorten the time worked and could hide a driver over the limit.
    if (extra < 0)
        extra = 0;
    // The clock is read again because the request may have taken a while; the hours and the break
    // length both use this reading.
    const TDateTime at = ServerNow();
    // A start at 06:00, a clock of 15:30 and 30 extra minutes give 570 + 30 = 600. A limit of 600
    // then asks, since only less than the limit passes.
    const int worked = WholeMinutes(start, at) + extra;
    if (worked < PrefCheckMinutesOnAllocation)
        return true;
    QString text = QStringLiteral("Driver %1 %2").arg(d.despno, d.drname) + QStringLiteral("\r");
    if (d.drBreakStart != 0)
        text += QStringLiteral("\r") + QStringLiteral("DRIVER ON BREAK - Break Started at %1 (%2 Mins)")
                                           .arg(TimeText(d.drBreakStart))
                                           .arg(WholeMinutes(d.drBreakStart, at));
    // Hours available are counted from a fixed twelve-hour day, not from the preference: 600
    // minutes worked show "10:00" and "02:00", 750 show "12:30" and "-00:30".
    text += QStringLiteral("\r")
            + QStringLiteral("Started work @%1 Driver has worked %2 hours and has %3 hours available")
                  .arg(TimeText(start), SignedDurationText(worked), SignedDurationText(12 * 60 - worked));
    text += QStringLiteral("\r\rAre you sure you want to allocate this job?");
    return Confirm(text);
}

} // namespace

// Runs the rules in order and stops at the first refusal or declined question; true only when none
// stops it. The row must already carry the driver it is meant for, since the driver's facts are
// looked up from its drno.
bool CanAllocateJob(TListJob *row)
{
    // The rules read this copy, so a change to the live row while a dialog is open can't mix old
    // and new values.
    const auto held = CopyRow(row);
    if (!held)
        return false;
    const TListJob &job = *held;
    // Needs a named variable: a temporary would be destroyed at once and the refusals below would
    // lose their closing sentence.
    const TLeftBehind leftBehind(job);
    // Driver facts and the date are each read once, so a run that passes midnight judges its date
    // rules by one day.
    const TDriverFacts d = DriverFacts(job.drno);
    const TDateTime today = Today();

    // 1 to 3
    if (!CheckNoteCodes(job, PrefAllocWarningNoteCodes))
        return false;
    if (!CheckMixedFreightCustomers(held.get()))
        return false;
    // A Yes here has already sent its "allocation" record before the later rules run.
    if (!CheckPayload(held.get()))
        return false;
    // 4. distance
    if (WarnOnAllocationMaxDistance > 0 && SameText(job.basis, QStringLiteral("D"))
        && job.qty > WarnOnAllocationMaxDistance && !Confirm(MaxDistMessage))
        return false;
    // 5. site "dorq"
    if (SameText(ClientCode, QStringLiteral("dorq")) && SameText(job.rate, QStringLiteral("PR"))
        && !Confirm(QStringLiteral("Are you sure you want to allocate this?")))
        return false;
    // 6. future date
    if (PrefConfirmFutureAlloc) {
        // Site "tolmey" gets one day more: on the 10th a job for the 11th asks elsewhere, but
        // there only from the 12th on.
        const TDateTime limit = SameText(ClientCode, QStringLiteral("tolmey")) ? today + 1 : today;
        if (std::floor(job.time) > limit
            && !Confirm(QStringLiteral("This job is for a future date. Are you sure you want to allocate this?")))
            return false;
    }
    // 7. despatch note
    if (PrefDespatchNoteOnAllocation && !job.despnote.trimmed().isEmpty()
        && !Confirm(job.despnote.trimmed() + QStringLiteral("\rDo you still want to allocate this job?")))
        return false;
    // Without a driver record these rules have nothing to test and are skipped, as are the licence
    // and registration rules further down.
    if (d.exists) {
        // 8. finished
        if (d.drfinish != 0 && today > std::floor(d.drfinish)) {
            // The finishing day itself still takes work; the refusal starts the day after.
            const QString date = FormatDateTime(UsaSettings ? QStringLiteral("mm/dd/yy") : QStringLiteral("dd/mm/yy"),
                                                d.drfinish);
            RefuseAllocation(QStringLiteral("Driver %1 Finished on %2, you can't allocate work to them").arg(d.despno, date));
            return false;
        }
        // 9. vehicle class
        if (!d.drclass.trimmed().isEmpty() && PrefBlockAllocVehicle.contains(d.drclass.trimmed(), Qt::CaseInsensitive)) {
            RefuseAllocation(QStringLiteral("Driver has a vehicle type of \"") + d.drclass.trimmed()
                   + QStringLiteral("\"\rYou can not allocate jobs to this driver."));
            return false;
        }
        // 10. carry weight
        if (d.drMaxCarryWeight > 0 && job.dwgt > 0 && job.dwgt / 1000.0 > d.drMaxCarryWeight
            && !Confirm(QStringLiteral("Job %1 has a weight of %2kg, which exceeds the drivers maximum carry weight "
                                       "of %3kgs\rDo you still want to allocate this job?")
                            .arg(job.book)
                            .arg(Kg3(job.dwgt))
                            .arg(d.drMaxCarryWeight)))
            return false;
        // 11. payload
        if (d.tare > 0 && d.gvm > 0 && job.dwgt > 0 && job.dwgt / 1000.0 > d.gvm - d.tare
            && !Confirm(QStringLiteral("Job ") + QString::number(job.book) + QStringLiteral(" has a weight of ")
                        + Kg3(job.dwgt) + QStringLiteral("kg, which exceeds the drivers payload of ")
                        + QString::number(d.gvm - d.tare) + QStringLiteral("kg, Do you still want to allocate this job?")))
            return false;
        // 12. dangerous goods
        if (PrefWarnDG && !job.dg.trimmed().isEmpty() && !d.isdg
            && !Confirm(QStringLiteral("This load contains Dangerous Goods. Driver does not have placards. Ok to continue?")))
            return false;
    }
    // 13. jobs under scrutiny
    if (PrefJobActionedAllocWarning && JobListHandler) {
        // One flagged row is enough, so the despatcher gets a single question however many there
        // are.
        bool found = false;
        for (const auto &r : JobListHandler->_activeJobList) {
            if (r->drno <= 0 || !r->bflags.str().contains(QLatin1Char('a')) || r->time_a <= 0)
                continue;
            bool mine = r->drno == job.drno;
            // With several drivers allowed on a job, a row also counts when this driver is in one
            // of its slots 1 to 5; slot 0 isn't read.
            if (!mine && PrefAllowMultiDriver)
                for (int i = 1; i <= 5; ++i)
                    mine = mine || r->mdrno[size_t(i)] == job.drno;
            if (mine) {
                found = true;
                break;
            }
        }
        if (found && !Confirm(QStringLiteral("Driver has an active job/s currently under scrutiny - marked with a "
                                             "yellow dot.\rdo you still want to allocate this job?")))
            return false;
    }
    // 14. driver hours
    if (!CheckDriverHours(job, d))
        return false;
    // 15. ready time: offered, never stops the checks
    if (PrefPromptReadyTimeChangeForJobs
        && Warn(QStringLiteral("JOB: ") + QString::number(job.book) + QStringLiteral("\rReady time: ")
                + TimeStampText(job.time) + QStringLiteral("\rDo you want to modify the ready time before allocating?"))) {
        // The dialog gets a copy of its own, because the job under check is read-only here. Its
        // result isn't used, and the remaining rules go on with the values taken at entry.
        auto copy = CopyRow(&job);
        CommandServices.ModifyListJob(*copy);
    }
    if (d.exists) {
        // 16. licence
        if (PrefBlockDrvLicExpOnAlloc) {
            // With this preference on, a missing expiry date blocks the job just as an expired one
            // does.
            if (d.drlexpires == 0) {
                RefuseAllocation(QStringLiteral("Driver %1 %2 has no license expiry recorded, Cannot allocate job")
                           .arg(d.despno, d.drname));
                return false;
            }
            // A licence is still good on its expiry day.
            if (today > std::floor(d.drlexpires)) {
                RefuseAllocation(QStringLiteral("Driver %1 %2 license expired on the %3, Cannot allocate job")
                           .arg(d.despno, d.drname, DateTextBlank(d.drlexpires)));
                return false;
            }
        }
        // 17 to 19. registration
        TDateTime rego = 0;
        // An empty or impossible registration date skips all three registration rules instead of
        // refusing.
        if (ValidDayNumber(d.drregoExp, &rego)) {
            const QString text = DayNumberText(d.drregoExp);
            // Registration blocks only from the day after expiry. The expiry day and the day
            // before get a question instead, both under the one warning preference.
            if (PrefBlockDrvRegoExpOnAlloc && today > rego) {
                RefuseAllocation(QStringLiteral("Driver %1 %2 Rego \"%3\" has expired on the %4, Cannot allocate job")
                           .arg(d.despno, d.drname, d.drrego, text));
                return false;
            }
            if (PrefWarnDrvRegoExpTmrwOnAlloc && rego == today
                && !Warn(QStringLiteral("Driver %1 %2 Rego \"%3\" expires today (%4). Are you sure you want to "
                                        "allocate this job?")
                             .arg(d.despno, d.drname, d.drrego, text)))
                return false;
            if (PrefWarnDrvRegoExpTmrwOnAlloc && rego == today + 1
                && !Warn(QStringLiteral("Driver %1 %2 Rego \"%3\" expires tomorrow (%4). Are you sure you want to "
                                        "allocate this job?")
                             .arg(d.despno, d.drname, d.drrego, text)))
                return false;
        }
    }
    // 20. service codes
    if (!PrefAllocWarningServiceCodes.isEmpty()) {
        // This is the last rule, so the despatcher's answer is the result of the whole check.
        const QStringList codes = ListedServiceCodes(job, PrefAllocWarningServiceCodes);
        if (!codes.isEmpty())
            return AskOkCancel(ServiceCodesQuestion(job.book, codes, QStringLiteral("allocate"), d.despno));
    }
    return true;
}
