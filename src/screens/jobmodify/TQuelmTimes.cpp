/*
 * Keeps twelve job times as text in `values` and moves them between the server's XML and the
 * dialog. A load reply fills the array, `FillTimes` completes it, and the add request sends it.
 * The add request does not recompute totals, so `FillTimes` has to run first if they are to match
 * edited minutes.
 */
#include "screens/jobmodify/TQuelmTimes.h"

#include "core/XmlHelpers.h"
#include "screens/jobmodify/JobEditSession.h"
#include "model/TQivJob.h"

namespace {

int Minutes(const QString &text) { return JobEditSession::WholeNumberOf(text); }

} // namespace

// The order must match `Index`, because the loops reach a name and its value by the same offset:
// `CArrive` + 2 is 8, "cTravelTime".
const std::array<const char *, 12> TQuelmTimes::Names = {
    "drArriveTime", "drLoadingTime", "drTravelTime", "drUnloadingTime", "drReturnTime", "drTotalTime",
    "cArriveTime",  "cLoadingTime",  "cTravelTime",  "cUnloadingTime",  "cReturnTime",  "cTotalTime"};

TDateTime TQuelmTimes::RecordDay(const TQivJob &job)
{
    return job.timeB > 0 ? DateOf(job.timeB) : job.bday;
}

void TQuelmTimes::BuildLoadRequest(pugi::xml_node root, int book, TDateTime day)
{
    pugi::xml_node version = root.append_child("version");
    SetAttr(version, "version", "1.0");
    SetAttr(version, "id", "");
    pugi::xml_node q = root.append_child("quelmnote");
    SetAttr(q, "book", QString::number(book));
    SetAttr(q, "bday", DateToAttr(day));
    SetAttr(q, "command", "load");
}

void TQuelmTimes::ReadLoadReply(const pugi::xml_node &root)
{
    pugi::xml_node e = root.first_child();
    // Skips nodes such as comments or text. If no element is left, all twelve values are cleared,
    // so none survive from an earlier load.
    while (e && e.type() != pugi::node_element)
        e = e.next_sibling();
    for (size_t i = 0; i < Names.size(); ++i)
        values[i] = e ? GetAttrText(e, Names[i]).trimmed() : QString();
}

void TQuelmTimes::BuildAddRequest(pugi::xml_node root, int book, TDateTime day, int driver,
                                  const QString &operatorName, TDateTime drArrive, TDateTime cArrive) const
{
    pugi::xml_node q = root.append_child("quelmnote");
    SetAttr(q, "command", "add");
    SetAttr(q, "book", QString::number(book));
    SetAttr(q, "bday", DateToAttr(day));
    SetAttr(q, "driver", QString::number(driver));
    SetAttr(q, "optr", operatorName);
    // Row 0 sends the driver's times and row 1 the customer's. Arrive times come from the
    // parameters, not from `values`; the inner loop covers the five entries after them, 1 to 5 and
    // 7 to 11.
    for (int row = 0; row < 2; ++row) {
        const int first = row == 0 ? DrArrive : CArrive;
        const TDateTime arrive = row == 0 ? drArrive : cArrive;
        if (arrive > 0)
            SetAttr(q, Names[size_t(first)], FormatDateTime(QStringLiteral("hh:nn"), arrive));
        for (int i = first + 1; i <= first + 5; ++i)
            SetAttr(q, Names[size_t(i)], values[size_t(i)].trimmed());
    }
}

TQuelmTimes::Totals TQuelmTimes::FillTimes()
{
    Totals t;
    const int driverBefore = Minutes(values[DrTotal]);
    const int customerBefore = Minutes(values[CTotal]);
    // Offsets 1 to 4 leave out the arrive time and the total. With driver loading 15 and travel
    // 30, and customer loading empty and travel 20, customer loading becomes 15 and the totals 45
    // and 35. A customer "0" is not empty and stays.
    for (int i = 1; i <= 4; ++i) {
        const int driver = Minutes(values[size_t(DrArrive + i)]);
        QString &customer = values[size_t(CArrive + i)];
        if (driver > 0 && customer.trimmed().isEmpty())
            customer = QString::number(driver);
        t.driver += driver;
        t.customer += Minutes(customer);
    }
    values[DrTotal] = QString::number(t.driver);
    values[CTotal] = QString::number(t.customer);
    t.changed = t.driver != driverBefore || t.customer != customerBefore;
    return t;
}
