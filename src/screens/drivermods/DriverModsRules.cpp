/*
 * Holds the request, reply and page rules for driver modifications, without any widgets.
 * BuildDriverModsSearch writes the request for a first or a following page, and
 * ReadDriverModsReply appends the answered records to the caller's list, from which
 * DriverModRowTexts makes the table texts. DriverModsDeleted judges the answer to a delete.
 * BuildDriverModJobPage turns a booking element into HTML lines, with a ready-made signature block
 * such as DriverModSignatureBlock returns near the top. Text put into HTML must be escaped exactly
 * once, and most small helpers here return it already escaped.
 */
#include "screens/drivermods/DriverModsRules.h"

#include "core/Money.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/JobPage.h"

#include <QDir>

namespace {

// The fields asked for with each page of results. DrivModFromRecord reads its values by these same
// names, so a renamed field must change in both places.
const char *const FilterFields[] = {"id",   "date",  "stamp",   "drno", "doc",   "docday",
                                    "sig",  "kind",  "amt",     "abbrev", "value", "signame",
                                    "desc", "froms", "tos",     "clno", "serv",  "price"};

pugi::xml_node Section(const pugi::xml_node &root, const char *name)
{
    return ChildElement(root, name);
}

void KeyPart(pugi::xml_node key, const char *name, const QString &value)
{
    SetAttr(key.append_child(name), "value", value);
}

// The element's own text when it holds text and no element.
bool OnlyText(const pugi::xml_node &n, QString *text)
{
    bool any = false;
    QString t;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        // Leaves before *text is written, so the caller's string stays as it was. An element with
        // no children also gives false, but with *text emptied.
        if (c.type() == pugi::node_element)
            return false;
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            t += QString::fromUtf8(c.value());
            any = true;
        }
    }
    if (text)
        *text = t;
    return any;
}

// The element's text children, joined.
QString OwnText(const pugi::xml_node &n)
{
    QString t;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            t += QString::fromUtf8(c.value());
    return t;
}

// The result is already escaped and goes into the page as it is; escaping it again would show the
// entities as text.
QString E(const pugi::xml_node &n, const char *name)
{
    return HtmlEscape(GetAttrRaw(n, name));
}

TDateTime YMD(const pugi::xml_node &n, const char *name)
{
    return YMDTextToDateTime(GetAttrText(n, name));
}

QString Stamp(const pugi::xml_node &n, const char *name)
{
    return HtmlEscape(TimeStampText(YMD(n, name)));
}

// Handed to StopTimesRow as its time formatter, which is why it escapes its own result.
QString StopTime(TDateTime t)
{
    return HtmlEscape(JobTimeText(t));
}

Money MoneyAttr(const pugi::xml_node &n, const char *name)
{
    QString t = GetAttrText(n, name);
    // Drops a single leading dollar sign so that "$12.50" reaches the parser as "12.50".
    if (t.startsWith(QLatin1Char('$')))
        t.remove(0, 1);
    return MoneyTextToCurr(t);
}

// Collects the page line by line in sl. An object serves for one build, since a second would
// append to the first one's lines. B is only a handle, so the XML document must outlive the
// object.
class Page
{
public:
    Page(const pugi::xml_node &booking) : B(booking) {}
    QStringList build(const QString &sigLine);

private:
    void add(const QString &line) { sl << line; }
    void addressBlock(const pugi::xml_node &node, bool pickup);
    // The stay at a stop from its "stoptime" children, else its attributes.
    void stay(const pugi::xml_node &node, bool pickup);

    pugi::xml_node B;
    QStringList sl;
};

// Writes the suburb row and, when there is any text, an address row. A pick-up takes the text
// directly inside its element; a stop prefers its first child element holding text alone and falls
// back to its own text.
void Page::addressBlock(const pugi::xml_node &node, bool pickup)
{
    QString suburb = E(node, "suburb");
    const QString pc = GetAttrText(node, "postcode");
    bool ok = false;
    // The postcode is added only if it reads as a number above zero, but it is printed as given,
    // so "0800" keeps its leading zero.
    if (!pc.isEmpty() && pc.toInt(&ok) > 0 && ok)
        suburb += QLatin1Char(' ') + HtmlEscape(pc);
    add(QStringLiteral("<TR><TD><FONT size=2><B>") + suburb + QStringLiteral("</B></FONT></TD></TR>"));
    QString text;
    bool has = false;
    if (pickup) {
        text = OwnText(node);
        has = !text.isEmpty();
    } else {
        // Ends at the first child that qualifies, so later text elements do not replace it.
        for (pugi::xml_node c = node.first_child(); c && !has; c = c.next_sibling())
            if (c.type() == pugi::node_element && OnlyText(c, &text))
                has = true;
        if (!has) {
            text = OwnText(node);
            has = !text.isEmpty();
        }
    }
    if (has)
        add(QStringLiteral("<TR><TD>") + TextToHtmlLines(text) + QStringLiteral("</TD></TR>"));
}

void Page::stay(const pugi::xml_node &node, bool pickup)
{
    // Times escaped, the stay counted whatever the order of the two times.
    TStopTimesStyle style;
    style.timeText = StopTime;
    style.absoluteMinutes = true;
    style.pickupRow = QStringLiteral("<TR valign=\"top\">");
    const QString row = StopTimesRow(node, B, pickup, style);
    if (!row.isEmpty())
        add(row);
}

// Tables, rows and cells are opened and closed by separate add calls, some of them in different
// branches, so moving or dropping one line can upset the nesting of everything after it.
QStringList Page::build(const QString &sigLine)
{
    // The code printed under the booking number belongs to the service inside the stop address,
    // not to the booking element itself.
    const QString code = GetAttrText(ChildElement(ChildElement(B, "stopaddress"), "service"), "code");
    add(QStringLiteral("<HTML><STYLE><!--BODY,TD,TR { font-family: Arial, sans_serif; font-size: 12; }//--></STYLE><BODY>"));
    // Goes in as HTML without escaping, so whoever builds it must have escaped the texts inside
    // it.
    add(sigLine);
    // Header.
    add(QStringLiteral("<TABLE border=0 width=\"100%\"><TBODY>"));
    add(QStringLiteral("<TR>"));
    add(QStringLiteral("<TD valign=\"center\" align=\"right\"><FONT size=6><B>%1</B></FONT><BR><FONT size=3><B>%2</B></FONT></TD>")
            .arg(GetAttrInt(B, "book"))
            .arg(HtmlEscape(code)));
    add(QStringLiteral("<TD><TABLE border=0>"));
    // Writes one header row of two label and value pairs. Labels go in unescaped, which is what
    // lets them carry a non-breaking space, while the values pass through E.
    auto pair = [this](const char *l1, const char *a1, const char *l2, const char *a2) {
        add(QStringLiteral("<TR>"));
        // Both values are filled in by one arg call, so a "%2" inside a customer's text is not
        // taken for the second placeholder.
        add(QStringLiteral("<TD align=\"right\"><B>%1</B></TD><TD>%2</TD>").arg(QLatin1String(l1), E(B, a1)));
        add(QStringLiteral("<TD align=\"right\"><B>%1</B></TD><TD>%2</TD>").arg(QLatin1String(l2), E(B, a2)));
        add(QStringLiteral("</TR>"));
    };
    pair("CLNO:", "cust", "REF&nbsp;1:", "ref1");
    pair("CUSTNAME:", "name", "REF&nbsp;2:", "ref2");
    pair("CALLER:", "caller", "USER&nbsp;NO:", "userno");
    add(QStringLiteral("</TABLE>"));
    add(QStringLiteral("<HR size=1 width=\"100%\">"));
    add(QStringLiteral("</TR></TBODY></TABLE>"));

    // Stops.
    add(QStringLiteral("<TABLE border=0 width=\"100%\"><TR><TD width=\"100%\" align=\"right\"><TABLE border=0 width=\"95%\" align=\"right\">"));
    // Counts the stops written so far; only the first shares the pick-up's row.
    int drops = 0;
    // The pick-up opens a table row and leaves it open for the first stop, which adds its cell and
    // closes it, so this relies on the pick-up coming before the stops. With one pick-up and two
    // stops, the first row holds the pick-up and stop one, and the second holds "ONTO:" and stop
    // two.
    for (pugi::xml_node c = B.first_child(); c; c = c.next_sibling()) {
        if (IsElement(c, "puaddress")) {
            add(QStringLiteral("<TR height=\"100%\">"));
            add(QStringLiteral("<TD width=\"300\" valign=top><TABLE width=\"100%\" valign=top><TR height=\"100%\" valign=top><TD style=\"border: 0px solid black\"><TABLE width=\"100%\" border=0>"));
            addressBlock(c, true);
            // The booking's own pick-up time wins; the one on the address is used only when the
            // booking has none.
            if (!GetAttrText(B, "ptime").isEmpty())
                add(QStringLiteral("<TR valign=bottom><TD><B>PICKED UP: </B>") + Stamp(B, "ptime") + QStringLiteral("</TD></TR>"));
            else if (!GetAttrText(c, "ptime").isEmpty())
                add(QStringLiteral("<TR valign=bottom><TD><B>PICKED UP: </B>") + Stamp(c, "ptime") + QStringLiteral("</TD></TR>"));
            stay(c, true);
            add(QStringLiteral("</TABLE></TD></TR></TABLE></TD>"));
        } else if (IsElement(c, "stopaddress")) {
            // From the second stop on, a row of its own is opened, with the "ONTO:" cell filling
            // the pick-up's column.
            if (drops++ > 0)
                add(QStringLiteral("<TR height=\"100%\"><TD width=\"50%\" align=\"right\" valign=\"top\"><FONT size=1><B>ONTO:</B></FONT></TD>"));
            add(QStringLiteral("<TD width=\"50%\" height=\"100%\" valign=\"top\"><TABLE width=\"100%\" height=\"100%\"><TR height=\"100%\" valign=\"top\"><TD style=\"border: 0px solid black\" height=\"100%\" valign=\"top\"><TABLE width=\"100%\" border=0>"));
            addressBlock(c, false);
            if (!GetAttrText(c, "stoptime").isEmpty())
                add(QStringLiteral("<TR valign=\"bottom\"><TD><B>STOP DONE: </B>") + Stamp(c, "stoptime") + QStringLiteral("</TD></TR>"));
            stay(c, false);
            add(QStringLiteral("</TABLE></TD></TR></TABLE></TD>"));
            add(QStringLiteral("</TR>"));
        }
    }
    add(QStringLiteral("</TABLE></TD></TR></TABLE>"));
    add(QStringLiteral("<BR>"));

    // Price and times.
    add(QStringLiteral("<TABLE border=0 width=\"100%\"><TR><TD><TABLE width=\"70%\" align=right border=0><TBODY><TR valign=top>"));
    add(QStringLiteral("<TD valign=top width=\"50%\"><TABLE border=0>"));
    add(QStringLiteral("<TR><TD colspan=2 align=center><FONT size=3><B>PRICE</B></FONT></TD></TR>"));
    // The fee is the price before GST, so the inclusive price is the sum: a fee of 10.00 with GST
    // of 1.00 shows 11.00.
    const Money fee = MoneyAttr(B, "fee");
    const Money gst = MoneyAttr(B, "gst");
    add(QStringLiteral("<TR><TD align=right><B>PRICE INC:</B></TD><TD>") + HtmlEscape(MoneyText(fee + gst)) + QStringLiteral("</TD></TR>"));
    add(QStringLiteral("<TR><TD align=right><B>PRICE EX:</B></TD><TD>") + HtmlEscape(MoneyText(fee)) + QStringLiteral("</TD></TR>"));
    add(QStringLiteral("<TR><TD align=right><B>GST:</B></TD><TD>") + HtmlEscape(MoneyText(gst)) + QStringLiteral("</TD></TR>"));
    add(QStringLiteral("</TABLE></TD>"));
    add(QStringLiteral("<TD><TABLE border=0>"));
    add(QStringLiteral("<TR><TD colspan=2 align=center><FONT size=3><B>TIMES</B></FONT></TD></TR>"));
    const QString timeRow = QStringLiteral("<TR><TD align=right width=\"40%\"><B>%1</B></TD><TD>%2</TD></TR>");
    if (!GetAttrText(B, "btime").isEmpty())
        add(timeRow.arg(QStringLiteral("BOOKED:"), Stamp(B, "btime")));
    // Compares the two attributes as text, so a job booked for the very moment it was booked shows
    // only the "BOOKED:" row.
    if (GetAttrText(B, "fortime").compare(GetAttrText(B, "btime"), Qt::CaseInsensitive) != 0)
        add(timeRow.arg(QStringLiteral("BOOKED FOR:"), Stamp(B, "fortime")));
    if (!GetAttrText(B, "etatime").isEmpty())
        add(timeRow.arg(QStringLiteral("ETD:"), Stamp(B, "etatime")));
    if (!GetAttrText(B, "atime").isEmpty()) {
        add(QStringLiteral("<TR><TD></TD><TD></TD></TR>"));
        add(timeRow.arg(QStringLiteral("ALLOCATED:"), Stamp(B, "atime")));
    }
    add(QStringLiteral("</TABLE></TD>"));
    add(QStringLiteral("</TR></TBODY></TABLE></TD></TR></TABLE>"));

    // Notes.
    add(QStringLiteral("<TABLE width=\"80%\" align=right>"));
    bool first = true;
    for (pugi::xml_node n = B.first_child(); n; n = n.next_sibling()) {
        if (!IsElement(n, "note"))
            continue;
        // Puts a break between notes, not before the first.
        if (!first)
            add(QStringLiteral("<BR>"));
        first = false;
        add(QStringLiteral("<TR><TD><TABLE width=\"100%\"><TR><TD style=\"border: 1px solid black\"><TABLE width=\"100%\" border=0>"));
        const TDateTime t = YMD(n, "time");
        // A time of 0 leaves the heading blank instead of printing the date that zero stands for.
        add(QStringLiteral("<TR><TD><B>") + HtmlEscape(t == 0 ? QString() : DateText(t) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("hh:nn:ss"), t)) +
            QStringLiteral("</B></TD></TR>"));
        if (!GetAttrText(n, "code").isEmpty())
            add(QStringLiteral("<TR><TD><B>NOTE CODE: </B>") + E(n, "code") + QStringLiteral("</TD></TR>"));
        QString text;
        // The text row appears only when the note holds text and no child elements.
        if (OnlyText(n, &text))
            add(QStringLiteral("<TR><TD>") + TextToHtmlLines(text) + QStringLiteral("</TD></TR>"));
        add(QStringLiteral("</TABLE></TD></TR></TABLE></TD></TR>"));
    }
    add(QStringLiteral("</TABLE>"));
    add(QStringLiteral("</BODY></HTML>"));
    return sl;
}

} // namespace

// A following page sends neither key nor range, so it makes sense only after a first search. A
// first search runs either over one day by the date key, or over everything by id.
void BuildDriverModsSearch(pugi::xml_node root, bool allDates, TDateTime day, bool next)
{
    pugi::xml_node e = root.append_child("drivmods");
    if (next) {
        SetAttr(e, "command", "read");
        SetAttr(e, "seek", "next");
    } else {
        SetAttr(e, "command", "search");
        if (!allDates) {
            SetAttr(e, "key", "date");
            const QString d = DateToDayNumberAttr(day);
            // Both ends carry the same day, with ids from 0 to 9999999, so the range takes in that
            // day's records within those ids and no other day.
            pugi::xml_node from = e.append_child("fromkey");
            KeyPart(from, "date", d);
            KeyPart(from, "id", QStringLiteral("0"));
            pugi::xml_node to = e.append_child("tokey");
            KeyPart(to, "date", d);
            KeyPart(to, "id", QStringLiteral("9999999"));
            SetAttr(e, "seek", "gteq");
        } else {
            SetAttr(e, "key", "id");
            // Both ends are sent empty, which sets no bounds; the search begins at the first
            // record.
            e.append_child("fromkey");
            e.append_child("tokey");
            SetAttr(e, "seek", "first");
        }
    }
    // The page size and the field list go with every request, following pages included.
    SetAttrInt(e, "resultcount", DriverModsPageSize);
    pugi::xml_node f = e.append_child("filterfields");
    for (const char *name : FilterFields)
        SetAttr(f.append_child("field"), "name", name);
}

TDrivMods DrivModFromRecord(const pugi::xml_node &r)
{
    TDrivMods m;
    m.id = GetAttrInt(r, "id");
    m.stamp = GetAttrDateTime(r, "stamp");
    m.drno = GetAttrInt(r, "drno");
    m.doc = GetAttrInt(r, "doc");
    m.docday = GetAttrYMDDate(r, "docday");
    m.sig = GetAttrInt(r, "sig");
    m.kind = GetAttrInt(r, "kind");
    m.amt = float(GetAttrInt(r, "amt"));
    m.abbrev = GetAttrText(r, "abbrev");
    m.value = GetAttrText(r, "value");
    m.desc = GetAttrText(r, "desc");
    m.signame = GetAttrText(r, "signame");
    m.froms = GetAttrText(r, "froms");
    m.tos = GetAttrText(r, "tos");
    m.clno = GetAttrText(r, "clno");
    m.serv = GetAttrText(r, "serv");
    return m;
}

// Appends to *out without clearing it, so successive pages build up one list and a new search
// needs an emptied one. A missing section or any status other than "Success" gives false and
// leaves the list alone. Success without records gives true and adds nothing, and a null out only
// checks the status.
bool ReadDriverModsReply(const pugi::xml_node &root, std::vector<TDrivMods> *out)
{
    const pugi::xml_node s = Section(root, "drivmods");
    if (!s || GetAttrText(s, "status").compare(QLatin1String("Success"), Qt::CaseInsensitive) != 0)
        return false;
    for (pugi::xml_node r = s.first_child(); r; r = r.next_sibling())
        if (IsElement(r, "record") && out)
            out->push_back(DrivModFromRecord(r));
    return true;
}

QStringList DriverModRowTexts(const TDrivMods &m)
{
    // Seven texts whose order is the column order; the time stamp is cut to its date.
    return {QString::number(m.drno), DateTextBlank(DateOf(m.stamp)), QString::number(m.doc), DrivModKindCaption(m.kind),
            m.value, QString(m.froms), QString(m.tos)};
}

bool DriverModsDeleted(const pugi::xml_node &root, QString *description)
{
    // The first "drivmods" section's lower-case `status` must say "Success"
    // (any case); a further one (the server may answer each modification
    // sent in a section of its own) that refuses refuses the whole delete,
    // whichever spelling of status or command carries the refusal.
    const TReplyJudgement j = JudgeReply(TSentSections{QStringLiteral("drivmods")}, root, bool(root), false,
                                         TReplyTerms(TReplyContract::Status).ReadFrom("status"));
    if (description) {
        // Emptied first, so after an accepted delete no earlier message is left in it.
        description->clear();
        if (!j) {
            // The server's own description is preferred; when it is blank the reason from the
            // judgement is used, so the caller still has something to show.
            const QString given = GetAttrText(j.node, "description").trimmed();
            *description = given.isEmpty() ? j.reason : given;
        }
    }
    return j.ok;
}

QString TextToHtmlLines(const QString &text)
{
    return NoteTextToHtml(text, nullptr);
}

QString DriverModSignatureFile(const QString &folder, int id)
{
    // The name depends on the id alone, so id 12 always maps to modsig12.gif in the given folder.
    return folder + QStringLiteral("/modsig%1.gif").arg(id);
}

QString DriverModSignatureBlock(const QString &name, const QString &imageFile)
{
    QStringList sl;
    sl << QStringLiteral("<font size=\"3\"><B>Authorised By: </B>") + HtmlEscape(name);
    if (!name.trimmed().isEmpty())
        sl << HtmlEscape(name);
    sl << QStringLiteral("</font><BR>");
    QString path = QDir::fromNativeSeparators(imageFile);
    // The image address below already ends its prefix with three slashes, so leading ones are
    // taken off the path: /tmp/modsig12.gif becomes tmp/modsig12.gif.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    sl << QStringLiteral("<IMG src=\"file:///%1\"/><BR><HR size=1 width=\"100%\">").arg(HtmlEscape(path));
    // Joined into one string, so the whole block can be passed as the single sigLine of the job
    // page.
    return sl.join(QLatin1Char('\n'));
}

QStringList BuildDriverModJobPage(const pugi::xml_node &booking, const QString &sigLine)
{
    // A fresh Page for each call, so no lines carry over from one booking to the next.
    return Page(booking).build(sigLine);
}

QString StayMinutesText(TDateTime a, TDateTime b)
{
    return MinutesText(a, b, true);
}
