// The drop-box, asset and manifest-job commands (true only on "SUCCESS",
// with the reason of a failure for the caller) and the docket-lock test
// (false only when the server answers "LOCKED"). None of them writes
// DCLastError.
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

// True only when the section says "SUCCESS"; otherwise `why` (when given)
// learns the reason.
bool Judge(const TDCRequest &r, bool sent, QString *why, const char *section = "job")
{
    const pugi::xml_node s = sent ? r.Section(section) : pugi::xml_node();
    if (s && IsSuccess(s))
        return true;
    if (why)
        *why = FailureReason(r, section);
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
    return Judge(r, r.Send(), why);
}

bool DCBoxUnpreallocate(TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("boxunpreallocate"));
    BoxHead(r, job->drno, job->book).BdayText(*job);
    return Judge(r, r.Send(), why);
}

bool DCBoxAllocate(int drno, int book, int bday, bool override, int dperc, QString *why)
{
    if (book <= 0)
        return false;
    TDCRequest r("job", QStringLiteral("boxallocate"));
    BoxHead(r, drno, book).Add("bday", DayNumberToDateAttr(bday)).AddIf(dperc > 0, "dperc", dperc).AddIf(override, "override", "true");
    return Judge(r, r.Send(), why);
}

bool DCForceToBox(TListJob *row, int boxno, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("forcetobox"));
    BoxHead(r, job->drno, job->book).BdayNumber(*job).Add("boxno", boxno);
    return Judge(r, r.Send(), why);
}

bool DCAddJobAsset(TListJob *row, const TAsset *asset, QString *why)
{
    const auto job = CopyRow(row);
    if (!job || !asset)
        return false;
    TDCRequest r("asset", QStringLiteral("add"));
    r.Optr().Book(*job).BdayNumber(*job).Add("asset", asset->id);
    return Judge(r, r.Send(), why, "asset");
}

bool DCDocketLockTest(TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("docketlock", QStringLiteral("test"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr();
    const bool sent = r.Send();
    // An unknown lock is not taken as free: the caller would uncomplete.
    if (!sent || !r.Section("docketlock"))
        return false;
    return JudgeLocked(r, sent, "docketlock");
}

bool DCUnmanifest(TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("manifestunmanifest"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr();
    return Judge(r, r.Send(), why);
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
    return Judge(r, r.Send(), why);
}

bool DCManifestForceSequence(TListJob *row, int manifestId, int seq, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("manifestforcesequence"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr().Add("manifestid", manifestId).Add("manifestseq", seq);
    return Judge(r, r.Send(), why);
}

bool DCManJobForceSequence(const tmanjob *job, int manifestId, int seq, QString *why)
{
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("manifestforcesequence"));
    r.Add("book", job->book).BdayBooked(job->time_b, job->bday).Optr().AddIf(job->driver > 0, "driver", job->driver)
        .Add("manifestid", manifestId).Add("manifestseq", seq);
    return Judge(r, r.Send(), why);
}

bool DCManifestDeliveryWindow(TListJob *row, int dws, int dwf, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("manifestdeliverywindow"));
    r.Book(*job).BdayBooked(job->time_b, job->bday).Optr().Add("dws", dws).Add("dwf", dwf);
    return Judge(r, r.Send(), why);
}
