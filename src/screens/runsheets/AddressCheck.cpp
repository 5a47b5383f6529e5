/*
 * Asks the server to validate the addresses of job stops, either the doubtful stops of a list of
 * jobs or one chosen stop of a single job. Both ways call InitXML first, put one check command
 * under the document's root, add a child per stop and end in Send, which shows the failure text
 * and returns false when the reply is judged a failure.
 */
#include "screens/runsheets/AddressCheck.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"

namespace {

pugi::xml_node StartCheck(pugi::xml_node root)
{
    pugi::xml_node e = root.append_child("address");
    SetAttr(e, "command", "check");
    SetAttr(e, "user", OperatorName);
    return e;
}

bool Send(TFQivP &link)
{
    // The check is done when its section comes back not refused: a STATUS
    // is read only where the server gave one.
    const QString failure = AddressCheckFailure(
        SendAndJudge(link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::Section));
    if (failure.isEmpty())
        return true;
    ShowErrorMessage(failure);
    return false;
}

} // namespace

void AddAddressCheckStop(pugi::xml_node command, const TListJob &job, int stopIndex, bool bulk)
{
    const TListJobStop &s = *job.stops[size_t(stopIndex)];
    pugi::xml_node e = command.append_child("address");
    SetAttrInt(e, "book", job.book);
    SetAttrInt(e, "bday", job.bday);
    // The driver goes along only when the job has both a driver number and a time_a.
    if (job.drno >= 1 && job.time_a > 0)
        SetAttrInt(e, "driver", job.drno);
    SetAttrInt(e, "servarea", job.servarea);
    SetAttrInt(e, "stopno", stopIndex);
    SetAttrInt(e, "stopid", s.stopid);
    SetAttr(e, "address1", s.name.str());
    SetAttr(e, "address2", s.addr.str());
    SetAttr(e, "address3", s.addr2.str());
    SetAttr(e, "suburb", s.sub.str());
    // A bulk check looks the postcode up by company and suburb number; a single check sends the
    // one held in the stop.
    if (bulk)
        SetAttr(e, "postcode", GetSuburbPostcodeText(job.company, s.subno).trimmed());
    else
        SetAttrInt(e, "postcode", s.pcode);
}

void BuildBulkAddressCheck(pugi::xml_node root, const std::vector<const TListJob *> &jobs)
{
    pugi::xml_node cmd = StartCheck(root);
    for (const TListJob *j : jobs) {
        // Null entries and jobs with fewer than two stops are skipped; when no stop qualifies, the
        // command stays empty and is still sent.
        if (!j || j->stops.size() < 2)
            continue;
        for (size_t i = 0; i < j->stops.size(); ++i)
            if (j->stops[i]->geocode_confidence <= DoubtfulConfidence)
                AddAddressCheckStop(cmd, *j, int(i), true);
    }
}

int SingleCheckStop(const TListJob &job)
{
    if (job.stops.size() < 2)
        return -1;
    // A lower-case y anywhere in bflags picks stop 0, otherwise stop 1, which exists because of
    // the size check above.
    return job.bflags.str().contains(QLatin1Char('y')) ? 0 : 1;
}

QString AddressCheckFailure(const TReplyJudgement &judgement)
{
    return judgement ? QString() : RefusalText(QStringLiteral("Failed to validate addresses"), judgement.reason);
}

bool SendBulkAddressCheck(TFQivP &link, const std::vector<const TListJob *> &jobs)
{
    link.InitXML(QStringLiteral("qiv"));
    BuildBulkAddressCheck(link.xml.document_element(), jobs);
    return Send(link);
}

bool SendSingleAddressCheck(TFQivP &link, const TListJob &job)
{
    const int stop = SingleCheckStop(job);
    // With no stop to check, nothing is sent and the result counts as success.
    if (stop < 0)
        return true;
    link.InitXML(QStringLiteral("qiv"));
    AddAddressCheckStop(StartCheck(link.xml.document_element()), job, stop, false);
    return Send(link);
}
