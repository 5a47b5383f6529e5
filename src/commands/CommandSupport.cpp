/*
 * Gives the commands their own copies of a job and a driver, puts questions to the despatcher as
 * plain true or false, and words codes and durations for those questions. Taking the copies first
 * means the dialogs and requests that follow don't lean on live records. A missing driver list is
 * treated like an unknown driver. CheckNoteCodes is the one helper here that asks the server.
 */
#include "commands/CommandSupport.h"

#include "commands/DespatchRequest.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"

#include <cmath>

std::unique_ptr<TListJob> CopyRow(const TListJob *job)
{
    if (!job)
        return nullptr;
    auto copy = std::make_unique<TListJob>();
    copy->Assign(*job);
    return copy;
}

TDriverFacts DriverFacts(int drno)
{
    TDriverFacts f;
    f.number = drno;
    // With no such driver, exists stays false, the other values keep their defaults and the number
    // stands in for the display number, so messages can still name the driver.
    const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    if (!d) {
        f.despno = QString::number(drno);
        return f;
    }
    f.exists = true;
    f.despno = d->GetDriverDisplayNumber();
    f.drname = d->drname;
    f.drcompany = d->drcompany;
    f.draffil = d->draffil;
    f.drclass = d->drclass;
    f.drrego = d->drrego;
    f.drfinish = d->drfinish;
    f.drlexpires = d->drlexpires;
    f.drBreakStart = d->drBreakStart;
    f.drregoExp = d->drregoExp;
    f.drDaysWorked = d->drDaysWorked;
    f.drMaxCarryWeight = d->drMaxCarryWeight;
    f.gvm = d->gvm;
    f.tare = d->tare;
    f.isdg = d->isdg;
    f.compliance = d->compliance;
    return f;
}

QString DriverDisplayNumber(int drno)
{
    const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    return d ? d->GetDriverDisplayNumber() : QString::number(drno);
}

bool AskYesNo(MsgKind kind, const QString &text, MsgResult defaultButton)
{
    // Anything but Yes counts as a refusal.
    return MessageDialog(kind, text, MsgButtons::YesNo, defaultButton) == MsgResult::Yes;
}

bool AskOkCancel(const QString &text)
{
    return MessageDialog(MsgKind::Confirmation, text, MsgButtons::OkCancel) == MsgResult::Ok;
}

void Refuse(const QString &text)
{
    ShowErrorMessage(text);
}

QStringList ListedServiceCodes(const TListJob &job, const QStringList &list)
{
    // Codes keep the job's spelling, rate first. A code that is both rate and extra is listed
    // twice, which also makes the question say "codes".
    QStringList out;
    auto listed = [&list](const QString &code) {
        const QString c = code.trimmed();
        return !c.isEmpty() && list.contains(c, Qt::CaseInsensitive);
    };
    if (listed(job.rate))
        out << job.rate.trimmed();
    for (int i = 1; i <= 5; ++i)
        if (listed(job.extra[size_t(i)]))
            out << job.extra[size_t(i)].trimmed();
    return out;
}

QString ServiceCodesQuestion(int book, const QStringList &codes, const QString &verb, const QString &despno)
{
    return QStringLiteral("Job ") + QString::number(book) + QStringLiteral(" contains the following service ")
           + (codes.size() == 1 ? QStringLiteral("code") : QStringLiteral("codes")) + QStringLiteral(" \"")
           + codes.join(QStringLiteral(", ")) + QStringLiteral("\". Are you sure you want to ") + verb
           + QStringLiteral(" to driver ") + despno + QStringLiteral("?");
}

bool CheckNoteCodes(const TListJob &job, const QStringList &codes)
{
    if (codes.isEmpty())
        return true;
    TDCRequest r("listnotes");
    r.Book(job).BdayNumber(job);
    if (!r.Send())
        return true;
    // The notes are read from the copy of the reply: the questions may run
    // other requests.
    const pugi::xml_node section = r.FirstSection();
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || QString::fromUtf8(n.name()).compare(QLatin1String("note"), Qt::CaseInsensitive) != 0)
            continue;
        const QString code = GetAttrText(n, "code");
        if (!codes.contains(code, Qt::CaseInsensitive))
            continue;
        const QString text = QStringLiteral("WARNING, Job has the following note:\r\rcode: ") + code
                             + QStringLiteral("\rNote: ") + GetNodeText(n) + QStringLiteral("\r\rDo you want to continue?");
        // Only an explicit No stops the run; any other result moves on to the next note.
        if (MessageDialog(MsgKind::Warning, text, MsgButtons::YesNo) == MsgResult::No)
            return false;
    }
    return true;
}

int WholeMinutes(TDateTime from, TDateTime to)
{
    // A difference of fractional days can land just under a full minute, and cutting it off would
    // lose that minute, so it is rounded to milliseconds first. Cutting then goes towards zero: 90
    // seconds back gives -1.
    const double ms = std::round((to - from) * MSecsPerDay);
    return int(std::trunc(ms / 60000.0));
}

QString SignedDurationText(int minutes)
{
    // The sign is written once in front; dividing -90 directly would put a minus in both the hours
    // and the minutes.
    const int m = std::abs(minutes);
    return (minutes < 0 ? QStringLiteral("-") : QString())
           + QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}
