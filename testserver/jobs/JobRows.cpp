/*
 * Turns a stored booking document into the flat row shown on the pushed job lists and keeps those
 * lists in step with the database. Init creates the extras table, connects to the server's change
 * signal and publishes the stored jobs; a later "booking" change leads to Publish, which loads the
 * booking and its extras and hands them to PublishRow. There Build makes the row, the extras
 * overwrite what it derived, and the row goes to one list and leaves the other. StoreAndPublish
 * writes and publishes in one go, with g_publishing holding off the signal handler meanwhile.
 * Stored times start with the year and row times with the day, and a time that cannot be read
 * counts as not set.
 */
#include "JobRows.h"

#include "JobStore.h"
#include "RateTable.h"
#include "ServerContext.h"
#include "StoredXml.h"
#include "drivers/DriverStore.h"
#include "Xml.h"
#include "lists/PushedLists.h"

#include <cmath>
#include <vector>

namespace {

// The keys of the two pushed lists. PublishRow takes a job off one when it puts it on the other.
const QString kActive = QStringLiteral("joblist");
const QString kComplete = QStringLiteral("complete");

// Both address kinds count as stops, so code that wants drops alone must also exclude "puaddress",
// as CompleteJob does.
bool IsStop(const pugi::xml_node &n)
{
    return n.type() == pugi::node_element && (xml::Is(n, "puaddress") || xml::Is(n, "stopaddress"));
}

// A stored date-time (yyyymmddhhnn or yyyymmddhhnnss) split into its parts;
// false when it is not set.
struct RowStamp
{
    // Kept as text so that leading zeros survive and RowTime can simply join the parts in another
    // order. The parts are filled when ReadStamp returns true.
    QString y, mo, d, h, mi, s;
};

// Checks the shape, not the calendar: at least 12 characters, digits throughout and a date part
// that is not all zeros. On false the output is left untouched. Without a full seconds pair the
// seconds become "00", so 202403051407 reads as 14:07:00.
bool ReadStamp(const QString &t, RowStamp *out)
{
    if (t.length() < 12 || t.left(8) == QLatin1String("00000000"))
        return false;
    for (qsizetype i = 0; i < t.length(); ++i)
        if (!t.at(i).isDigit())
            return false;
    out->y = t.left(4);
    out->mo = t.mid(4, 2);
    out->d = t.mid(6, 2);
    out->h = t.mid(8, 2);
    out->mi = t.mid(10, 2);
    out->s = t.length() >= 14 ? t.mid(12, 2) : QStringLiteral("00");
    return true;
}

// The row's date-time form: ddmmyyyyhhnnss; empty when not set.
QString RowTime(const QString &stored)
{
    RowStamp s;
    if (!ReadStamp(stored, &s))
        return QString();
    // The day moves to the front: stored 202403051407 becomes 05032024140700.
    return s.d + s.mo + s.y + s.h + s.mi + s.s;
}

// Money of the booking element (a plain amount such as "2.50") in cents.
qint64 AmountCents(const QString &text)
{
    bool ok = false;
    // A comma is read as the decimal point, so "$2,50" gives 250. Text that is no number counts as
    // 0.
    const double v = QString(text).remove(QLatin1Char('$')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Rounding matters because a product such as 1.15 * 100 lies just below 115 in binary and
    // would be cut to 114.
    return ok ? qint64(std::llround(v * 100.0)) : 0;
}

// Text that is no number gives 0, so such a value adds nothing to the sums in Build.
double Number(const pugi::xml_node &n, const char *name)
{
    return xml::Attr(n, name).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

QString Decimal(double v, int places)
{
    QString t = QString::number(v, 'f', places);
    // Zeros are stripped only behind a decimal point, and the loop stops at the point, so 100.000
    // becomes "100" and not "1"; 2.500 becomes "2.5".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

// The text is replaced, not appended, at each text child, so the last one wins. The result has at
// least one entry, an empty one for a stop without text.
QStringList TextLines(const pugi::xml_node &stop)
{
    QString text;
    for (pugi::xml_node c = stop.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            text = QString::fromUtf8(c.value());
    // The pair must be replaced first; otherwise its two characters would become two line breaks
    // and push the address lines down.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// A line past the end is empty, so callers can ask for name and address lines without checking how
// many there are.
QString Line(const QStringList &lines, int i)
{
    return i < lines.size() ? lines.at(i).trimmed() : QString();
}

QString StateOfPostcode(int pc)
{
    if (pc >= 800 && pc < 1000)
        return QStringLiteral("NT");
    // Tested before NSW because these ranges lie inside 2000 to 2999: 2601 gives ACT, while 2620
    // falls through to NSW.
    if ((pc >= 2600 && pc < 2620) || (pc >= 2900 && pc < 2921))
        return QStringLiteral("ACT");
    if (pc >= 2000 && pc < 3000)
        return QStringLiteral("NSW");
    if (pc >= 3000 && pc < 4000)
        return QStringLiteral("VIC");
    if (pc >= 4000 && pc < 5000)
        return QStringLiteral("QLD");
    if (pc >= 5000 && pc < 6000)
        return QStringLiteral("SA");
    if (pc >= 6000 && pc < 7000)
        return QStringLiteral("WA");
    if (pc >= 7000 && pc < 8000)
        return QStringLiteral("TAS");
    // A number outside the ranges, such as 0, has no state.
    return QString();
}

QString Bool(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Appends attributes in order; set() replaces one already there.
struct Writer
{
    pugi::xml_node node;
    // Appending does not look for an existing attribute, so adding a name twice would leave two of
    // them on the element. Use set() where the name may already be there.
    void add(const char *name, const QString &value) { node.append_attribute(name).set_value(value.toUtf8().constData()); }
    void add(const char *name, qint64 value) { node.append_attribute(name).set_value(static_cast<long long>(value)); }
    void set(const char *name, const char *value)
    {
        pugi::xml_attribute a = node.attribute(name);
        if (!a)
            a = node.append_attribute(name);
        a.set_value(value);
    }
};

// A stop's time: the stop's own attribute, else its "stoptime" child of that kind.
QString StopTime(const pugi::xml_node &stop, const char *attr, const char *kind)
{
    QString t = xml::Attr(stop, attr);
    // The stop's own attribute wins only if it can be read as a time. Otherwise the last child of
    // the wanted kind wins; with no such child the unreadable text is returned and the caller's
    // RowTime turns it into empty.
    if (!t.isEmpty() && RowTime(t).size())
        return t;
    for (pugi::xml_node c = stop.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && xml::Is(c, "stoptime")
            && xml::Attr(c, "type").compare(QLatin1String(kind), Qt::CaseInsensitive) == 0)
            t = xml::Attr(c, "time");
    return t;
}

// The pick-up's arrive and leave times are kept on the booking, a drop's on the stop itself; both
// then fall back to StopTime. The out element must be new, since the attributes are appended.
void BuildStop(const pugi::xml_node &booking, const pugi::xml_node &stop, bool pickup, pugi::xml_node out)
{
    const QStringList lines = TextLines(stop);
    Writer w{out};
    w.add("sub", xml::Attr(stop, "suburb"));
    w.add("name", Line(lines, 0));
    w.add("addr", Line(lines, 1));
    w.add("addr2", Line(lines, 2));
    QString arrive = pickup ? xml::Attr(booking, "arrivepu") : xml::Attr(stop, "arrivedrp");
    if (RowTime(arrive).isEmpty())
        arrive = StopTime(stop, "arrive", "arrivestop");
    QString leave = pickup ? xml::Attr(booking, "leavepu") : xml::Attr(stop, "leavedrp");
    if (RowTime(leave).isEmpty())
        leave = StopTime(stop, "leave", "leavestop");
    // The last resort for a drop is its own "stoptime" attribute, which CompleteJob fills, so a
    // job finished there still shows a leave time.
    if (RowTime(leave).isEmpty() && !pickup)
        leave = xml::Attr(stop, "stoptime");
    w.add("timead", RowTime(arrive));
    w.add("timeld", RowTime(leave));
    w.add("timeap", pickup ? RowTime(arrive) : QString());
    w.add("timep", RowTime(pickup ? xml::Attr(booking, "ptime") : QString()));
    w.add("subno", xml::AttrInt(stop, "subno"));
    w.add("pcode", xml::AttrInt(stop, "postcode"));
    w.add("stopid", xml::AttrInt(stop, "stopid"));
    w.add("routedTime", QString());
    QString lat = xml::Attr(stop, "lat"), lon = xml::Attr(stop, "long");
    w.add("lat", lat.isEmpty() ? QStringLiteral("0") : lat);
    w.add("long", lon.isEmpty() ? QStringLiteral("0") : lon);
    // The constants from here on have no source in the booking. They are defaults that a "stop"
    // element of the extras can replace.
    w.add("handletime", 0);
    w.add("handletimemod", 0);
    w.add("routed_eta_time", QString());
    w.add("geocode_confidence", 0);
    w.add("geocode_failed", Bool(false));
    w.add("closingtime", QString());
    w.add("indepot", QString());
    w.add("scanpickup", QString());
    w.add("da", 0);
    w.add("manifest_mod", Bool(false));
}

// Copies the attributes over those already there, even when the new value is empty, and appends
// names the row lacks. "index" is left out because it only tells which stop the extras belong to.
void ApplyExtras(const pugi::xml_node &from, pugi::xml_node to)
{
    Writer w{to};
    for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute())
        if (QLatin1String(a.name()) != QLatin1String("index"))
            w.set(a.name(), a.value());
}

} // namespace

namespace JobRows {

// Changes the given document only; the caller has to store it. The time is written as it comes, so
// it must be in the stored form for the row to show it.
void Allocate(pugi::xml_node booking, int driver, const QString &at, const QString &optr)
{
    xml::SetAttr(booking, "allocatedTo", driver);
    xml::SetAttr(booking, "atime", at);
    xml::SetAttr(booking, "allocby", optr);
    // A job in box "B" leaves the box once it goes to a driver. Other box values stay as they are.
    if (xml::Attr(booking, "box").trimmed().compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
        xml::SetAttr(booking, "box", QString());
        xml::SetAttr(booking, "boxno", 0);
    }
}

// An invalid time becomes empty text, which the readers here treat as not set.
QString StoredTime(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyyMMddhhmmss")) : QString();
}

// Empty text is not a number here, so it returns false.
bool AllDigits(const QString &t)
{
    if (t.isEmpty())
        return false;
    for (QChar ch : t)
        if (!ch.isDigit())
            return false;
    return true;
}

// Goes the other way from RowTime: 050320241407 becomes 20240305140700. Unlike ReadStamp it builds
// a real date, so 31 February gives empty text. Qt takes midnight when the date is valid but the
// time is not.
QString StoredFromAttr(const QString &t)
{
    if (t.length() < 12 || !AllDigits(t))
        return QString();
    const QDateTime d(QDate(t.mid(4, 4).toInt(), t.mid(2, 2).toInt(), t.left(2).toInt()),
                      QTime(t.mid(8, 2).toInt(), t.mid(10, 2).toInt(), t.length() >= 14 ? t.mid(12, 2).toInt() : 0));
    return d.isValid() ? StoredTime(d) : QString();
}

// The reverse of StoredTime, in local time. Text that is not a readable stamp gives an invalid
// QDateTime, which callers must test for.
QDateTime FromStoredTime(const QString &text)
{
    RowStamp s;
    if (!ReadStamp(text, &s))
        return QDateTime();
    return QDateTime(QDate(s.y.toInt(), s.mo.toInt(), s.d.toInt()), QTime(s.h.toInt(), s.mi.toInt(), s.s.toInt()));
}

bool Cancelled(const pugi::xml_node &booking)
{
    return xml::Attr(booking, "cancelled").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The completion time alone decides the list. One that cannot be read leaves the job on the active
// list.
QString ListOf(const pugi::xml_node &booking)
{
    return RowTime(xml::Attr(booking, "ctime")).isEmpty() ? kActive : kComplete;
}

// Derives everything first, then writes the attributes in a fixed order, then the children, and
// lays the extras on top last. The row must be an empty element, because the attributes are
// appended.
void Build(const pugi::xml_node &booking, const pugi::xml_node &extras, int dayNumber, pugi::xml_node row)
{
    std::vector<pugi::xml_node> stops;
    pugi::xml_node pu;
    for (pugi::xml_node c = booking.first_child(); c; c = c.next_sibling())
        if (IsStop(c)) {
            // Only the first "puaddress" is taken as the pick-up; a further one is treated like a
            // drop.
            if (!pu && xml::Is(c, "puaddress"))
                pu = c;
            else
                stops.push_back(c);
        }
    // The pick-up goes to the front wherever it stands in the booking, which also fixes the stop
    // numbers used by the extras: for drop A, pick-up, drop B they are pick-up 0, A 1, B 2.
    if (pu)
        stops.insert(stops.begin(), pu);
    // Without a pick-up address the first stop serves as the origin. The destination is the first
    // other stop and stays null when there is just one.
    const pugi::xml_node from = pu ? pu : (stops.empty() ? pugi::xml_node() : stops.front());
    pugi::xml_node to;
    for (const auto &s : stops)
        if (s != from) {
            to = s;
            break;
        }

    // Service lines: the first drop's first line is the job's service, its
    // other lines the extra services; money and the further drivers of
    // split lines come from every line.
    const int driver = xml::AttrInt(booking, "allocatedTo");
    const int driver2 = xml::AttrInt(booking, "driver2");
    QString serv, basis;
    QStringList extra;
    double units = 0;
    // The booking's levies are decimal amounts and are converted to cents, because the lines'
    // whole numbers are added to them: "2.50" and two lines of 100 give 450.
    qint64 chg = 0, pay = 0, gst = 0, levy = AmountCents(xml::Attr(booking, "levy")),
           levygst = AmountCents(xml::Attr(booking, "levygst"));
    QList<int> mdrno;
    for (const auto &s : stops) {
        for (pugi::xml_node l = s.first_child(); l; l = l.next_sibling()) {
            if (l.type() != pugi::node_element || !xml::Is(l, "service"))
                continue;
            const QString code = xml::Attr(l, "code").trimmed();
            if (s == to) {
                // A line with an empty code leaves this empty, so the next line sets the service,
                // basis and units again.
                if (serv.isEmpty()) {
                    serv = code;
                    basis = xml::Attr(l, "basis");
                    // The line's own basis wins; the rate table fills in only when the line has
                    // none.
                    if (basis.isEmpty())
                        if (const Rate *r = RateTable::Find(code))
                            basis = r->basis;
                    units = Number(l, "units");
                } else if (extra.size() < 5 && code.compare(serv, Qt::CaseInsensitive) != 0
                           && !extra.contains(code, Qt::CaseInsensitive)) {
                    // Limited to five for the row's serv0 to serv4. Codes that repeat the service
                    // or an earlier extra, in upper or lower case, are skipped.
                    extra << code;
                }
            }
            chg += xml::AttrInt(l, "fee");
            pay += xml::AttrInt(l, xml::HasAttr(l, "pay") ? "pay" : "dpay");
            gst += xml::AttrInt(l, "gst");
            levy += xml::AttrInt(l, "levy");
            levygst += xml::AttrInt(l, "levygst");
            const int d = xml::AttrInt(l, "drno");
            // Collects drivers other than the two on the job, once each and at most five for
            // mdrno1 to mdrno5. With drivers 7 and 9 on the job, lines for 7, 12 and 12 give just
            // 12.
            if (d > 0 && d != driver && d != driver2 && !mdrno.contains(d) && mdrno.size() < 5)
                mdrno << d;
        }
    }
    const Rate *rate = RateTable::Find(serv);
    // Timed lines carry minutes.
    const int qty = int(std::lround(units));

    // Goods: pieces and weight of the job; volume, cubic weight and the first
    // two item sizes from the dimension lines.
    double vol = 0;
    QList<pugi::xml_node> goods;
    QString dgclass, dg;
    for (pugi::xml_node g = booking.first_child(); g; g = g.next_sibling())
        if (g.type() == pugi::node_element && xml::Is(g, "goodsdetail")) {
            goods << g;
            vol += Number(g, "volume");
            // The first goods line with a class describes the job's dangerous goods. Number 1203,
            // class 3 and quantity 20L give "UN1203 class 3 20L"; trimming drops the blank left by
            // an empty quantity.
            if (dgclass.isEmpty() && !xml::Attr(g, "dgclass").isEmpty()) {
                dgclass = xml::Attr(g, "dgclass");
                dg = QStringLiteral("UN%1 class %2 %3").arg(xml::Attr(g, "dgunnumber"), dgclass, xml::Attr(g, "dgqty")).trimmed();
            }
        }
    // The booking's own volume counts only when there are no goods lines, even if the lines give
    // no volume.
    if (goods.isEmpty())
        vol = Number(booking, "volume");

    // Flags are case sensitive, and each letter is added only if it is not there yet, so none is
    // doubled.
    QString bflags = xml::Attr(booking, "flags");
    if (xml::Attr(booking, "btype").contains(QLatin1Char('R')) && !bflags.contains(QLatin1Char('R')))
        bflags += QLatin1Char('R');
    if (xml::Attr(booking, "jobcosted").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        && !bflags.contains(QLatin1Char('o')))
        bflags += QLatin1Char('o');

    QString url = xml::Attr(booking, "url");
    // Used when the booking has no url of its own. The first 15 characters of the note are
    // skipped; if nothing remains the search goes on to the next such note.
    for (pugi::xml_node n = booking.first_child(); n && url.isEmpty(); n = n.next_sibling())
        if (n.type() == pugi::node_element && xml::Is(n, "note") && xml::Attr(n, "code").compare(QLatin1String("LNK"), Qt::CaseInsensitive) == 0)
            url = QString::fromUtf8(n.text().get()).mid(15).trimmed();

    // Booked before the job's day: an advanced booking.
    const QString btime = xml::Attr(booking, "btime");
    // A day number is the year less 1900, followed by month and day: 1240305 becomes 2024 * 10000
    // + 305 = 20240305. A booking time starting 20240304 is smaller and so counts as advanced.
    const bool advanced = btime.length() >= 8 && btime.left(8).toInt() > 0
        && btime.left(8).toInt() < (dayNumber / 10000 + 1900) * 10000 + dayNumber % 10000;

    const QStringList fromLines = from ? TextLines(from) : QStringList();
    const QStringList toLines = to ? TextLines(to) : QStringList();
    const int fromPc = xml::AttrInt(from, "postcode"), toPc = xml::AttrInt(to, "postcode");
    const QString completed = xml::Attr(booking, "ctime");
    QString podName;
    // A name is taken only from a completed job, and the last signed stop wins. This keeps podt
    // and podname empty until completion.
    if (!RowTime(completed).isEmpty())
        for (const auto &s : stops)
            if (!xml::Attr(s, "signaturename").isEmpty())
                podName = xml::Attr(s, "signaturename");

    Writer w{row};
    w.add("ready", RowTime(xml::Attr(booking, "reqtime")));
    w.add("timesup", rate ? rate->minutes : 0);
    w.add("delay", xml::AttrInt(booking, "delaytime"));
    w.add("timeap", RowTime(xml::Attr(booking, "arrivepu")));
    w.add("timep", RowTime(xml::Attr(booking, "ptime")));
    w.add("pu", xml::AttrInt(from, "subno"));
    w.add("dp", xml::AttrInt(to, "subno"));
    // Kept as text so that a leading zero, as in 0800, is not lost; the state is looked up from
    // the number.
    w.add("fromp", xml::Attr(from, "postcode"));
    w.add("top", xml::Attr(to, "postcode"));
    w.add("timeb", RowTime(btime));
    w.add("timea", RowTime(xml::Attr(booking, "atime")));
    w.add("timec", RowTime(completed));
    w.add("mobilecompletetime", QString());
    w.add("qty", qty);
    w.add("podt", podName.isEmpty() ? QString() : RowTime(completed));
    w.add("podname", podName);
    w.add("book", xml::AttrInt(booking, "book"));
    w.add("bday", dayNumber);
    w.add("driver", driver);
    w.add("driver2", driver2);
    // Written empty on purpose: SetDisplayNumbers fills only an attribute that exists and is still
    // empty.
    w.add("despno", QString());
    w.add("despno2", QString());
    w.add("url", url);
    // The temporary byte array lives until the whole call ends, so the name pointer is valid
    // inside add(). Unused places are written as 0.
    for (int i = 1; i <= 5; ++i)
        w.add(QStringLiteral("mdrno%1").arg(i).toLatin1().constData(), i <= mdrno.size() ? mdrno[i - 1] : 0);
    w.add("manid", xml::AttrInt(booking, "manid"));
    w.add("manseq", xml::AttrInt(booking, "manseq"));
    w.add("mandws", xml::AttrInt(booking, "mandws"));
    w.add("mandwf", xml::AttrInt(booking, "mandwf"));
    w.add("manifest_mod", Bool(xml::Attr(booking, "manifest_mod").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0));
    w.add("pri", Bool(xml::Attr(booking, "pri").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0));
    w.add("hlght", Bool(false));
    w.add("sa", xml::AttrInt(booking, "sa"));
    w.add("colour", QString());
    w.add("company", xml::AttrInt(booking, "company"));
    w.add("remoteId", QString());
    w.add("remoteSite", QString());
    w.add("froms", xml::Attr(from, "suburb"));
    w.add("fromstate", StateOfPostcode(fromPc));
    w.add("tos", xml::Attr(to, "suburb"));
    w.add("tostate", StateOfPostcode(toPc));
    w.add("client", xml::Attr(booking, "cust"));
    // Just the first word of the label. Skipping empty parts means leading blanks do not give an
    // empty result.
    w.add("connote", xml::Attr(booking, "trackinglabel").section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
    w.add("cname", xml::Attr(booking, "name"));
    w.add("serv", serv);
    w.add("basis", basis);
    for (int i = 0; i < 5; ++i)
        w.add(QStringLiteral("serv%1").arg(i).toLatin1().constData(), i < extra.size() ? extra[i] : QString());
    w.add("bflags", bflags);
    w.add("fname", Line(fromLines, 0));
    w.add("faddr", Line(fromLines, 1));
    w.add("finstr", QString());
    w.add("tname", Line(toLines, 0));
    w.add("taddr", Line(toLines, 1));
    w.add("tinstr", QString());
    w.add("userno", xml::Attr(booking, "userno"));
    w.add("cref1", xml::Attr(booking, "ref1"));
    w.add("cref2", xml::Attr(booking, "ref2"));
    w.add("caller", xml::Attr(booking, "caller"));
    w.add("cref4", xml::Attr(booking, "ref4"));
    w.add("despnote", xml::Attr(booking, "despnote"));
    w.add("brand", QString());
    w.add("vehicle", xml::Attr(booking, "vehicle"));
    w.add("sms", QString());
    w.add("dg", dg);
    w.add("lineinfo", QString());
    w.add("remotebook", 0);
    w.add("adv", advanced ? 1 : 0);
    w.add("vemo", xml::Attr(booking, "vemo"));
    w.add("vemolsc", QString());
    w.add("toDepot", xml::Attr(booking, "todepot"));
    w.add("pcs", xml::AttrInt(booking, "pieces"));
    w.add("wgt", xml::AttrInt(booking, "weight"));
    // A volume of 1.234 gives 308.5 here and "1.234" in the next attribute.
    w.add("dwgt", Decimal(vol * 250.0, 1));
    w.add("vol", Decimal(vol, 3));
    w.add("sd1", 0);
    w.add("sd2", 0);
    w.add("sd3", 0);
    w.add("pickupbat", xml::Attr(booking, "pickupbat"));
    w.add("deliverbat", xml::Attr(booking, "deliverybat"));
    w.add("mstat", QString());
    w.add("pay", pay);
    w.add("chg", chg);
    w.add("box", xml::Attr(booking, "box"));
    w.add("boxno", xml::AttrInt(booking, "boxno"));
    w.add("dgclass", dgclass);
    w.add("compliance", QString());
    w.add("cg", QString());
    QStringList noteCodes;
    // Codes stay in document order and repeats are kept; notes without a code are left out.
    for (pugi::xml_node n = booking.child("note"); n; n = n.next_sibling("note"))
        if (!xml::Attr(n, "code").isEmpty())
            noteCodes << xml::Attr(n, "code");
    w.add("notelist", noteCodes.join(QLatin1Char(',')));
    w.add("gst", gst);
    w.add("levy", levy);
    w.add("levygst", levygst);
    w.add("dlevy", 0);
    w.add("wtpu", 0);
    w.add("wtdel", 0);
    const char *cubes[2][3] = {{"cubeX", "cubeY", "cubeZ"}, {"cube2X", "cube2Y", "cube2Z"}};
    // The first two goods lines fill the two sets of sizes; a missing line gives zeros.
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k)
            w.add(cubes[i][k], i < goods.size() ? Decimal(Number(goods[i], k == 0 ? "x" : k == 1 ? "y" : "z"), 3)
                                                : QStringLiteral("0"));

    // Children: the assets, then the stops, pick-up first.
    for (pugi::xml_node a = booking.first_child(); a; a = a.next_sibling())
        if (a.type() == pugi::node_element && xml::Is(a, "asset"))
            Writer{row.append_child("asset")}.add("id", xml::AttrInt(a, "id"));
    // Kept in the same order as stops, so that an index in the extras finds the right row element.
    std::vector<pugi::xml_node> rowStops;
    for (const auto &s : stops) {
        pugi::xml_node out = row.append_child(s == from ? "pickup" : "drop");
        // A first stop that is no "puaddress" still becomes the "pickup" element, but its times
        // are read from the stop, as for a drop.
        BuildStop(booking, s, s == from && xml::Is(s, "puaddress"), out);
        rowStops.push_back(out);
    }

    if (!extras)
        return;
    // Must come after everything is derived, so that the values in the extras win.
    ApplyExtras(extras, row);
    for (pugi::xml_node e = extras.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !xml::Is(e, "stop"))
            continue;
        // A missing index becomes -1 and is ignored, as is one beyond the last stop.
        const int i = xml::AttrInt(e, "index", -1);
        if (i >= 0 && i < int(rowStops.size()))
            ApplyExtras(e, rowStops[size_t(i)]);
    }
}

// Returns false when the job has no extras row or its text does not parse.
bool LoadExtras(ServerContext &server, int book, int dayNumber, pugi::xml_document &doc)
{
    const QVariant v = server.db.scalar(QStringLiteral("SELECT xml FROM jobextras WHERE book=? AND bday=?"),
                                        {book, dayNumber});
    return v.isValid() && StoredXml::Parse(v.toString(), doc);
}

// The table's key is job number and day, so a second store replaces the job's earlier extras as a
// whole.
void StoreExtras(ServerContext &server, int book, int dayNumber, const pugi::xml_node &extras)
{
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO jobextras(book, bday, xml) VALUES(?,?,?)"),
                  {book, dayNumber, StoredXml::Text(extras)});
}

namespace {

// The job being stored by StoreAndPublish, which publishes it itself.
QString g_publishing;

// The drivers' display numbers come from the driver file, unless the job's
// extras give their own.
void SetDisplayNumbers(ServerContext &server, pugi::xml_node row)
{
    // The driver number is read from the finished row, so a driver set by the extras is the one
    // looked up. A number of 0 means no driver and leaves the text empty.
    for (const auto &[despno, driver] : {std::pair{"despno", "driver"}, std::pair{"despno2", "driver2"}}) {
        const int number = row.attribute(driver).as_int();
        pugi::xml_attribute a = row.attribute(despno);
        if (number > 0 && a && !*a.value())
            a.set_value(DriverStore::DisplayNumber(server, number).toUtf8().constData());
    }
}

void PublishRow(ServerContext &server, const QString &key, const pugi::xml_node &booking,
                const pugi::xml_node &extras, int dayNumber)
{
    PushedLists &lists = PushedLists::instance();
    // A cancelled job is taken off both lists, whatever its completion time.
    if (Cancelled(booking)) {
        lists.remove(kActive, key);
        lists.remove(kComplete, key);
        return;
    }
    pugi::xml_document rowDoc;
    pugi::xml_node row = rowDoc.append_child("job");
    Build(booking, extras, dayNumber, row);
    SetDisplayNumbers(server, row);
    const QString list = ListOf(booking);
    // The job may have just been completed or reopened, so it is first removed from the list it no
    // longer belongs to.
    lists.remove(list == kActive ? kComplete : kActive, key);
    lists.insert(list, key, row);
}

} // namespace

// Publishes from what is stored. A job that can no longer be loaded is taken off both lists, which
// is how a deleted job disappears.
void Publish(ServerContext &server, int book, int dayNumber)
{
    const QString key = PushedLists::Key(book, dayNumber);
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(server, book, dayNumber, doc)) {
        PushedLists::instance().remove(kActive, key);
        PushedLists::instance().remove(kComplete, key);
        return;
    }
    pugi::xml_document extras;
    // The result can be ignored: without stored extras the document has no root element, and Build
    // then stops before applying them.
    LoadExtras(server, book, dayNumber, extras);
    PublishRow(server, key, doc.document_element(), extras.document_element(), dayNumber);
}

void StoreAndPublish(ServerContext &server, int book, int dayNumber, const pugi::xml_node &booking,
                     const pugi::xml_node &extras)
{
    const QString key = PushedLists::Key(book, dayNumber);
    // Written before the booking, so whoever reacts to the booking's change finds the matching
    // extras.
    StoreExtras(server, book, dayNumber, extras);
    g_publishing = key;
    JobStore::Store(server, book, dayNumber, booking);
    // Must be cleared again, or the change handler would go on skipping this job's later changes.
    g_publishing.clear();
    PublishRow(server, key, booking, extras, dayNumber);
}

// Moves the optional "extras" child out of the booking into the separate extras table, then stores
// and publishes both. Without such a child an empty element is stored, replacing any earlier
// extras of the job. The caller's booking is changed.
void StoreDemoBooking(ServerContext &server, pugi::xml_node booking)
{
    pugi::xml_document extras;
    pugi::xml_node e = extras.append_child("extras");
    if (pugi::xml_node given = booking.child("extras")) {
        for (pugi::xml_attribute a : given.attributes())
            e.append_attribute(a.name()).set_value(a.value());
        for (pugi::xml_node stop = given.child("stop"); stop; stop = stop.next_sibling("stop"))
            e.append_copy(stop);
        // Comes after the copying, since removal destroys the nodes just read, and before storing,
        // so that the extras do not end up in the booking.
        booking.remove_child(given);
    }
    const int book = xml::AttrInt(booking, "book");
    const int bday = JobStore::DayNumberFromDDMMYYYY(xml::Attr(booking, "bday"));
    StoreAndPublish(server, book, bday, booking, e);
}

void PublishAll(ServerContext &server)
{
    const auto rows = server.db.select(QStringLiteral("SELECT book, bday FROM bookings ORDER BY bday, book"));
    for (const auto &r : rows)
        Publish(server, r.value(0).toInt(), r.value(1).toInt());
}

// Returns false when there is no such job. The order counts: the stop times are keyed by stop
// number, which only the booking document gives, so it is loaded before its row is deleted.
bool DeleteJob(ServerContext &server, int book, int dayNumber)
{
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(server, book, dayNumber, doc))
        return false;
    for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling())
        if (IsStop(c))
            server.db.run(QStringLiteral("DELETE FROM jobtimes WHERE stopid=?"), {xml::AttrInt(c, "stopid")});
    server.db.run(QStringLiteral("DELETE FROM bookings WHERE book=? AND bday=?"), {book, dayNumber});
    server.db.run(QStringLiteral("DELETE FROM returntimes WHERE book=? AND bday=?"), {book, dayNumber});
    server.db.run(QStringLiteral("DELETE FROM jobextras WHERE book=? AND bday=?"), {book, dayNumber});
    // Sent after the deletions, so that the handler set up by Init finds no booking and clears the
    // lists.
    emit server.changed(QStringLiteral("booking"), PushedLists::Key(book, dayNumber));
    return true;
}

// Fills only what is missing, so real times are kept: for a job allocated at 9:00 and completed
// here at 15:00, "atime" stays 9:00 and the unset times become 15:00. The time passed in must be
// valid, as an invalid one gives an empty stamp.
bool CompleteJob(ServerContext &server, int book, int dayNumber, const QDateTime &t)
{
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(server, book, dayNumber, doc))
        return false;
    pugi::xml_node b = doc.document_element();
    const QString now = StoredTime(t);
    for (const char *name : {"atime", "arrivepu", "ptime", "ctime"})
        if (RowTime(xml::Attr(b, name)).isEmpty())
            xml::SetAttr(b, name, now);
    if (xml::Attr(b, "allocby").isEmpty())
        xml::SetAttr(b, "allocby", QStringLiteral("system"));
    for (pugi::xml_node c = b.first_child(); c; c = c.next_sibling()) {
        if (!IsStop(c) || xml::Is(c, "puaddress"))
            continue;
        // The row needs both: this time can serve as the drop's leave time, and without a
        // signature name podt and podname would stay empty.
        if (RowTime(xml::Attr(c, "stoptime")).isEmpty())
            xml::SetAttr(c, "stoptime", now);
        if (xml::Attr(c, "signaturename").isEmpty())
            xml::SetAttr(c, "signaturename", QStringLiteral("Signed"));
    }
    JobStore::Store(server, book, dayNumber, b);
    return true;
}

// Does nothing when the table exists. The primary key is what lets StoreExtras replace a row
// instead of adding a second one.
void CreateTable(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS jobextras(book INTEGER, bday INTEGER, xml TEXT, PRIMARY KEY(book, bday));"));
}

// The table must exist before anything is published, since Publish reads the extras. The server is
// also the connection's context object, so the handler does not outlive the reference it holds.
void Init(ServerContext &server)
{
    CreateTable(server);
    QObject::connect(&server, &ServerContext::changed, &server, [&server](const QString &what, const QString &key) {
        if (what != QLatin1String("booking"))
            return;
        // A booking change without a key names no single job, so everything is published again.
        if (key.isEmpty()) {
            PublishAll(server);
            return;
        }
        // StoreAndPublish is storing this job and publishes it itself right afterwards; handling
        // it here too would build the row twice.
        if (key == g_publishing)
            return;
        // The key is job number, slash, day number: "1234/1240305" publishes job 1234 of that day.
        // A key without a slash, or starting with one, is ignored.
        const int slash = key.indexOf(QLatin1Char('/'));
        if (slash > 0)
            Publish(server, key.left(slash).toInt(), key.mid(slash + 1).toInt());
    });
    PublishAll(server);
}

} // namespace JobRows
