/*
 * Asks the server for run sheets, or for one sheet with its stops, and turns the reply into
 * records. Each request function empties its output, builds the request in the link, sends it and
 * hands the reply's root to a reader that knows nothing of the link. The readers return an empty
 * list when the expected elements are missing, so true with an empty output means a reply without
 * usable entries. A failed send shows a message and leaves the output empty.
 */
#include "model/TRunSheet.h"

#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

namespace {

bool Named(const pugi::xml_node &n, const char *name)
{
    return n.type() == pugi::node_element && qstrcmp(n.name(), name) == 0;
}

TRunSheet ReadRs(const pugi::xml_node &n)
{
    TRunSheet rs;
    rs.driver = GetAttrText(n, "driver");
    // Without the attribute lastUpdate stays 0; text that is no number converts to 0 seconds and
    // gives 1 January 1970.
    if (n.attribute("lastupdate"))
        rs.lastUpdate = EpochSecondsToDateTime(GetAttrText(n, "lastupdate").trimmed().toLongLong());
    rs.date = GetAttrYMDDate(n, "date");
    rs.active = GetAttrBool(n, "active");
    rs.ID = GetAttrInt(n, "rsid");
    return rs;
}

} // namespace

TDateTime EpochSecondsToDateTime(qint64 seconds)
{
    // 86400 seconds make one day: 129600 gives 1.5 days, noon on 2 January 1970.
    return EncodeDate(1970, 1, 1) + double(seconds) / 86400.0;
}

std::vector<TRunSheet> ReadRunSheetList(const pugi::xml_node &root)
{
    std::vector<TRunSheet> out;
    pugi::xml_node n = root.first_child();
    while (n) {
        if (Named(n, "runsheet")) {
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                if (Named(c, "rs"))
                    out.push_back(ReadRs(c));
            // Nothing after the first "runsheet" is read, but "rs" elements met before it stay in
            // the list.
            break;
        }
        if (Named(n, "rs"))
            out.push_back(ReadRs(n));
        n = n.next_sibling();
    }
    return out;
}

std::vector<std::unique_ptr<TrsStop>> ReadRunSheetStops(const pugi::xml_node &root)
{
    std::vector<std::unique_ptr<TrsStop>> out;
    pugi::xml_node sheet;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        if (Named(n, "runsheet")) {
            sheet = n.first_child();
            break;
        }
    // Skips text and comments to reach the first element, whatever its name. Without one, sheet is
    // null and the loop below runs no times.
    while (sheet && sheet.type() != pugi::node_element)
        sheet = sheet.next_sibling();
    for (pugi::xml_node s = sheet.first_child(); s; s = s.next_sibling()) {
        if (!Named(s, "rss"))
            continue;
        auto stop = std::make_unique<TrsStop>();
        stop->sequence = GetAttrInt(s, "seq");
        stop->address1 = GetAttrText(s, "address");
        stop->address2 = GetAttrText(s, "address2");
        stop->address3 = GetAttrText(s, "address3");
        stop->suburb = GetAttrText(s, "suburb");
        stop->state = GetAttrText(s, "state");
        for (pugi::xml_node a = s.first_child(); a; a = a.next_sibling()) {
            if (!Named(a, "rsa"))
                continue;
            auto *p = new TrsSEMR;
            p->id = GetAttrInt(a, "id");
            p->address = GetAttrText(a, "address");
            p->suburb = GetAttrText(a, "suburb");
            p->postcode = GetAttrInt(a, "postcode");
            TrsActionPtr action = MakeRsAction(RsActionPoint, p);
            // The point carries its stop's sequence besides its own, so the two numbers must not
            // be mixed up.
            action->stopSequence = stop->sequence;
            action->sequence = GetAttrInt(a, "seq");
            stop->actionsList.push_back(std::move(action));
        }
        out.push_back(std::move(stop));
    }
    return out;
}

bool RequestRunSheetList(TFQivP &link, std::vector<TRunSheet> &out)
{
    out.clear();
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link.xml.document_element().append_child("runsheet");
    SetAttr(e, "command", "list");
    if (!link.MessageQiv(QStringLiteral("runsheet"), 1, 1, 60)) {
        ShowErrorMessage(QStringLiteral("Failed to load runsheets"));
        return false;
    }
    out = ReadRunSheetList(link.xml.document_element());
    return true;
}

bool RequestRunSheetStops(TFQivP &link, int rsid, std::vector<std::unique_ptr<TrsStop>> &out)
{
    out.clear();
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link.xml.document_element().append_child("runsheet");
    SetAttr(e, "command", "list");
    // The command is "list" here too; rsid and dumpall are what set this request apart.
    SetAttrInt(e, "rsid", rsid);
    SetAttr(e, "dumpall", "True");
    if (!link.MessageQiv(QStringLiteral("runsheet"), 1, 1, 60)) {
        ShowErrorMessage(QStringLiteral("Failed to load runsheet"));
        return false;
    }
    out = ReadRunSheetStops(link.xml.document_element());
    return true;
}
