// The drop-box, asset and manifest-job commands (the one judgement, with the
// reason of a failure for the caller) and the docket-lock test. The box and
// asset commands read the STATUS of an answer they find, and take a reply
// without it as done; the manifest commands and the docket-lock test read
// no STATUS: only a refusal fails them. The docket-lock test tells a lock
// the server reports from any other refusal.
#include "commands/CommandSupport.h"
#include "commands/DespatchCommands.h"
#include "core/SharedRecords.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"

namespace {

// optr, driver, time (the server's clock), book: the head of every box request.
TDCRequest &BoxHead(TDCRequest &r, int drno, int book)
{
    return r.Optr().Add("driver", drno).Time("time", ServerNow()).Add("book", book);
}

// The section's STATUS (any of them, in any case) is "LOCKED".
bool SaysLocked(const pugi::xml_node &section)
{
    for (pugi::xml_attribute a = section.first_attribute(); a; a = a.next_attribute())
        if (qstricmp(a.name(), "STATUS") == 0
            && QString::fromUtf8(a.value()).trimmed().compare(QLatin1String("LOCKED"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool DCBoxPreallocate(int drno, TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("boxpreallocate"));
    BoxHead(r, drno, job->book).BdayText(*job);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::StatusIfSection);
}

bool DCBoxUnpreallocate(TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("boxunpreallocate"));
    BoxHead(r, job->drno, job->book).BdayText(*job);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::StatusIfSection);
}

bool DCBoxAllocate(int drno, int book, int bday, bool override, int dperc, QString *why)
{
    if (book <= 0)
        return false;
    TDCRequest r("job", QStringLiteral("boxallocate"));
    BoxHead(r, drno, book).Add("bday", DayNumberToDateAttr(bday)).AddIf(dperc > 0, "dperc", dperc).AddIf(override, "override", "true");
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::StatusIfSection);
}

bool DCForceToBox(TListJob *row, int boxno, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("forcetobox"));
    BoxHead(r, job->drno, job->book).BdayNumber(*job).Add("boxno", boxno);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::StatusIfSection);
}

bool DCAddJobAsset(TListJob *row, const TAsset *asset, QString *why)
{
    const auto job = CopyRow(row);
    if (!job || !asset)
        return false;
    TDCRequest r("asset", QStringLiteral("add"));
    r.Optr().Book(*job).BdayNumber(*job).Add("asset", asset->id);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::StatusIfSection);
}

bool DCDocketLockTest(TListJob *row, QString *why, bool *locked)
{
    if (locked)
        *locked = false;
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("docketlock", QStringLiteral("test"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr();
    // Free unless the server says otherwise: a lock ("LOCKED"), another
    // refusal or no reply is not free, or the caller would uncomplete.
    if (r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly))
        return true;
    // Only the server's own word says the docket is being modified; its
    // reason then is the server's own or none.
    const TReplyJudgement j = r.Judge();
    if (!j.another && SaysLocked(j.node)) {
        if (locked)
            *locked = true;
        if (why)
            *why = RefusalReason(j.node);
    }
    return false;
}

bool DCUnmanifest(TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("manifestunmanifest"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr();
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}

bool DCManifestJob(TListJob *row, int manifestId, int seq, int drno, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    const int driver = drno > 0 ? drno : (job->drno > 0 && job->time_a > 0 ? job->drno : 0);
    TDCRequest r("job", QStringLiteral("manifestmanifest"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr().Add("manifestid", manifestId).Add("manifestseq", seq)
        .AddIf(driver > 0, "driver", driver);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}

bool DCManifestForceSequence(TListJob *row, int manifestId, int seq, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("manifestforcesequence"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr().Add("manifestid", manifestId).Add("manifestseq", seq);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}

bool DCManJobForceSequence(const tmanjob *job, int manifestId, int seq, QString *why)
{
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("manifestforcesequence"));
    r.Add("book", job->book).BdayBooked(job->time_b, job->bday).Optr().AddIf(job->driver > 0, "driver", job->driver)
        .Add("manifestid", manifestId).Add("manifestseq", seq);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}

bool DCManifestDeliveryWindow(TListJob *row, int dws, int dwf, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("manifestdeliverywindow"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr().Add("dws", dws).Add("dwf", dwf);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}
