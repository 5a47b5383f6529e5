/*
 * Builds run-sheet stops and pre-allocated jobs from a job row and manages the ownership of their
 * actions. Both builders get their legs from MakeRsLeg; a stop wraps each leg in an action, while
 * a pre-allocated job holds the legs directly. An action keeps its object as an untyped pointer,
 * so its actionType decides how the object is read and how it is freed.
 */
#include "model/RunSheetRecords.h"

#include "model/TListJob.h"

#include <algorithm>

namespace {

void DeleteAction(TrsAction *a)
{
    if (!a)
        return;
    // The object must be cast back to its real class for the right destructor to run, so a further
    // owning action type needs a branch here.
    if (a->actionType == RsActionJob)
        delete static_cast<TrsJob *>(a->actionObject);
    else if (a->actionType == RsActionPoint)
        delete static_cast<TrsSEMR *>(a->actionObject);
    delete a;
}

void AddPart(QString &out, const QString &part)
{
    if (!part.isEmpty())
        out += part + QStringLiteral(", ");
}

} // namespace

TrsActionPtr MakeRsAction(int actionType, void *object)
{
    // The type must match the object's real class, because DeleteAction and the casts in ActionJob
    // and ActionPoint rely on it.
    auto *a = new TrsAction;
    a->actionType = actionType;
    a->actionObject = object;
    return TrsActionPtr(a, DeleteAction);
}

TrsJob *ActionJob(const TrsAction *action)
{
    return action && action->actionType == RsActionJob ? static_cast<TrsJob *>(action->actionObject) : nullptr;
}

TrsSEMR *ActionPoint(const TrsAction *action)
{
    return action && action->actionType == RsActionPoint ? static_cast<TrsSEMR *>(action->actionObject) : nullptr;
}

void TrsStop::SortActions()
{
    std::stable_sort(actionsList.begin(), actionsList.end(),
                     [](const TrsActionPtr &a, const TrsActionPtr &b) { return a->sequence < b->sequence; });
}

TrsActionPtr TrsStop::Detach(const TrsAction *action)
{
    for (auto it = actionsList.begin(); it != actionsList.end(); ++it)
        if (it->get() == action) {
            // The pointer is moved out before the erase, so erasing destroys only an empty slot.
            // It takes its deleter along, and the new holder still frees the leg or point. The
            // stop's totals are not adjusted here.
            TrsActionPtr out = std::move(*it);
            actionsList.erase(it);
            return out;
        }
    // This pointer type has a function pointer as deleter and cannot be default-constructed, so
    // the empty result is given one that does nothing.
    return TrsActionPtr(nullptr, [](TrsAction *) {});
}

QString TrsStop::FirstActionAddress() const
{
    if (actionsList.empty())
        return {};
    const TrsAction *a = actionsList.front().get();
    QString out;
    if (const TrsJob *j = ActionJob(a)) {
        // For example "1 High St" with suburb "Carlton" and postcode 3053 gives "1 High St,
        // Carlton 3053".
        AddPart(out, j->address1);
        AddPart(out, j->address2);
        AddPart(out, j->address3);
        if (!j->suburb.isEmpty())
            out += j->suburb + QLatin1Char(' ') + QString::number(j->postcode);
    } else if (const TrsSEMR *p = ActionPoint(a)) {
        AddPart(out, p->address);
        if (!p->suburb.isEmpty())
            out += p->suburb + QLatin1Char(' ') + QString::number(p->postcode);
    }
    return out;
}

// Defined here because destroying lj needs the complete TListJob, which the header only declares.
TrsPreallocJob::TrsPreallocJob() = default;
TrsPreallocJob::~TrsPreallocJob() = default;

int PostcodeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

std::unique_ptr<TrsJob> MakeRsLeg(const TListJob &job, int index)
{
    auto leg = std::make_unique<TrsJob>();
    // The index is not checked: it must be from 0 to one below the number of stops.
    const TListJobStop &s = *job.stops[size_t(index)];
    leg->refNumber = job.book;
    leg->custCode = job.CustName.str();
    leg->address1 = s.addr.str();
    leg->address2 = s.addr2.str();
    leg->suburb = s.sub.str();
    leg->suburbNo = s.subno;
    leg->postcode = s.pcode;
    leg->legSeq = index + 1;
    return leg;
}

std::unique_ptr<TrsStop> MakeStopFromJob(const TListJob &job, int lineCount)
{
    auto stop = std::make_unique<TrsStop>();
    stop->sequence = lineCount;
    stop->address1 = job.faddr.str();
    stop->suburb = job.fromsub.str();
    stop->state = job.fstate.str();
    stop->suburbNo = -1;
    stop->postcode = PostcodeNumber(job.fpcode.str());
    stop->expanded = true;
    for (int i = 0; i < int(job.stops.size()); ++i)
        stop->actionsList.push_back(MakeRsAction(RsActionJob, MakeRsLeg(job, i).release()));
    stop->totalActions = stop->totalJobs = int(stop->actionsList.size());
    return stop;
}

std::unique_ptr<TrsPreallocJob> MakePreallocFromJob(const TListJob &job)
{
    auto p = std::make_unique<TrsPreallocJob>();
    p->lj = std::make_unique<TListJob>();
    p->lj->Assign(job);
    p->custCode = job.CustName.str();
    for (int i = 0; i < int(job.stops.size()); ++i)
        p->actionsList.push_back(MakeRsLeg(job, i));
    p->numStops = int(p->actionsList.size());
    return p;
}
