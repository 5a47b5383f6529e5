#include "frames/queries/QueryRequests.h"

#include "commands/DespatchRequest.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

bool QueryReplySucceeded(const TDCRequest &r)
{
    const pugi::xml_node s = r.Section("job");
    return s && GetAttrText(s, "STATUS").compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0;
}

bool ReportQueryReply(const TDCRequest &r, bool sent, const char *section)
{
    if (!sent) {
        ShowErrorMessage(QStringLiteral("Failed to send query to the main system. Contact support"));
        return false;
    }
    const pugi::xml_node s = r.Section(section);
    if (!s || IsSuccess(s))
        return true;
    ShowErrorMessage(QStringLiteral("Failed to send query [") + GetAttrText(s, "ERROR") + QStringLiteral("]"));
    return false;
}
