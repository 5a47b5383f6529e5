/*
 * Searches the server's dockets page by page and turns docket records into job list rows.
 * SearchDockets builds a request in the link's XML document, sends it, hands each record to the
 * caller's callback and asks for the next page until the server ends the search, refuses it or the
 * caller is gone. ListJobFromDocket is a separate converter that a record callback can use.
 */
#include "screens/common/DocketSearch.h"

#include "core/DateHelpers.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "core/KeyedSearch.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"

#include <QDateTime>

// Returns null for a record whose d_blink is above 0, so callers must test the result. Texts are
// cut to fixed lengths, 20 characters for a client for instance.
std::unique_ptr<TListJob> ListJobFromDocket(const pugi::xml_node &r)
{
    if (GetAttrInt(r, "d_blink") > 0)
        return nullptr;
    auto j = std::make_unique<TListJob>();
    j->fromsystem = 0;
    j->sa = 0;
    j->servarea = 0;
    j->book = GetAttrInt(r, "d_doc");
    j->bday = GetAttrInt(r, "d_docday");
    j->basis = GetAttrText(r, "d_basis").left(3);
    j->userno = GetAttrText(r, "d_userno").left(20);
    j->drno = GetAttrInt(r, "d_driv");
    j->time_p = GetAttrDateTime(r, "d_t_pu");
    j->time_a = GetAttrDateTime(r, "d_t_alloc");
    j->time_b = GetAttrDateTime(r, "d_t_booked");
    if (PrefUsePODTimeInPlaceOfCompleteTime) {
        const TDateTime pod = GetAttrDateTime(r, "d_t_pod");
        // A POD time counts when it is set and its year is after 1970; a date in 1970 itself is
        // passed over and d_t_del is used below.
        if (pod != 0 && ToQDateTime(pod).date().year() > 1970)
            j->time_c = pod;
    }
    if (j->time_c == 0)
        j->time_c = GetAttrDateTime(r, "d_t_del");
    j->time = GetAttrDateTime(r, "d_bookedfor");
    j->client = GetAttrText(r, "d_client").trimmed().left(20);
    j->CustName = GetAttrText(r, "d_custname").trimmed().left(20);
    j->fromsub = GetAttrText(r, "d_from").trimmed().left(30);
    j->tosub = GetAttrText(r, "d_to").trimmed().left(30);
    j->rate = GetAttrText(r, "d_rate").trimmed().left(10);
    // Any text in the flag attribute counts as set, whatever it says.
    j->invoiced = !GetAttrText(r, "d_apflg").isEmpty();
    j->paid = !GetAttrText(r, "d_dpflg").isEmpty();
    j->fname = GetAttrText(r, "d_sender").left(31);
    j->faddr = GetAttrText(r, "d_fromaddr").left(31);
    j->tname = GetAttrText(r, "d_receiver").left(31);
    j->taddr = GetAttrText(r, "d_toaddr").left(31);
    j->qty = GetAttrInt(r, "d_amount");
    j->pay = Money::FromCents(GetAttrInt(r, "d_pay"));
    j->chg = Money::FromCents(GetAttrInt(r, "d_chg"));
    return j;
}

namespace {

// Resets the link's document, so nodes of the previous page are no longer usable afterwards. The
// returned docket node lets the caller add key ranges before sending.
pugi::xml_node DocketRequest(TFQivP &link, const char *command, const char *seek, const char *key, int pageSize)
{
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node d = link.xml.document_element().append_child("docket");
    SetAttr(d, "command", command);
    SetAttr(d, "resultcount", QString::number(pageSize));
    SetAttr(d, "seek", seek);
    SetAttr(d, "key", key);
    return d;
}

} // namespace

// The result tells how the search stopped; why is written just for Refused and Lost. Records
// already passed to onRecord stay with the caller in each case.
TDocketSearchEnd SearchDockets(TFQivP &link, const char *key, int pageSize,
                               const std::function<void(pugi::xml_node docket)> &fill,
                               const std::function<void(const pugi::xml_node &record)> &onRecord,
                               const std::function<bool()> &alive, QString *why)
{
    pugi::xml_node d = DocketRequest(link, "search", "gteq", key, pageSize);
    // Runs once, for the first request; the "read" requests for later pages carry no key ranges.
    if (fill)
        fill(d);
    while (true) {
        const TKeyedPage page = SendKeyedPage(link, "docket");
        // Asked before the page or a callback is used, as the caller's window may have closed
        // during the wait for the reply.
        if (alive && !alive())
            return TDocketSearchEnd::Gone;
        if (page.state == TKeyedPage::Refused) {
            if (why)
                *why = page.reason;
            // Nothing came at all, or the server refused the page.
            return page.answered ? TDocketSearchEnd::Refused : TDocketSearchEnd::Lost;
        }
        if (page.state == TKeyedPage::End)
            return TDocketSearchEnd::Ended;
        int records = 0;
        for (pugi::xml_node r = page.section.first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || qstricmp(r.name(), "record") != 0)
                continue;
            ++records;
            if (onRecord)
                onRecord(r);
            // Asked again after each record, since the callback itself may end the caller's life.
            if (alive && !alive())
                return TDocketSearchEnd::Gone;
        }
        // A "Success" page without records would ask for the same nothing for ever.
        if (records == 0)
            return TDocketSearchEnd::Ended;
        // Only prepares the next request; the top of the loop sends it. All records of the current
        // page have been handled by now.
        DocketRequest(link, "read", "next", "d_alloc", pageSize);
    }
}

// Both ends of the key range hold the same driver and day, which narrows the search to that one
// driver's day, read 300 records a page.
TDocketSearchEnd SearchDriverDayDockets(TFQivP &link, const QString &driver, const QString &day,
                                        const std::function<void(const pugi::xml_node &record)> &onRecord,
                                        const std::function<bool()> &alive, QString *why)
{
    return SearchDockets(
        link, "d_driv", 300,
        [&](pugi::xml_node d) {
            pugi::xml_node from = d.append_child("fromkey");
            SetAttr(from.append_child("d_fromdate"), "value", day);
            SetAttr(from.append_child("d_driv"), "value", driver);
            pugi::xml_node to = d.append_child("tokey");
            SetAttr(to.append_child("d_todate"), "value", day);
            SetAttr(to.append_child("d_driv"), "value", driver);
        },
        onRecord, alive, why);
}

QString DriverDocketsUnreadText(const QString &why)
{
    return RefusalText(QStringLiteral("The driver's completed jobs of the day could not be read."), why);
}
