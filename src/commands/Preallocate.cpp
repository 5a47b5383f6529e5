// Pre-allocation: the driver rules, then "preallocate" with the ban override.
#include "commands/CommandServices.h"
#include "commands/CommandSupport.h"
#include "commands/DespatchCommands.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/TListJob.h"
#include "platform/Beep.h"

#include <cmath>

bool CheckPreAllocNoteCodes(TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    return CheckNoteCodes(*job, PrefPreAllocWarningNoteCodes);
}

// True means go on: an empty preference or a job with none of the listed codes passes without a
// question, and only a match leaves it to the user.
bool CheckPreAllocServiceCodes(TListJob *row, const QString &despno)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    if (PrefPreAllocWarningServiceCodes.isEmpty())
        return true;
    const QStringList codes = ListedServiceCodes(*job, PrefPreAllocWarningServiceCodes);
    if (codes.isEmpty())
        return true;
    return AskOkCancel(ServiceCodesQuestion(job->book, codes, QStringLiteral("pre-allocate"), despno));
}

namespace {

// Falls back to the bare number when the code is outside the table or its entry is empty, so the
// warning still names something.
QString ComplianceName(int code)
{
    if (code >= 0 && code <= ComplianceLast && !ComplianceCodes[size_t(code)].isEmpty())
        return ComplianceCodes[size_t(code)];
    return QString::number(code);
}

// Rule 5: consecutive days worked; a warning accepted needs a note stored.
bool CheckDaysWorked(const TListJob &job, const TDriverFacts &d)
{
    if (!PrefCheckDriversWorkingDays || !d.exists)
        return true;
    const TDateTime today = Today();
    // The time of day is dropped so that whole days compare: a job at 45001.6 counts as day 45001,
    // which equals today + 1 when today is 45000.
    const TDateTime day = std::floor(job.time);
    QString text;
    // With 7 days worked, a job for today, earlier or tomorrow asks; with 6, only one for tomorrow
    // does. A job two days ahead passes without a question.
    if (d.drDaysWorked > 6 && day <= today)
        text = QStringLiteral("Driver %1 has worked %2 days consecutively. \rAre you sure you want to allocate this job?")
                   .arg(d.despno)
                   .arg(d.drDaysWorked);
    else if (d.drDaysWorked > 5 && day == today + 1)
        text = QStringLiteral("Driver %1 has worked %2 days consecutively and this job is for tomorrow which will push "
                              "the driver past 7 days.\rAre you sure you want to allocate this job?")
                   .arg(d.despno)
                   .arg(d.drDaysWorked);
    if (text.isEmpty())
        return true;
    if (!AskYesNo(MsgKind::Warning, text))
        return false;
    // A Yes alone is not enough: without a note from AddJobNote, or with one that could not be
    // stored, the rule fails and the pre-allocation is not sent.
    const std::unique_ptr<TNote> note =
        CommandServices.AddJobNote(job.book, job.CustName, QStringLiteral("Reason to Override"));
    if (!note)
        return false;
    // A link waiting for another request refuses the note at once.
    if (!FQivP || !FQivP->AddQivPNote(job.book, job.bday, note.get())) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(FQivP)));
        return false;
    }
    return true;
}

// True means refuse. Equal company codes pass, as do a draffil of CR and a rate of RTN or XPU; a
// driver that was not found is let through.
bool CrossCompanyRefused(const TListJob &job, const TDriverFacts &d)
{
    if (!PrefNoCrossCompany || CompanyCount <= 1 || !d.exists)
        return false;
    // A company number outside the table gives an empty code, which matches only a driver whose
    // drcompany is blank.
    const QString jobCompany = job.company >= 0 && job.company < MaxCompanies
                                   ? CompanyCodes[size_t(job.company)].trimmed()
                                   : QString();
    if (jobCompany.compare(d.drcompany.trimmed(), Qt::CaseInsensitive) == 0)
        return false;
    if (d.draffil.trimmed().compare(QLatin1String("CR"), Qt::CaseInsensitive) == 0)
        return false;
    const QString rate = job.rate.trimmed();
    if (rate.compare(QLatin1String("RTN"), Qt::CaseInsensitive) == 0
        || rate.compare(QLatin1String("XPU"), Qt::CaseInsensitive) == 0)
        return false;
    return true;
}

} // namespace

// Runs the rules in order and stops at the first that fails, before any "preallocate" request goes
// out. When the driver is not found (`exists` false), the finish, compliance, days and company
// rules are skipped, while note and service codes are still checked.
bool DCPreallocate(int drno, TListJob *row)
{
    const auto held = CopyRow(row);
    if (!held)
        return false;
    const TListJob &job = *held;
    const TDriverFacts d = DriverFacts(drno);

    // 1. finished
    if (d.exists && d.drfinish != 0 && Today() > std::floor(d.drfinish)) {
        // The finish day itself still passes: a drfinish of 45000.5 is accepted while today is
        // 45000 and refused from 45001. Today is compared, not the job's day.
        Beep();
        ShowErrorMessage(QStringLiteral("Driver %1 has finished work on %2").arg(d.despno, DateTextBlank(d.drfinish)));
        return false;
    }
    // 2. compliance: the codes this job requires that the driver lacks
    if (d.exists && !job.compliance.isEmpty()) {
        // Collected in full so that one question names every gap: a job needing 2 and 5 with a
        // driver holding 5 asks about 2 only.
        QStringList missing;
        for (int code : job.compliance)
            if (!d.compliance.contains(code))
                missing << ComplianceName(code);
        if (!missing.isEmpty()
            && !AskYesNo(MsgKind::Warning, QStringLiteral("Driver %1 is NOT compliant in %2 \rAre you sure you want to "
                                                          "allocate this job?")
                                               .arg(d.despno, missing.join(QLatin1Char(',')))))
            return false;
    }
    // 3. notes, 4. service codes
    if (!CheckNoteCodes(job, PrefPreAllocWarningNoteCodes))
        return false;
    if (!CheckPreAllocServiceCodes(held.get(), d.despno))
        return false;
    // 5. days worked
    if (!CheckDaysWorked(job, d))
        return false;
    // 6. company
    if (CrossCompanyRefused(job, d)) {
        Beep();
        ShowErrorMessage(QStringLiteral("You can not allocate jobs from one company directly to another companies drivers"));
        return false;
    }
    // 7 to 10. the request, again with override after an accepted ban
    bool override = false;
    // Each round builds a new request. Only a Yes to a ban goes round again, with override set;
    // success, a No or another failure ends the loop.
    for (;;) {
        TDCRequest r("job", QStringLiteral("preallocate"));
        r.Book(job).BdayText(job).Optr().AddIf(override, "override", "true").Area(job).Add("driver", drno);
        if (r.SendJudged())
            return true;
        const TReplyJudgement j = r.Judge();
        // The server's own message; a failure without one (a busy link, no
        // reply, no section or status) says what went wrong.
        const QString given = GetAttrText(j.node, "message");
        const QString message = given.isEmpty() ? j.reason : given;
        const QString from = job.fromsub.trimmed();
        // This tests the server's text, not the fallback reason, and is case-sensitive, so a
        // failure without a message does not offer the override.
        if (given.contains(QLatin1String("banned"))) {
            if (AskYesNo(MsgKind::Confirmation,
                         QStringLiteral("Failed to Pre-Allocate job %1 from %2\r%3\rDo you want to do this anyway?")
                             .arg(job.book)
                             .arg(from, message),
                         MsgResult::No)) {
                override = true;
                continue;
            }
            return false;
        }
        ShowErrorMessage(QStringLiteral("Failed to Pre-Allocate job %1 from %2\r%3").arg(job.book).arg(from, message));
        return false;
    }
}
