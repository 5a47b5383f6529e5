/*
 * Turns one pushed job element into a TListJob row, copies rows onto each other, and fills a
 * TQivJob from a row. A row built from an element goes through Read, which files the attributes
 * under numbered slots in one pass, converts them field by field, and then walks the child
 * elements for assets and stops. Texts that repeat come from pools kept as function statics
 * without a lock, which ties reading to one thread. Later steps of Read use fields set by earlier
 * ones, so their order matters. Reading also updates DriverFirstJobTimes, which rows share;
 * AssignPushed builds on Assign.
 */
#include "model/TListJob.h"

#include "core/AttrSlots.h"
#include "core/DateHelpers.h"
#include "core/Highlights.h"
#include "core/Suburbs.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/Cents.h"
#include "model/TQivJob.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

std::array<TDateTime, DriverTableSize> DriverFirstJobTimes{};

namespace {

// ---------------------------------------------------------------------------
// Attribute slots. A row element carries about a hundred attributes; looking
// each up by name would walk the attribute list a hundred times. The reader
// walks the attributes once and files each under its slot; the fields are
// then read from the slots in the order the row is built.

#define ROW_ATTRS(X)                                                                               \
    X(ready) X(timesup) X(delay) X(timeap) X(timep) X(pu) X(dp) X(fromp) X(top) X(timeb)          \
    X(timea) X(timec) X(mobilecompletetime) X(qty) X(podt) X(podname) X(book) X(bday) X(driver)   \
    X(driver2) X(despno) X(despno2) X(url) X(mdrno1) X(mdrno2) X(mdrno3) X(mdrno4) X(mdrno5)      \
    X(manid) X(manseq) X(mandws) X(mandwf) X(manifest_mod) X(pri) X(hlght) X(bflags) X(sa)        \
    X(colour) X(company) X(remoteId) X(remoteSite) X(froms) X(fromstate) X(tos) X(tostate)        \
    X(client) X(connote) X(cname) X(serv) X(basis) X(serv0) X(serv1) X(serv2) X(serv3) X(serv4)   \
    X(fname) X(faddr) X(finstr) X(tname) X(taddr) X(tinstr) X(userno) X(cref1) X(cref2)           \
    X(caller) X(cref4) X(despnote) X(brand) X(vehicle) X(sms) X(dg) X(lineinfo) X(remotebook)     \
    X(adv) X(vemo) X(vemolsc) X(toDepot) X(pcs) X(wgt) X(dwgt) X(vol) X(sd1) X(sd2) X(sd3)        \
    X(pickupbat) X(deliverbat) X(mstat) X(pay) X(chg) X(box) X(boxno) X(dgclass) X(compliance)   \
    X(cg) X(notelist) X(gst) X(levy) X(levygst) X(dlevy) X(wtpu) X(wtdel) X(cubeX) X(cubeY)       \
    X(cubeZ) X(cube2X) X(cube2Y) X(cube2Z)

// The order here fixes the stop slot numbers, so StopAttrNames has to list its names in the same
// order.
#define STOP_ATTRS(X)                                                                              \
    X(sub) X(name) X(addr) X(addr2) X(timead) X(timeld) X(timeap) X(timep) X(subno) X(pcode)       \
    X(stopid) X(routedTime) X(lat) X(long_) X(handletime) X(handletimemod) X(routed_eta_time)     \
    X(geocode_confidence) X(geocode_failed) X(closingtime) X(indepot) X(scanpickup) X(da)         \
    X(manifest_mod)

#define ATTR_ENUM(n) n,
#define ATTR_NAME(n) #n,

namespace R {
// Slots count up from 0 in list order, and Count comes out as their number. Read relies on
// neighbours: mdrno1 to mdrno5, serv0 to serv4 and sd1 to sd3 are reached by adding to the first
// slot, so each group must stay together and in order in ROW_ATTRS.
enum : int { ROW_ATTRS(ATTR_ENUM) Count };
}
namespace S {
enum : int { STOP_ATTRS(ATTR_ENUM) Count };
}

// Made from the same list as the enum, so a row attribute's name and slot cannot drift apart.
const char *const RowAttrNames[] = {ROW_ATTRS(ATTR_NAME)};
// "long" is a keyword: its slot is long_.
const char *const StopAttrNames[] = {"sub", "name", "addr", "addr2", "timead", "timeld", "timeap",
                                     "timep", "subno", "pcode", "stopid", "routedTime", "lat", "long",
                                     "handletime", "handletimemod", "routed_eta_time",
                                     "geocode_confidence", "geocode_failed", "closingtime", "indepot",
                                     "scanpickup", "da", "manifest_mod"};
// Compares the counts only. An attribute added to STOP_ATTRS needs its name at the same position
// in StopAttrNames, since two swapped names would still pass here.
static_assert(sizeof(StopAttrNames) / sizeof(StopAttrNames[0]) == S::Count);

TAttrSlots<R::Count> &RowSlots()
{
    // Built from the names on the first call and kept for the life of the program, so that rows
    // after the first do not pay for the set-up again.
    static TAttrSlots<R::Count> reader(RowAttrNames);
    return reader;
}

TAttrSlots<S::Count> &StopSlots()
{
    static TAttrSlots<S::Count> reader(StopAttrNames);
    return reader;
}

// Texts that repeat from row to row (suburbs, states, customers, services,
// vehicles, flags, pick-up addresses ...) are kept once and shared by every
// row that holds them, keyed by the attribute's bytes. A pool stops growing
// at PoolLimit texts; later texts are simply not shared.
constexpr size_t PoolLimit = 20000;

// Together with PoolEq's is_transparent this lets the pool be searched by string_view, so a hit
// builds no std::string. Both structs need the marker; without it the find call in PooledText does
// not compile.
struct PoolHash {
    using is_transparent = void;
    // The standard gives a string_view and a std::string of equal characters the same hash, so a
    // view finds the key stored as a string.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
struct PoolEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
using TextPool = std::unordered_map<std::string, QString, PoolHash, PoolEq>;

// The field's text as GetAttrText and the field's width make it, shared.
template <int N>
QString PooledText(const pugi::xml_attribute &a)
{
    // A missing attribute and an empty one both give a null QString and take no place in the pool.
    if (!a || !*a.value())
        return QString();
    // Each width N has a pool of its own, because the same bytes can be cut to different texts for
    // different widths. PoolLimit therefore counts per width, not over all pools together.
    static TextPool pool;
    const std::string_view raw(a.value());
    // The key is the raw attribute value, so a hit skips both the conversion and the fitting.
    if (const auto it = pool.find(raw); it != pool.end())
        return it->second;
    // The text is fitted before it is stored, so rows share the final form. N = 0 stands for a
    // plain QString field without a width.
    QString text = N > 0 ? TShortString<N>::Fit(GetAttrText(a)) : GetAttrText(a);
    if (pool.size() < PoolLimit)
        pool.emplace(std::string(raw), text);
    return text;
}

// N is deduced from the field, so the pool used always matches the field's width. An empty or
// missing attribute clears the field.
template <int N>
void Pooled(TShortString<N> &field, const pugi::xml_attribute &a)
{
    field = PooledText<N>(a);
}

// The decimal text of a driver number, shared.
QString NumberText(int n)
{
    // Has the same size limit as a text pool: once 20000 numbers are held, further ones are
    // converted anew on each call.
    static std::unordered_map<int, QString> texts;
    if (const auto it = texts.find(n); it != texts.end())
        return it->second;
    QString text = QString::number(n);
    if (texts.size() < PoolLimit)
        texts.emplace(n, text);
    return text;
}

// A number's whole part, held within the range of int (0 for no number).
int WholeNumber(double value)
{
    // NaN and the infinities have no whole part and would pass through floor, so they are turned
    // into 0 first.
    if (!std::isfinite(value))
        return 0;
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. Rounding goes down, not towards zero: 12.7 gives 12, -2.5 gives -3, and 1e12
    // gives 2147483647.
    return int(std::clamp(std::floor(value), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

// This is 52704000 minutes. Adding the highest timesup of 1000 and the last minute of a day, 1439,
// gives 52706439, far below int's limit of 2147483647.
constexpr int MaxDelayMinutes = 100 * 366 * 1440;

// Money of a whole number of cents, as the row's integer prices are sent.
Money IntCents(const pugi::xml_attribute &a)
{
    return Money::FromCents(GetAttrInt(a));
}

// Exactly one upper-case letter is matched. An empty text, a longer one, a lower-case letter or an
// unlisted letter gives 0xFFFFFF.
TColor ColourOfLetter(const QString &text)
{
    if (text.size() != 1)
        return 0xFFFFFF;
    switch (text.at(0).unicode()) {
    case 'B': return 0xFF0000;
    case 'C': return 0xFFFF00;
    case 'G': return 0x00FF00;
    case 'M': return 0x800080;
    case 'O': return 0x008080;
    case 'R': return 0x0000FF;
    case 'Y': return 0x00FFFF;
    default: return 0xFFFFFF;
    }
}

// Today's earliest time for a driver's slot: an entry of an earlier day
// gives way.
void KeepEarliestOnDay(TDateTime &entry, TDateTime t, TDateTime today)
{
    // The caller passes a t that lies on today. With today 45000, an entry of 45000.40 gives way
    // to 45000.35 because that is earlier, while 44999.90 gives way to 45000.50 because it belongs
    // to an earlier day, although it is the smaller number.
    if (entry == 0 || entry > t || std::floor(entry) < today)
        entry = t;
}

bool IsOnDay(TDateTime t, TDateTime today)
{
    // The whole part of a date-time is its day, so today must be a whole day number; with a time
    // of day in it nothing would match. A time of 0 means none and is never on a day.
    return t > 0 && std::floor(t) == today;
}

} // namespace

// ---------------------------------------------------------------------------
// TListJobStop

TListJobStop::TListJobStop(int company, const QString &sub_, const QString &name_, const QString &addr_,
                           int pcode_, int subno_, TDateTime ptime, double _lat, double _long,
                           int stopid_)
    : sub(sub_), name(name_), addr(addr_), time_p(ptime), subno(subno_), pcode(pcode_), stopid(stopid_)
{
    slat = _lat;
    slong = _long;
    // One missing coordinate is enough to replace both, so the position never mixes a sent
    // latitude with a suburb's longitude. When the suburb is not found, the values set above stay.
    if ((_lat == 0 || _long == 0) && subno_ >= 1 && subno_ <= 24999 && company >= 0 && company <= 14) {
        if (const TSuburbPtr s = GetSuburb(company, subno_)) {
            slat = s->slat;
            slong = s->slong;
        }
    }
}

// Copies field by field, so a field added to the class needs a line here to reach the stops that
// TListJob::Assign fills.
void TListJobStop::Assign(const TListJobStop &d)
{
    sub = d.sub;
    name = d.name;
    addr = d.addr;
    addr2 = d.addr2;
    time_ad = d.time_ad;
    time_ld = d.time_ld;
    time_ap = d.time_ap;
    time_p = d.time_p;
    subno = d.subno;
    pcode = d.pcode;
    stopid = d.stopid;
    routedETA = d.routedETA;
    slat = d.slat;
    slong = d.slong;
    stopAccuracy = d.stopAccuracy;
    handletime = d.handletime;
    handletimemod = d.handletimemod;
    routed_etd_time = d.routed_etd_time;
    geocode_confidence = d.geocode_confidence;
    geocode_failed = d.geocode_failed;
    closing = d.closing;
    indepot = d.indepot;
}

// ---------------------------------------------------------------------------
// TListJob: reading

TListJob::TListJob()
    : visible(true)
{
}

// Unlike the default constructor, this one leaves visible at false, and Read does not change it;
// the owner of the row has to set it.
TListJob::TListJob(const pugi::xml_node &element, int fromsystem_, TDateTime today)
{
    fromsystem = fromsystem_;
    if (element)
        Read(element, today);
}

// Expects a freshly made row: compliance, assets and stops are appended to rather than replaced,
// and the first stop is recognised by stops being empty.
void TListJob::Read(const pugi::xml_node &e, TDateTime today)
{
    pugi::xml_attribute a[R::Count];
    RowSlots().read(e, a);

    // 1. compliance codes; items that are not whole numbers are skipped
    manifestMod = false;
    // Blanks around an item are dropped before conversion, so "3, x,7" yields 3 and 7. A missing
    // or empty attribute leaves the list empty.
    if (a[R::compliance] && *a[R::compliance].value()) {
        const QStringList items = GetAttrRaw(a[R::compliance]).split(u',');
        for (const QString &item : items) {
            bool ok = false;
            const int code = item.trimmed().toInt(&ok);
            if (ok)
                compliance.append(code);
        }
    }
    // 2.
    book = GetAttrInt(a[R::book]);
    bday = GetAttrInt(a[R::bday]);
    sa = GetAttrInt(a[R::sa]);
    // Taken before the redirect below, so servarea keeps the area as sent while sa may change. An
    // area sent as 0 leaves servarea 0 and makes sa at least 1.
    servarea = sa;
    // 3. the note list: "," only, blanks do not split; empty text, no entries
    if (a[R::notelist] && *a[R::notelist].value())
        noteList = GetAttrRaw(a[R::notelist]).split(u',');
    // 4. service-area redirect
    if (sa == 0)
        sa = 1;
    // The range test guards the table index. An entry below 1 means no redirect, and only one step
    // is taken: the area redirected to is not looked up again.
    if (sa >= 1 && sa <= 99 && ServiceAreaRedirect[sa] >= 1)
        sa = ServiceAreaRedirect[sa];
    // 5. the remaining fields
    time = GetAttrDateTime(a[R::ready]);
    // Capped from above only. A zero or negative value is kept as it is, and step 12 then gives
    // mins 0.
    timesup = std::min(GetAttrInt(a[R::timesup]), 1000);
    // A delay is kept below a century of minutes, so that sums of it with the
    // time allowed and a time of day stay whole numbers.
    delay = std::clamp(GetAttrInt(a[R::delay]), 0, MaxDelayMinutes);
    time_ap = GetAttrDateTime(a[R::timeap]);
    time_p = GetAttrDateTime(a[R::timep]);
    frs = GetAttrInt(a[R::pu]);
    tos = GetAttrInt(a[R::dp]);
    frp = GetAttrInt(a[R::fromp]);
    top = GetAttrInt(a[R::top]);
    time_b = GetAttrDateTime(a[R::timeb]);
    time_a = GetAttrDateTime(a[R::timea]);
    time_c = GetAttrDateTime(a[R::timec]);
    time_mc = GetAttrDateTime(a[R::mobilecompletetime]);
    qty = GetAttrInt(a[R::qty]);
    time_pod = GetAttrDateTime(a[R::podt]);
    podname = GetAttrText(a[R::podname]);
    drno = GetAttrInt(a[R::driver]);
    drno2 = GetAttrInt(a[R::driver2]);
    Pooled(despno, a[R::despno]);
    // Needs drno, read just above. Without a text of its own the row shows the driver's number,
    // which is "0" when drno is 0.
    if (despno.isEmpty())
        despno = NumberText(drno);
    Pooled(despno2, a[R::despno2]);
    if (despno2.isEmpty())
        despno2 = NumberText(drno2);
    url = GetAttrText(a[R::url]);
    // Entry i comes from slot mdrno1 + i - 1, so mdrno[5] is read from mdrno5 and entry 0 stays
    // unused.
    for (int i = 1; i <= 5; ++i)
        mdrno[i] = GetAttrInt(a[R::mdrno1 + i - 1]);
    manid = GetAttrInt(a[R::manid]);
    manseq = GetAttrInt(a[R::manseq]);
    mandws = GetAttrInt(a[R::mandws]);
    mandwf = GetAttrInt(a[R::mandwf]);
    pri = GetAttrBool(a[R::pri]);
    highlight = GetAttrBool(a[R::hlght]);
    Pooled(bflags, a[R::bflags]);
    // Flag letters are told apart by case, so 'o' and 'O' differ. The flags must already be in
    // bflags, as the line above sees to.
    isCosted = bflags.str().contains(u'o');
    isProjectJob = bflags.str().contains(u'J');
    company = GetAttrInt(a[R::company]);
    remoteId = GetAttrText(a[R::remoteId]);
    Pooled(remoteSite, a[R::remoteSite]);
    Pooled(fromsub, a[R::froms]);
    // The attribute that gave frp its number is read again here as text; top and tpcode share
    // theirs in the same way.
    Pooled(fpcode, a[R::fromp]);
    Pooled(fstate, a[R::fromstate]);
    Pooled(tosub, a[R::tos]);
    Pooled(tpcode, a[R::top]);
    Pooled(tstate, a[R::tostate]);
    Pooled(client, a[R::client]);
    connote = GetAttrText(a[R::connote]);
    Pooled(CustName, a[R::cname]);
    Pooled(rate, a[R::serv]);
    Pooled(basis, a[R::basis]);
    // The numbering shifts by one: serv0 goes to extra[1] and serv4 to extra[5].
    for (int i = 1; i <= 5; ++i)
        Pooled(extra[i], a[R::serv0 + i - 1]);
    Pooled(fname, a[R::fname]);
    Pooled(faddr, a[R::faddr]);
    finstr = GetAttrText(a[R::finstr]);
    tname = GetAttrText(a[R::tname]);
    taddr = GetAttrText(a[R::taddr]);
    tinstr = GetAttrText(a[R::tinstr]);
    userno = GetAttrText(a[R::userno]);
    cref1 = GetAttrText(a[R::cref1]);
    cref2 = GetAttrText(a[R::cref2]);
    Pooled(caller, a[R::caller]);
    cref4 = GetAttrText(a[R::cref4]);
    Pooled(despnote, a[R::despnote]);
    Pooled(vehicle, a[R::vehicle]);
    sms = GetAttrText(a[R::sms]);
    dg = GetAttrText(a[R::dg]);
    lineinfo = GetAttrText(a[R::lineinfo]);
    remotebook = GetAttrInt(a[R::remotebook]);
    Pooled(vemoCode, a[R::vemo]);
    Pooled(vemoLSC, a[R::vemolsc]);
    Pooled(todepot, a[R::toDepot]);
    pcs = GetAttrInt(a[R::pcs]);
    wgt = GetAttrInt(a[R::wgt]);
    dwgt = WholeNumber(GetAttrFloat(a[R::dwgt]));
    vol = GetAttrFloat(a[R::vol]);
    for (int i = 1; i <= 3; ++i)
        sd[i] = GetAttrInt(a[R::sd1 + i - 1]);
    Pooled(pickupbat, a[R::pickupbat]);
    Pooled(deliverbat, a[R::deliverbat]);
    Pooled(boxstat, a[R::box]);
    // The server counts boxes from 1; widened so that no wire value overflows.
    boxno = int(std::max<qint64>(qint64(GetAttrInt(a[R::boxno])) - 1, std::numeric_limits<int>::min()));
    dgclass = PooledText<0>(a[R::dgclass]);
    customerGroup = PooledText<0>(a[R::cg]);
    wtpu = GetAttrInt(a[R::wtpu]);
    wtdel = GetAttrInt(a[R::wtdel]);
    cubeX = GetAttrFloat(a[R::cubeX]);
    cubeY = GetAttrFloat(a[R::cubeY]);
    cubeZ = GetAttrFloat(a[R::cubeZ]);
    cube2X = GetAttrFloat(a[R::cube2X]);
    cube2Y = GetAttrFloat(a[R::cube2Y]);
    cube2Z = GetAttrFloat(a[R::cube2Z]);
    // 6. money: integer cents for the prices, money cents for the rest
    chg = IntCents(a[R::chg]);
    baseCharge = chg;
    pay = IntCents(a[R::pay]);
    baseCost = pay;
    fee = CentsToMoney(GetAttrCurr(a[R::chg]));
    gst = CentsToMoney(GetAttrCurr(a[R::gst]));
    levy = CentsToMoney(GetAttrCurr(a[R::levy]));
    levygst = CentsToMoney(GetAttrCurr(a[R::levygst]));
    // The cost side adds dlevy, which has no field of its own on the row.
    nettCost = baseCost + CentsToMoney(GetAttrCurr(a[R::dlevy]));
    // Must follow the reading of levy. A chg of 1500 and a levy of 120, both in cents, give 16.20;
    // gst and levygst are not part of it.
    nettCharge = baseCharge + levy;
    // 7.
    brand = PooledText<0>(a[R::brand]);
    // Assigned outright, so it has to come before the loop over the stops, where a stop can turn
    // the flag on but never off.
    manifestMod = GetAttrBool(a[R::manifest_mod]);
    // 8. assets and stops, in document order
    for (pugi::xml_node child = e.first_child(); child; child = child.next_sibling()) {
        // Text and comment nodes between the elements are no stops.
        if (child.type() != pugi::node_element)
            continue;
        // The tag is compared without regard to case. An id that FindAssetById does not know adds
        // nothing, so assets holds no null pointers after a read.
        if (strcasecmp(child.name(), "asset") == 0) {
            if (const TAssetPtr asset = FindAssetById(GetAttrInt(child.attribute("id"))))
                assets.append(asset);
            // Past this point each child element counts as a stop, whatever its name.
            continue;
        }
        // Declared inside the loop so that every stop starts with null attributes and cannot pick
        // up a value from the stop before it.
        pugi::xml_attribute s[S::Count];
        StopSlots().read(child, s);
        // the pick-up's name and address repeat with the customer; the drops' rarely do
        const bool first = stops.empty();
        // The constructor needs company, read in step 5, to find the suburb's position when the
        // element brings no coordinates.
        auto stop = std::make_unique<TListJobStop>(
            company, PooledText<21>(s[S::sub]), first ? PooledText<31>(s[S::name]) : GetAttrText(s[S::name]),
            first ? PooledText<31>(s[S::addr]) : GetAttrText(s[S::addr]),
            GetAttrInt(s[S::pcode]), GetAttrInt(s[S::subno]), GetAttrDateTime(s[S::timep]),
            GetAttrFloat(s[S::lat]), GetAttrFloat(s[S::long_]), GetAttrInt(s[S::stopid]));
        stop->addr2 = GetAttrText(s[S::addr2]);
        stop->time_ad = GetAttrDateTime(s[S::timead]);
        stop->time_ap = GetAttrDateTime(s[S::timeap]);
        stop->time_ld = GetAttrDateTime(s[S::timeld]);
        stop->handletime = GetAttrInt(s[S::handletime]);
        stop->handletimemod = GetAttrInt(s[S::handletimemod]);
        stop->routed_etd_time = GetAttrISODateTime(s[S::routed_eta_time]);
        stop->routedETA = GetAttrDateTime(s[S::routedTime]);
        // routedTime wins when it is there; otherwise the ISO time just read stands in, so
        // routedETA is 0 only when both are.
        if (stop->routedETA == 0)
            stop->routedETA = stop->routed_etd_time;
        stop->geocode_confidence = GetAttrInt(s[S::geocode_confidence]);
        stop->geocode_failed = GetAttrBool(s[S::geocode_failed]);
        stop->closing = GetAttrHHMMTime(s[S::closingtime]);
        stop->indepot = GetAttrISODateTime(s[S::indepot]);
        stop->scannedpickup = GetAttrISODateTime(s[S::scanpickup]);
        stop->stopAccuracy = GetAttrInt(s[S::da]);
        if (GetAttrBool(s[S::manifest_mod]))
            manifestMod = true;
        stops.push_back(std::move(stop));
    }
    // 9.
    advanced = GetAttrInt(a[R::adv]) == 1;
    const QString m = GetAttrText(a[R::mstat]);
    // The empty case is tested first because at(0) needs at least one character.
    mobstat = m.isEmpty() ? QChar() : m.at(0);
    // 10.
    ReService();
    // 11.
    colour = ColourOfLetter(GetAttrText(a[R::colour]));
    // 12.
    if (time == 0 || timesup <= 0 || delay > 10000) {
        // Without a ready time or a positive allowance, or with a delay over 10000 minutes, there
        // is no deadline to work out, and 0 says so.
        mins = 0;
    } else {
        int h = 0, n = 0, sec = 0;
        DecodeTime(time, &h, &n, &sec);
        // Minutes from midnight of the ready day, seconds dropped. Ready at 08:30 with timesup 90
        // and delay 15 gives 510 + 90 + 15 = 615, which is 10:15. The sum is not wrapped at 1440:
        // 23:00 plus 120 gives 1500, on the next day.
        mins = h * 60 + n + timesup + delay;
    }
    // 13. the driver's first pick-up or completion of today
    if (drno >= 1 && drno < DriverTableSize && (time_p > 0 || time_c > 0)) {
        // The clock is asked only for a row that has a driver in range and a time to file; a
        // caller reading many rows can pass the day in and avoid it altogether.
        if (today == 0)
            today = Today();
        // Both times are offered, since either may be the earlier one of today. With a pick-up
        // yesterday and a completion today, only the completion counts.
        for (const TDateTime t : {time_p, time_c})
            if (IsOnDay(t, today))
                KeepEarliestOnDay(DriverFirstJobTimes[drno], t, today);
    }
    // 14.
    pmins = 0;
}

// ---------------------------------------------------------------------------
// Copies

void TListJob::Assign(const TListJob &d)
{
    // Going on with the row itself would replace its assets with fresh copies for nothing.
    if (&d == this)
        return;
    compliance = d.compliance;
    fromsystem = d.fromsystem;
    time = d.time;
    mins = d.mins;
    timesup = d.timesup;
    delay = d.delay;
    time_ap = d.time_ap;
    time_p = d.time_p;
    frs = d.frs;
    tos = d.tos;
    frp = d.frp;
    top = d.top;
    time_b = d.time_b;
    time_a = d.time_a;
    time_c = d.time_c;
    time_mc = d.time_mc;
    qty = d.qty;
    time_pod = d.time_pod;
    podname = d.podname;
    book = d.book;
    bday = d.bday;
    drno = d.drno;
    drno2 = d.drno2;
    despno = d.despno;
    despno2 = d.despno2;
    stopName = d.stopName;
    stopAddr1 = d.stopAddr1;
    stopAddr2 = d.stopAddr2;
    isStop = d.isStop;
    url = d.url;
    mdrno = d.mdrno;
    manid = d.manid;
    manseq = d.manseq;
    mandist = d.mandist;
    mantime = d.mantime;
    mandws = d.mandws;
    mandwf = d.mandwf;
    manifestMod = d.manifestMod;
    pri = d.pri;
    highlight = d.highlight;
    isCosted = d.isCosted;
    sa = d.sa;
    servarea = d.servarea;
    colour = d.colour;
    company = d.company;
    remoteId = d.remoteId;
    remoteSite = d.remoteSite;
    fromsub = d.fromsub;
    fpcode = d.fpcode;
    fstate = d.fstate;
    tosub = d.tosub;
    tpcode = d.tpcode;
    tstate = d.tstate;
    client = d.client;
    connote = d.connote;
    CustName = d.CustName;
    rate = d.rate;
    basis = d.basis;
    extra = d.extra;
    bflags = d.bflags;
    fname = d.fname;
    faddr = d.faddr;
    finstr = d.finstr;
    tname = d.tname;
    taddr = d.taddr;
    tinstr = d.tinstr;
    userno = d.userno;
    cref1 = d.cref1;
    cref2 = d.cref2;
    caller = d.caller;
    cref4 = d.cref4;
    despnote = d.despnote;
    brand = d.brand;
    visible = d.visible;
    handled = d.handled;
    vehicle = d.vehicle;
    sms = d.sms;
    dg = d.dg;
    advanced = d.advanced;
    vemoCode = d.vemoCode;
    vemoLSC = d.vemoLSC;
    todepot = d.todepot;
    pcs = d.pcs;
    wgt = d.wgt;
    dwgt = d.dwgt;
    vol = d.vol;
    rtnJobNo = d.rtnJobNo;
    rtnJobBday = d.rtnJobBday;
    rtnJobComplete = d.rtnJobComplete;
    rtnJobDr = d.rtnJobDr;
    invoiced = d.invoiced;
    paid = d.paid;
    sd = d.sd;
    pickupbat = d.pickupbat;
    deliverbat = d.deliverbat;
    svc = d.svc;
    veh = d.veh;
    mobstat = d.mobstat;
    pay = d.pay;
    chg = d.chg;
    hasExtendedNote = d.hasExtendedNote;
    boxstat = d.boxstat;
    boxno = d.boxno;
    customerGroup = d.customerGroup;
    baseCost = d.baseCost;
    nettCost = d.nettCost;
    baseCharge = d.baseCharge;
    nettCharge = d.nettCharge;
    wtpu = d.wtpu;
    wtdel = d.wtdel;
    cubeX = d.cubeX;
    cubeY = d.cubeY;
    cubeZ = d.cubeZ;
    cube2X = d.cube2X;
    cube2Y = d.cube2Y;
    cube2Z = d.cube2Z;

    noteList = d.noteList;

    // stops: reused in place, extra ones appended or removed from the end
    const size_t n = d.stops.size();
    // Stop objects already held are overwritten rather than rebuilt, which saves allocations and
    // leaves them at their addresses. With three stops here and two in d, two are overwritten and
    // the third goes in the resize below.
    for (size_t i = 0; i < n; ++i) {
        if (i >= stops.size())
            stops.push_back(std::make_unique<TListJobStop>());
        stops[i]->Assign(*d.stops[i]);
    }
    // The loop has already brought the list to at least n stops, so this can only cut off the end
    // and never adds entries without a stop.
    stops.resize(n);

    // assets: copies that belong to this row
    QList<TAssetPtr> copies;
    copies.reserve(d.assets.size());
    for (const TAssetPtr &asset : d.assets) {
        // A null entry in d becomes an empty TAsset, so the copied list has the same length and
        // every entry can be read.
        auto copy = std::make_shared<TAsset>();
        if (asset)
            copy->Assign(*asset);
        copies.append(std::move(copy));
    }
    // The new list is complete before the old one is let go. Assets shared with other holders live
    // on there; only this row's hold on them ends.
    assets = std::move(copies);
}

// For a stored row that stays in place while its contents are replaced. A field read from the
// element but left out of Assign belongs in this list too, or the stored row would keep its old
// value.
void TListJob::AssignPushed(const TListJob &d)
{
    if (&d == this)
        return;
    Assign(d);
    fee = d.fee;
    gst = d.gst;
    levy = d.levy;
    levygst = d.levygst;
    isProjectJob = d.isProjectJob;
    lineinfo = d.lineinfo;
    remotebook = d.remotebook;
    dgclass = d.dgclass;
    // Has to come after Assign, because the look-up goes by the client just copied. svc and veh
    // need no such step: Assign shares those of d.
    FindCustomerHighlight(client, cust);
}

// Reads the row without changing it. A row without stops gives a job without stops.
std::unique_ptr<TQivJob> TListJob::CreateQivJob() const
{
    auto job = std::make_unique<TQivJob>();
    job->book = book;
    job->bday = DayNumberToDate(bday);
    job->clno = client.str();
    job->cname = CustName.str();
    job->ownno = userno.str();
    job->ref1 = cref1.str();
    job->ref2 = cref2.str();
    job->ref4 = cref4.str();
    job->caller = caller.str();
    // The area as sent, not sa, which may have been redirected while reading.
    job->servarea = servarea;
    job->driver = drno;
    job->driver2 = drno2;
    // The return flag has no field of its own on the row, so it is taken from the flag letters
    // here; upper-case 'R' is the one that counts.
    job->ReturnJob = bflags.str().contains(u'R');
    job->IsCosted = bflags.str().contains(u'o');
    job->pickupBat = pickupbat.str();
    job->deliveryBat = deliverbat.str();
    job->timeR = time;
    job->timeB = time_b;
    job->timeP = time_p;
    job->timeAP = time_ap;
    job->timeA = time_a;
    job->timeC = time_c;
    job->despnote = despnote.str();
    job->url = url;
    for (size_t i = 0; i < stops.size(); ++i) {
        const TListJobStop &s = *stops[i];
        auto stop = std::make_unique<TStop>();
        stop->SSuburb = s.sub.str();
        stop->SCode = s.subno;
        stop->stopid = s.stopid;
        // The first stop is the pick-up, and its arrival is kept on the row itself; the drops
        // carry their own in time_ad.
        stop->SArrive = i == 0 ? time_ap : s.time_ad;
        // name and address on two lines, as a job stop's address keeps them
        stop->SAddress = s.name.str() + QLatin1Char('\n') + s.addr.str();
        // Each drop gets one service line with the row's rate as its code and the pick-up gets
        // none, so three stops make two lines.
        if (i > 0) {
            auto line = std::make_unique<TService>();
            line->Code = rate.str();
            stop->SServices.push_back(std::move(line));
        }
        job->Stops.push_back(std::move(stop));
    }
    return job;
}
