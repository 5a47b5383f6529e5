/*
 * Fills and copies the shared records and gives the captions of their numbered kinds. The two
 * ReadXml methods turn a settings element's attributes into fields; a channel's range texts pass
 * through RangeNumbers and SetFlags into lists of flags sized from the caller's counts. The
 * caption functions are plain lookups by position, so the order of each table is part of its
 * meaning.
 */
#include "core/SharedRecords.h"

#include "core/TextHelpers.h"
#include "core/XmlHelpers.h"

#include <pugixml.hpp>

#include <algorithm>
#include <iterator>
#include <vector>

// A kind is found by its place: "Company", at index 7, is kind 8. A new name belongs at the end,
// or the kinds after it shift.
const QStringList JobFilterKindNames = {
    "Customer Code", "Service Code", "Pickup Suburb", "Delivery Suburb",
    "Reference 1", "Reference 2", "Own Number", "Company",
    "Min Job Number", "Max Job Number", "Min Weight", "Max Weight",
    "Min Dead Weight", "Max Dead Weight", "Min Pieces", "Max Pieces",
    "Min Volume", "Max Volume", "Min Book Time", "Max Book Time",
    "Caller", "Customer Group"};

QString DrivModKindCaption(int kind)
{
    static const char *const captions[] = {
        "Extra Weight", "Extra Pieces", "Phone", "Toll", "Cancel", "Extra Fee",
        "Waiting Time", "Waiting Time", "Completed Time", "Hand Unload",
        "Service Change", "Extra Man"};
    // Twelve captions serve kinds 0 to 11, with 6 and 7 sharing one; the two tables below must
    // keep the same order.
    if (kind < 0 || kind >= int(std::size(captions)))
        return QString();
    return QString::fromLatin1(captions[kind]);
}

QString DrivModDetailsCaption(int kind)
{
    static const char *const captions[] = {
        "Extra Weight Charge", "Extra Pieces Charge", "Phone Charge", "Toll Charge", "Cancel Charge", "Extra Fee",
        "Waiting Time Charge", "Waiting Time Charge", "Completed Time Charge", "Hand Load / Unload Charge",
        "Service Change", "Extra Man"};
    if (kind < 0 || kind >= int(std::size(captions)))
        return QString();
    return QString::fromLatin1(captions[kind]);
}

QString DrivModReportCaption(int kind)
{
    static const char *const captions[] = {
        "Extra Weight", "Extra Pieces", "Phone", "Toll", "Cancelation", "Extra Fee",
        "Waiting Time", "Waiting Time", "Job Time", "Hand Load/Unload",
        "Service Change", "Extra Man"};
    if (kind < 0 || kind >= int(std::size(captions)))
        return QString();
    return QString::fromLatin1(captions[kind]);
}

void TAsset::Assign(const TAsset &a)
{
    id = a.id;
    code = a.code;
    name = a.name;
    acat = a.acat;
    colour = a.colour;
    fontcolour = a.fontcolour;
}

// A new field needs its own line here, or the target keeps its old value; plain assignment copies
// every field.
void tmanjob::Assign(const tmanjob &mj)
{
    book = mj.book;
    bday = mj.bday;
    cust = mj.cust;
    userno = mj.userno;
    caller = mj.caller;
    ref1 = mj.ref1;
    ref2 = mj.ref2;
    ref4 = mj.ref4;
    dws = mj.dws;
    dwf = mj.dwf;
    pcs = mj.pcs;
    wgt = mj.wgt;
    time_b = mj.time_b;
    time_a = mj.time_a;
    time_p = mj.time_p;
    time_c = mj.time_c;
    time_pod = mj.time_pod;
    pod_name = mj.pod_name;
    goods = mj.goods;
    driver = mj.driver;
    rate = mj.rate;
    fromsub = mj.fromsub;
    fname = mj.fname;
    faddr = mj.faddr;
    finstr = mj.finstr;
    tosub = mj.tosub;
    topcode = mj.topcode;
    tname = mj.tname;
    taddr = mj.taddr;
    tinstr = mj.tinstr;
    sms = mj.sms;
    bflags = mj.bflags;
    frs = mj.frs;
    tos = mj.tos;
    company = mj.company;
    qty = mj.qty;
    arrivePU = mj.arrivePU;
    arriveDel = mj.arriveDel;
    basis = mj.basis;
    dwgt = mj.dwgt;
    handlingTime = mj.handlingTime;
    sequence = mj.sequence;
}

// ---------------------------------------------------------------------------
// Records of the site settings file

void THighlightService::ReadXml(const pugi::xml_node &e, TForm form)
{
    code = GetAttrText(e, "code");
    color = GetAttrInt(e, "color");
    // Set before the form is looked at, so an entry without the attribute, or of a form that has
    // none, ends with no line colour even in a reused record.
    lineColour = 0x1FFFFFFF;
    if (form == ServiceForm || form == CustomerForm) {
        const char *lineAttr = form == ServiceForm ? "linecolour" : "linecolor";
        if (HasAttr(e, lineAttr))
            lineColour = GetAttrInt(e, lineAttr);
        grouping = GetAttrInt(e, "grouping");
    }
    if (form == ServiceForm || form == VehicleForm)
        puminutes = GetAttrInt(e, "puminutes");
    if (form != NoteForm) {
        Bold = GetAttrBool(e, "bold");
        Italic = GetAttrBool(e, "italic");
    }
}

namespace {

// The numbers of a range text, read up to 10,000 of them.
std::vector<int> RangeNumbers(const QString &text)
{
    constexpr int Limit = 10000;
    // Slots start at -1, so those the parse leaves untouched mark the end, and the cut below drops
    // them.
    std::vector<int> numbers(Limit + 1, -1);
    RangeTextToList(numbers.data(), Limit + 1, -1, text);
    const auto end = std::find_if(numbers.begin(), numbers.end(), [](int v) { return v < 0; });
    numbers.erase(end, numbers.end());
    return numbers;
}

void SetFlags(QList<bool> &flags, int count, const QString &text)
{
    // No number is negative here, since RangeNumbers cuts at the first negative one; flags must
    // hold at least count entries. With a count of 15, the numbers 3, 14 and 15 set flags 3 and
    // 14.
    for (int n : RangeNumbers(text))
        if (n < count)
            flags[n] = true;
}

} // namespace

void TRadioChannel::ReadXml(const pugi::xml_node &e, int areaCount, int zoneCount, int boxCount)
{
    // A negative count could give a negative list size and, for hubs, a fill that ends before its
    // start.
    areaCount = std::max(areaCount, 0);
    zoneCount = std::max(zoneCount, 0);
    boxCount = std::max(boxCount, 0);
    companies = QList<bool>(16, false);
    // The last flag stays false: with three areas there are four flags, of which 0 to 2 can be
    // set.
    servarea = QList<bool>(areaCount + 1, false);
    drzones = QList<bool>(zoneCount + 1, false);
    hubs = QList<bool>(boxCount + 1, false);
    passwd = GetAttrText(e, "passwd");
    SetFlags(companies, 15, GetAttrText(e, "companies"));
    SetFlags(servarea, areaCount, GetAttrText(e, "servareas"));
    SetFlags(drzones, zoneCount, GetAttrText(e, "drzones"));
    if (HasAttr(e, "hubs"))
        SetFlags(hubs, boxCount, GetAttrText(e, "hubs"));
    else
        std::fill(hubs.begin(), hubs.begin() + boxCount, true);
    // Emptied first, so that reading a channel again does not add its codes twice.
    IncVehicle.clear();
    ExVehicle.clear();
    for (pugi::xml_node v = e.child("incvehicle"); v; v = v.next_sibling("incvehicle"))
        IncVehicle.append(GetAttrText(v, "code"));
    for (pugi::xml_node v = e.child("exvehicle"); v; v = v.next_sibling("exvehicle"))
        ExVehicle.append(GetAttrText(v, "code"));
}
