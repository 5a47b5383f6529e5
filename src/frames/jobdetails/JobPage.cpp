/*
 * Builds the HTML of a job page from a booking's XML node, the loaded job and display options, and
 * gathers what the page refers to, such as signature and photo ids and attachments. BuildJobPage
 * makes one Builder, whose run() calls the section methods in a fixed order. They append lines to
 * a shared page, and later sections read what earlier ones left there: a stop's photos must come
 * before its checklists, and the stop columns before the tables that span them. The free functions
 * at the end turn notes, times and file paths into page text for the Builder. Attribute and node
 * text goes through HtmlEscape once on its way into the markup, except image data, which is
 * checked as base64 instead.
 */
#include "frames/jobdetails/JobPage.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Highlights.h"
#include "core/LoginValues.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"
#include "model/TDimensions.h"
#include "model/TDriverListHandler.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "model/TService.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace {

// NoteTextToHtml cuts a note at this text and reads the number behind it. The match is
// case-sensitive and includes the trailing space, so "Signature ID:42" stays ordinary text.
const QString kSigMarker = QStringLiteral("Signature ID: ");

// Escaped attribute text.
QString E(const pugi::xml_node &n, const char *name)
{
    return HtmlEscape(GetAttrText(n, name));
}

bool Has(const pugi::xml_node &n, const char *name)
{
    return HasAttr(n, name);
}

// The text must be "true", in upper or lower case and with or without blanks around it; "1" or
// "yes" counts as false.
bool IsTrue(const pugi::xml_node &n, const char *name)
{
    return GetAttrText(n, name).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A result of 0 is taken as "no time" further on: JobTimeText and NoteTimeText print nothing for
// it, and jobBlock then tries another attribute.
TDateTime YMD(const pugi::xml_node &n, const char *name)
{
    return YMDTextToDateTime(GetAttrText(n, name));
}

QString JT(const pugi::xml_node &n, const char *name)
{
    return JobTimeText(YMD(n, name));
}

// 1.10 times: TimeStampText of the yyyymmddhhnnss text.
QString StampText(const QString &ymd)
{
    return HtmlEscape(TimeStampText(YMDTextToDateTime(ymd)));
}

QString Rgb(const QColor &c)
{
    // An invalid QColor reports 0 for its red, green and blue, which would print as black, so
    // white stands in for it.
    const QColor v = c.isValid() ? c : QColor(Qt::white);
    return QStringLiteral("rgb(%1,%2,%3)").arg(v.red()).arg(v.green()).arg(v.blue());
}

// The style of a note's cells: the note code's highlight colour, or `ground`
// when the code has none; on a highlight, the page's text colour where it
// reads, else black or white (the theme's black on a blue note would not).
QString NoteCellStyle(const QString &code, const QString &ground)
{
    const QString colour = NoteHighlightColour(code, ground);
    QString style = QStringLiteral("background-color:") + HtmlEscape(colour);
    // The two are compared as strings, so a ground must come back from NoteHighlightColour
    // unchanged to count as "no highlight". The page ground is in "rgb(r,g,b)" form, which
    // QColor's text constructor does not parse; this test keeps it from getting there.
    if (colour != ground)
        style += QStringLiteral(";color:") + Rgb(LegibleOn(QColor(colour), ThemeColour(78)));
    return style;
}

// The file as the page's image source names it.
QString FileSrc(const QString &path)
{
    QString p = QDir::fromNativeSeparators(path);
    while (p.startsWith(u'/'))
        p.remove(0, 1);
    return QStringLiteral("<IMG src=\"file:///%1\"/>").arg(HtmlEscape(p));
}

// Inline image data goes into an attribute without escaping, so this check is what keeps quotes
// and angle brackets out of the markup. Blank text fails, and white space inside the data passes
// because inlineRow strips it.
bool IsBase64(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9+/=\\s]*$"));
    return !text.trimmed().isEmpty() && re.match(text).hasMatch();
}

QString NodeText(const pugi::xml_node &n)
{
    // The first text or CDATA child wins; text that follows a child element is not read. A node
    // without such a child gives an empty string.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            return QString::fromUtf8(c.value());
    return QString();
}

// Tells a missing text child from an empty one, which NodeText reports alike. The stop columns
// decide by it whether to write an address row.
bool HasTextChild(const pugi::xml_node &n)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            return true;
    return false;
}

// The preference may hold several codes parted by commas or white space: "URG, VIP" gives URG and
// VIP. It is split afresh on every call, so a changed preference counts from the next page built.
QStringList SpecialCodes()
{
    return PrefSpecialNoteCode.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

// A blank code is never special, whatever the preference holds. The comparison ignores case.
bool IsSpecialCode(const QString &code)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return false;
    for (const QString &s : SpecialCodes())
        if (s.compare(c, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Builds a single page. The job and the options are held by reference and the booking as a pugixml
// handle into its document, so those three must outlive the builder. run() moves the page out at
// the end, so a builder cannot be used for a second page.
class Builder {
public:
    Builder(const pugi::xml_node &b, const TQivJob &job, const TJobPageOptions &o, const QString &folder)
        : B(b), job(job), o(o), folder(folder)
    {
    }

    TJobPage run();

private:
    // One call makes one list entry, and later steps work on whole entries: DeleteFileFromDisplay
    // removes the entry that names a photo, and the dark theme pass judges colours entry by entry.
    // Splitting or joining add() calls can therefore change the result.
    void add(const QString &line) { page.sl << line; }
    void head();
    void header();
    void references();
    void highlightedNotes();
    void jobBlock();
    void driverRows();
    void quantityRow();
    void timeRows();
    void priceRows();
    void pickupColumn(const pugi::xml_node &P);
    void deliveryColumn(const pugi::xml_node &S);
    void returnColumn();
    void images(const pugi::xml_node &stop, bool delivery);
    void closingTime(const pugi::xml_node &stop);
    void stopTimeRows(const pugi::xml_node &stop, bool pickup);
    QString starRating(const pugi::xml_node &node);
    void checklists(const pugi::xml_node &stop);
    void palletAndDims();
    void notesTable();
    void addAttached(const QString &id, const QString &name, TDateTime stamp, const QString &filename,
                     const QString &thumb, const QString &photofilename);
    QString fileByBlobId(const QString &id) const;
    QString fileByPhotoName(const QString &name) const;
    QString bandColour(bool pickup, const pugi::xml_node &node) const;
    QString windowText(const QString &letter, TDateTime t) const;

    const pugi::xml_node B;
    const TQivJob &job;
    const TJobPageOptions &o;
    const QString folder;
    TJobPage page;
    QString bg, fg;
    // run() replaces this with a width that grows with the font size.
    int colWidth = 250;
    // Set by deliveryColumn for each delivery and read by returnColumn, which thus shows the
    // service text of the last one.
    QString lastServiceText;
};

TJobPage Builder::run()
{
    // Both colours must be set before the first section, since head(), the note cells and the
    // signature captions put them into their styles.
    bg = Rgb(ThemeColour(77));
    fg = Rgb(ThemeColour(78));
    // Columns widen by 5 for each font step above 9: size 9 gives 250 and size 12 gives 265.
    colWidth = (o.fontSize - 9) * 5 + 250;
    // Needed before the sections run: header() and jobBlock() print this code, and
    // deliveryColumn() compares each stop's own code with it.
    page.serviceCode = GetAttrText(ChildElement(ChildElement(B, "stopaddress"), "service"), "code");

    head();
    // In the vertical layout the job number is left out here, and jobBlock() writes it as its
    // first row instead.
    if (!o.vertical)
        header();
    add(QStringLiteral("</TD>"));
    add(QStringLiteral("<TD><TABLE border=0>"));
    references();
    highlightedNotes();
    add(o.fontSize <= 12 ? QStringLiteral("<HR style=\"text-align:left;size:1;width:500\">")
                         : QStringLiteral("<HR style=\"text-align:left;size:1;width:700\">"));
    add(QStringLiteral("</TR></TBODY></TABLE>"));
    jobBlock();
    // Columns follow the order of the booking's child elements, so pickups and deliveries appear
    // as the XML lists them.
    for (pugi::xml_node c = B.first_child(); c; c = c.next_sibling()) {
        if (IsElement(c, "puaddress"))
            pickupColumn(c);
        else if (IsElement(c, "stopaddress"))
            deliveryColumn(c);
    }
    // Must follow the loop, because it repeats the service text left by the last delivery.
    if (job.ReturnJob)
        returnColumn();
    add(QStringLiteral("</TR>"));
    // This and the notes table size their column span from the delivery count, which is final only
    // after the loop above.
    palletAndDims();
    notesTable();
    add(QStringLiteral("</TABLE></TD></TR></TABLE>"));
    add(QStringLiteral("</TR></TBODY></TABLE></TD></TR></TABLE>"));
    add(QStringLiteral("</BODY></HTML>"));
    if (CurrentTheme == 0) {
        // Dark Mode: the grey bands turn slate; the dark reds (a delay, a
        // dangerous-goods class) turn a lighter red wherever they stand on
        // the page's dark ground or a slate band; the pale marks (legs,
        // cash, weight) keep black text and their dark red, not the theme's
        // white.
        static const char *const pale[] = {"#CCE0CC", "#E6CCCC", "#B6FCBE", "#FFD710"};
        // The pass runs over finished lines, so the sections can write the light theme's colours
        // without knowing the theme. The colour literals here must match theirs in spelling,
        // though not in case.
        for (QString &line : page.sl) {
            line.replace(QLatin1String("#EEEEEE"), QLatin1String("#36414A"), Qt::CaseInsensitive);
            // Judged for the whole line: a delivery band on #E6CCCC and the dark red service text
            // in it are written by one add(), so that red stays. The return band is grey, which
            // has just become slate, so its red turns lighter.
            bool onPale = false;
            for (const char *c : pale) {
                const QString from = QStringLiteral("background-color:") + QLatin1String(c);
                onPale = onPale || line.contains(from, Qt::CaseInsensitive);
                line.replace(from, from + QStringLiteral(";color:black"), Qt::CaseInsensitive);
            }
            if (!onPale) {
                line.replace(QLatin1String("#990000"), QLatin1String("#FF9999"), Qt::CaseInsensitive);
                line.replace(QLatin1String("color=\"maroon\""), QLatin1String("color=\"#FF9999\""), Qt::CaseInsensitive);
            }
        }
    }
    // The page is a member, so a plain return would copy its lists; the move empties the builder
    // instead.
    return std::move(page);
}

// Leaves a table and its first row open. The following sections fill them, and run() writes the
// closing tags at the end.
void Builder::head()
{
    add(QStringLiteral("<HTML><STYLE><!--BODY,TD,TR { font-family: Arial, sans_serif; font-size:") +
        QString::number(o.fontSize) + QStringLiteral(";background-color:") + bg + QStringLiteral(";color:") + fg +
        QStringLiteral("; }"));
    add(QStringLiteral(".roundedCell {"));
    add(QStringLiteral("background: #000000;"));
    add(QStringLiteral("border-radius: 4px;"));
    add(QStringLiteral("}"));
    add(QStringLiteral(".roundedSuburb {"));
    add(QStringLiteral("background: #eeee;"));
    add(QStringLiteral("border-radius: 4px;"));
    add(QStringLiteral("}"));
    add(QStringLiteral("//--></STYLE><BODY>"));
    add(QStringLiteral("<TABLE border=0 width=\"100%\"><TBODY>"));
    add(QStringLiteral("<TR>"));
}

// Lists the services of the job's second stop after its first one, each with a space in front:
// codes A, B, C give " B C". A job with fewer than two stops gives an empty string, and the
// callers then write no line.
QString ExtraCodes(const TQivJob &job)
{
    QString out;
    if (job.Stops.size() < 2)
        return out;
    const auto &servs = job.Stops[1]->SServices;
    for (size_t i = 1; i < servs.size(); ++i)
        out += QLatin1Char(' ') + HtmlEscape(QString(servs[i]->Code));
    return out;
}

// Opens the number cell and leaves it open; run() closes it straight after, also in the vertical
// layout, where this method is not called.
void Builder::header()
{
    const QString cell = QStringLiteral("<TD style:\"vertical-align:center;width=120;text-align=right\"><FONT size=6><B>");
    const QString code = HtmlEscape(page.serviceCode);
    const QString bookText = E(B, "book");
    if (PrefShowOwnNo) {
        // With own numbers on, the user number is shown large and the booking number follows in
        // brackets: "A77" above "(1234)". Without a user number the booking number takes the large
        // place too.
        const QString first = GetAttrText(B, "userno").isEmpty() ? QString::number(GetAttrInt(B, "book"))
                                                                  : E(B, "userno");
        add(cell + first + QStringLiteral("</B></FONT><BR><FONT size=3><B>(") + bookText + QStringLiteral(") ") + code +
            QStringLiteral("</B></FONT>"));
    } else {
        add(cell + QString::number(GetAttrInt(B, "book")) + QStringLiteral("</B></FONT><BR><FONT size=3><B>") + code +
            QStringLiteral("</B></FONT>"));
    }
    const QString extra = ExtraCodes(job);
    if (!extra.isEmpty())
        add(QStringLiteral("<span style=\"font-size:11px;\"><BR>") + extra + QStringLiteral("</span>"));
}

// Fills and closes the table that run() opened just before. The short form has to close it as
// well, because it returns early.
void Builder::references()
{
    if (!o.references) {
        add(QStringLiteral("<TR>"));
        add(QStringLiteral("<TD style=\"text-align:right;width:20%\"><B>CLNO:</B></TD><TD style=\"width:30%\">") +
            E(B, "cust") + QStringLiteral("</TD>"));
        add(QStringLiteral("<TD style=\"text-align:right;width:20%\"\"><B>CALLER:</B></TD><TD style=\"width:30%\">") +
            E(B, "caller") + QStringLiteral("</TD>"));
        add(QStringLiteral("</TR>"));
        add(QStringLiteral("</TABLE>"));
        return;
    }
    auto cell = [](const QString &label, const QString &value, bool width) {
        return QStringLiteral("<TD style=\"text-align:right\"><B>") + label +
               (width ? QStringLiteral("</B></TD><TD style=\"width:100\">") : QStringLiteral("</B></TD><TD>")) + value +
               QStringLiteral("</TD>");
    };
    add(QStringLiteral("<TR>"));
    if (CompanyCount <= 1) {
        add(cell(QStringLiteral("CLNO:"), E(B, "cust"), true));
    } else {
        const int company = GetAttrInt(B, "company");
        // An index outside the company table gives a blank code instead of reading past its end,
        // so the customer number still appears.
        const QString cc = company >= 0 && company < MaxCompanies ? HtmlEscape(CompanyCodes[size_t(company)]) : QString();
        add(cell(QStringLiteral("CLNO:"), cc + QLatin1Char(' ') + E(B, "cust"), true));
    }
    add(cell(QStringLiteral("REF 1:"), E(B, "ref1"), true));
    // For this one client code the user number field is labelled as goods; the value comes from
    // the same attribute.
    if (ClientCode.compare(QLatin1String("yom"), Qt::CaseInsensitive) != 0)
        add(cell(QStringLiteral("USER NO:"), E(B, "userno"), true));
    else
        add(cell(QStringLiteral("GOODS:"), E(B, "userno"), true));
    add(QStringLiteral("</TR>"));
    add(QStringLiteral("<TR>"));
    add(cell(QStringLiteral("CUSTNAME:"), E(B, "name"), false));
    add(cell(QStringLiteral("REF 2:"), E(B, "ref2"), false));
    if (job.projectID >= 1)
        add(QStringLiteral("<td style=\"background-color:#259df9;font-weight:bold;text-align:center;color:black\">PROJECT JOB</td>"));
    if (!job.notes.empty())
        add(QStringLiteral("<TD style=\"background-color:#B6FCBE;font-weight:bold;text-align:center;color:black\">NOTES EXIST</TD>"));
    if (job.queriesExist)
        add(QStringLiteral("<TD style=\"background-color:#FFD710;font-weight:bold;text-align:center;color:black\">QUERY EXISTS</TD>"));
    add(QStringLiteral("</TR>"));
    add(QStringLiteral("<TR>"));
    add(cell(QStringLiteral("CALLER:"), E(B, "caller"), false));
    if (o.biggerPhone)
        add(QStringLiteral("<TR><TD style=\"text-align:right\"><span style=\"font-size:160%\"><B>PHONE:</B></span></TD><TD><span style=\"font-size:160%\">") +
            E(B, "custphone") + QStringLiteral("</span></TD>"));
    else
        add(cell(QStringLiteral("PHONE:"), E(B, "custphone"), false));
    if (!GetAttrText(B, "despnote").isEmpty())
        add(cell(QStringLiteral("DESPATCH NOTE:"), E(B, "despnote"), false));
    add(QStringLiteral("</TR>"));
    add(QStringLiteral("</TABLE>"));
}

// Shows the special notes in large type above the job block. notesTable() leaves these same notes
// out, so the two tests for a special code must stay in step or a note would show twice or not at
// all.
void Builder::highlightedNotes()
{
    if (PrefSpecialNoteCode.trimmed().isEmpty())
        return;
    int shown = 0;
    for (pugi::xml_node n = B.first_child(); n; n = n.next_sibling()) {
        if (!IsElement(n, "note"))
            continue;
        const QString code = GetAttrText(n, "code").trimmed();
        // The second test compares the code with the whole preference, for a code that itself
        // holds a blank or comma: a preference of "NO GO" splits into NO and GO, and neither
        // equals the code "NO GO".
        const bool hit = IsSpecialCode(code) ||
                         (!code.isEmpty() && code.compare(PrefSpecialNoteCode.trimmed(), Qt::CaseInsensitive) == 0);
        if (!hit)
            continue;
        // The table is opened by the first hit, so a booking without special notes gets no empty
        // table. The closing tag below depends on the same counter.
        if (shown++ == 0) {
            add(QStringLiteral("<table style=\"width:100%\">"));
            add(QStringLiteral("<BR>"));
        }
        add(QStringLiteral("<tr><td style=\"width:100px\"/><td style=\"") + NoteCellStyle(code, bg) +
            QStringLiteral(";width:100%\"><span style=\"font-size:130%\"><i><b>") + HtmlEscape(NodeText(n)) +
            QStringLiteral("</i></b></span></td></tr>"));
    }
    if (shown > 0)
        add(QStringLiteral("</table>"));
}

// A, B and T in either case become After, Before and At; another letter leaves the time without a
// prefix. "B" with 09:30 today reads "Before 09:30" on a 24-hour clock.
QString Builder::windowText(const QString &letter, TDateTime t) const
{
    QString prefix;
    if (letter.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0)
        prefix = QStringLiteral("After ");
    else if (letter.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0)
        prefix = QStringLiteral("Before ");
    else if (letter.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
        prefix = QStringLiteral("At ");
    return prefix + JobTimeText(t);
}

// Writes the left block of labelled rows. It opens an outer table and row that stay open, so that
// the stop columns land beside it as further cells; run() ends that row after the last column.
void Builder::jobBlock()
{
    add(QStringLiteral("<TABLE border=0><TR><TD><TABLE style=\"border:0;width:95%;text-align:right\">"));
    add(QStringLiteral("<TR style=\"height:100%\">"));
    add(QStringLiteral("<TD rowspan=\"2\" style=\"vertical-align:top\"><TABLE border=0><TR style=\"height:80%;vertical-align:top\"><TD>"));
    // Grows by 9 for each font step above 9: size 9 gives 150 and size 12 gives 177.
    add(QStringLiteral("<TABLE style=\"border:0;width:%1\">").arg((o.fontSize - 9) * 9 + 150));

    const QString code = HtmlEscape(page.serviceCode);
    // The same number, brackets and service code that header() writes in the other layout, here as
    // a row of this block.
    if (o.vertical) {
        const QString start = QStringLiteral("<TR><TD colspan=\"2\" style=\"vertical-align:center;width:120;text-align:right\"><span style=\"font-size:200%; font-weight:bold\">");
        if (PrefShowOwnNo) {
            const QString first = GetAttrText(B, "userno").isEmpty() ? QString::number(GetAttrInt(B, "book"))
                                                                      : E(B, "userno");
            add(start + first + QStringLiteral("</span> (") + E(B, "book") + QStringLiteral(") ") + code);
        } else {
            add(start + QString::number(GetAttrInt(B, "book")) + QStringLiteral("</span> ") + code);
        }
        const QString extra = ExtraCodes(job);
        if (!extra.isEmpty())
            add(QStringLiteral("<span style=\"font-size:11px\"><BR>") + extra + QStringLiteral("</span>"));
        add(QStringLiteral("</TD></TR>"));
    }
    driverRows();
    const QString green = QStringLiteral("<TR><TD style=\"text-align:right\"></TD><TD style=\"background-color:#B6FCBE\">");
    if (IsTrue(B, "tolls"))
        add(green + QStringLiteral("CUSTOMER APPROVES TOLLS</TD></TR>"));
    if (IsTrue(B, "paperworkrequired"))
        add(green + QStringLiteral("PAPERWORK MUST BE RETURNED</TD></TR>"));
    if (IsTrue(B, "paperworkreturned"))
        add(green + QStringLiteral("PAPERWORK HAS BEEN RETURNED</TD></TR>"));
    if (IsTrue(B, "cashjob"))
        add(QStringLiteral("<TR style=\"background-color:#B6FCBE\"><TD style=\"text-align:right\"><B>Cash Job:</B></TD><TD>") +
            (IsTrue(B, "cashonpickup") ? QStringLiteral("AT-PU") : QStringLiteral("AT-DEL")) + QStringLiteral("</TD></TR>"));
    const QString pbat = QString(job.pickupBat).trimmed();
    const QString dbat = QString(job.deliveryBat).trimmed();
    if (!pbat.isEmpty()) {
        // A pickup window without a required time falls back to the booking time. The delivery
        // window below has no fallback and reads the ETA alone.
        TDateTime t = YMD(B, "reqtime");
        if (t == 0)
            t = YMD(B, "btime");
        add(QStringLiteral("<TR><TD style=\"background-color:#B6FCBE;text-align:right\"\" colspan=\"2\"><B>Pickup ") +
            windowText(pbat, t) + QStringLiteral("</B></TD></TR>"));
    }
    if (!dbat.isEmpty())
        add(QStringLiteral("<TR><TD style=\"background-color:#B6FCBE;text-align:right\" colspan=\"2\"><B>Deliver ") +
            windowText(dbat, YMD(B, "etatime")) + QStringLiteral("</B></TD></TR>"));
    if (o.weightPieces) {
        // A limit below 1 switches its test off, and the value must exceed the limit: with a
        // minimum weight of 500, a weight of 500 stays plain and 501 is highlighted. Either weight
        // or pieces is enough.
        const bool heavy = (PrefMinWeight >= 1 && GetAttrInt(B, "weight") > PrefMinWeight) ||
                           (PrefMinPieces >= 1 && GetAttrInt(B, "pieces") > PrefMinPieces);
        if (heavy)
            add(QStringLiteral("<TR><TD style=\"background-color:#FFD710; text-align:right\"><B>Wgt/Pcs:</B></TD><TD style=\"background-color:#FFD710\"><B>") +
                E(B, "weight") + QLatin1Char('/') + E(B, "pieces") + QStringLiteral("</B></TD></TR>"));
        else
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>Wgt/Pcs:</B></TD><TD>") + E(B, "weight") +
                QLatin1Char('/') + E(B, "pieces") + QStringLiteral("</TD></TR>"));
        // The value is divided by 1000 for display, so 12500 prints as "12.50 kgs". Values of 1000
        // and below get no row.
        const int dweight = GetAttrInt(B, "dweight");
        if (dweight >= 1001)
            add(QStringLiteral("<TR><TD style=\"text-align:right\"t><B>Dead Weight:</B></TD><TD>") +
                QString::number(dweight / 1000.0, 'f', 2) + QStringLiteral(" kgs</TD></TR>"));
        if (GetAttrFloat(B, "calculatedvolume") > 0)
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>Volume:</B></TD><TD>") + E(B, "calculatedvolume") +
                QStringLiteral("</TD></TR>"));
    }
    if (o.showQty)
        quantityRow();
    auto row = [](const QString &label, const QString &value) {
        return QStringLiteral("<TR><TD style=\"text-align:right\"><B>") + label + QStringLiteral("</B></TD><TD>") + value +
               QStringLiteral("</TD></TR>");
    };
    if (o.weightPieces || o.pricing || o.times)
        add(row(QStringLiteral("Optr:"), E(B, "optr")));
    if (!GetAttrText(B, "offloadinfo").trimmed().isEmpty())
        add(row(QStringLiteral("RemoteInfo:"), E(B, "offloadinfo")));
    if (o.times)
        timeRows();
    if (o.allocDetails) {
        add(row(QStringLiteral("Allocated:"), JT(B, "atime")));
        add(row(QStringLiteral("Alloc By:"), E(B, "allocby")));
        // Here the driver attribute is printed as it stands, while driverRows() tries to replace
        // the number with the driver's despno text.
        if (o.showDriver && !GetAttrText(B, "allocatedTo").trimmed().isEmpty()) {
            if (o.biggerDriver)
                add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>Driver:</B></TD><TD><span style=\"font-size: 160%\">") +
                    E(B, "allocatedTo") + QStringLiteral("</span></TD></TR>"));
            else
                add(row(QStringLiteral("Driver:"), E(B, "allocatedTo")));
        }
    }
    const QString remote = GetAttrText(B, "remoteId");
    // Both an empty id and "0" mean there is no remote job. The flag set below travels back to the
    // caller with the page.
    if (!remote.isEmpty() && remote != QLatin1String("0")) {
        add(row(QStringLiteral("Remote No:"), HtmlEscape(remote)));
        if (PrefNoModifyRemoteJobs || PrefDisableMods)
            page.remoteNoModsOff = true;
    }
    if (PrefShowDriverPay && !GetAttrText(B, "estpay").isEmpty() && GetAttrCurr(B, "estpay") > Money())
        add(row(QStringLiteral("Est Pay:"), HtmlEscape(MoneyText(GetAttrCurr(B, "estpay")))));
    if (o.pricing)
        priceRows();
    if (o.showBarcodes && Has(B, "trackinglabel")) {
        // Labels are separated by blanks and get a row each, with the heading on the first: "AB1
        // AB2" gives two rows. Skipping empty parts keeps doubled blanks from making empty rows.
        const QStringList parts = GetAttrText(B, "trackinglabel").split(u' ', Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            if (i == 0)
                add(QStringLiteral("<TR><TD style=\"text-align:right\"><span><B>Barcodes:</B></span></TD><TD><span>") +
                    HtmlEscape(parts[i]) + QStringLiteral("</span></TD> </TR>"));
            else
                add(QStringLiteral("<TR><TD></TD><TD><span>") + HtmlEscape(parts[i]) + QStringLiteral("</span></TD></TR>"));
        }
    }
    add(QStringLiteral("</TABLE>"));
    add(QStringLiteral("</TD></TR></TABLE></TD>"));
}

// Writes the driver and split driver rows and records the main driver's number in the page. That
// number stays 0 when the attribute is missing or is not a number.
void Builder::driverRows()
{
    page.currentDriver = 0;
    // Turns a driver number into that driver's despno text. If there is no driver list, no
    // positive number, no such driver or no despno, the attribute itself is shown, so the row
    // never goes blank. The result is already escaped.
    auto name = [](const QString &attr) {
        const int n = attr.trimmed().toInt();
        if (DriverListHandler && n > 0) {
            if (TdriverDetails *d = DriverListHandler->GetDriverDetails(n)) {
                const QString desp = QString(d->despno);
                if (!desp.isEmpty())
                    return HtmlEscape(desp);
            }
        }
        return HtmlEscape(attr);
    };
    const QString drv = GetAttrText(B, "allocatedTo");
    if (!drv.isEmpty()) {
        page.currentDriver = drv.trimmed().toInt();
        if (o.biggerDriver)
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><span style=\"font-size: 160%\"><B>Driver:</B></span></TD><TD><span style=\"font-size: 160%\">") +
                name(drv) + QStringLiteral("</span></TD></TR>"));
        else
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>Driver:</B></TD><TD>") + name(drv) +
                QStringLiteral("</TD></TR>"));
    }
    const QString drv2 = GetAttrText(B, "driver2");
    if (!drv2.isEmpty()) {
        if (o.biggerDriver)
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><span style=\"font-size: 160%\"><B>Split Driver:</B></span></TD><TD><span style=\"font-size: 160%\">") +
                name(drv2) + QStringLiteral("</span></TD></TR>"));
        else
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>Split Driver:</B></TD><TD>") + name(drv2) +
                QStringLiteral("</TD></TR>"));
    }
}

// Prints the units of the service with a unit chosen by its basis letter. With units 12, basis D
// gives "12 Kms", or "12 ml" under USA settings. An unlisted basis or a missing service gives no
// row, as the unit would be unknown.
void Builder::quantityRow()
{
    const pugi::xml_node s = ChildElement(ChildElement(B, "stopaddress"), "service");
    if (!s)
        return;
    const QString basis = GetAttrText(s, "basis").trimmed().toUpper();
    const QString units = E(s, "units");
    const QString start = QStringLiteral("<TR><TD style=\"text-align:right\"><B>Qty:</B></TD><TD>");
    QString unit;
    if (basis == QLatin1String("T") || basis == QLatin1String("H") || basis == QLatin1String("M"))
        unit = QStringLiteral(" Min");
    else if (basis == QLatin1String("D") || basis == QLatin1String("K"))
        unit = UsaSettings ? QStringLiteral(" ml") : QStringLiteral(" Kms");
    else if (basis == QLatin1String("P"))
        unit = QStringLiteral(" Pcs");
    else if (basis == QLatin1String("W"))
        unit = UsaSettings ? QStringLiteral(" lbs") : QStringLiteral(" Kgs");
    else
        return;
    add(start + units + unit + QStringLiteral("</TD></TR>"));
}

// Writes the booking's time rows and ends with the ETD, which is left out altogether when the ETD
// is set to come from the allocation.
void Builder::timeRows()
{
    auto row = [](const QString &label, const QString &value) {
        return QStringLiteral("<TR><TD style=\"text-align:right\"><B>") + label + QStringLiteral("</B></TD><TD>") + value +
               QStringLiteral("</TD></TR>");
    };
    // A separate Ready row appears when the two times differ, which includes a missing required
    // time on a booked job; in that case "fortime" fills the row.
    if (YMD(B, "btime") != YMD(B, "reqtime")) {
        add(row(QStringLiteral("Booked:"), JT(B, "btime")));
        add(row(QStringLiteral("Ready:"), GetAttrText(B, "reqtime").isEmpty() ? JT(B, "fortime") : JT(B, "reqtime")));
    } else {
        add(row(QStringLiteral("Booked:"), JT(B, "btime")));
    }
    add(row(QStringLiteral("Picked&nbsp;Up:"), JT(B, "ptime")));
    if (!GetAttrText(B, "poptr").isEmpty())
        add(row(QStringLiteral("Marked&nbsp;P/U&nbsp;By:"), E(B, "poptr")));
    if (prefShowFinishedTimeInJobDetails && !GetAttrText(B, "mctime").isEmpty())
        add(row(QStringLiteral("Finished:"), JT(B, "mctime")));
    if (!GetAttrText(B, "ctime").isEmpty()) {
        add(row(QStringLiteral("Completed:"), JT(B, "ctime")));
        if (!GetAttrText(B, "coptr").isEmpty())
            add(row(QStringLiteral("Marked&nbsp;Completed&nbsp;By:"), E(B, "coptr")));
    }
    if (PrefETDTimeFromAllocation)
        return;
    // The delay is in minutes and may be negative. Missing or non-numeric text converts to 0 and
    // so gives the plain ETD row.
    const qint64 delay = GetAttrText(B, "delaytime").trimmed().toLongLong();
    if (delay == 0) {
        add(row(QStringLiteral("ETD:"), JT(B, "etatime")));
        return;
    }
    const qint64 size = delay < 0 ? -delay : delay;
    // A delay of 125 gives 2 and 5, printed as "2:05" because the format pads the minutes to two
    // digits. These are used when there is no ETA to shift.
    const qint64 minutes = size % 60, hours = (size / 60) % 24;
    if (GetAttrText(B, "etatime").isEmpty()) {
        add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>ETD:<br><font color=\"maroon\"><b>delayed ") +
            QString::asprintf("%lld:%.02lld", hours, minutes) + QStringLiteral("</b></font></TD></TR>"));
        return;
    }
    const TDateTime eta = YMD(B, "etatime");
    // TDateTime counts days, so minutes are divided by 1440. An ETA of 09:30 with a delay of 45
    // moves to 10:15, and with -45 to 08:45.
    const TDateTime moved = eta + (delay > 0 ? 1 : -1) * double(size) / 1440.0;
    add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>ETD:<br><font color=\"maroon\"><b>delayed to</b></font></B></TD><TD>") +
        JobTimeText(eta) + QStringLiteral("<br><font color=\"maroon\"><b>") + JobTimeText(moved) +
        QStringLiteral("</b></font></TD></TR>"));
}

// Works out a price before and after additions and prints both, unless ticket text takes their
// place. With fee 100, gst 10, levy 5 and levygst 0.50, the default is 105 and 115.50. Excluding
// the levy gives 100 and 110. The just-fuel setting gives 100 and 105.
void Builder::priceRows()
{
    Money ex, tax;
    const Money levy = GetAttrCurr(B, "levy");
    if (PrefPricesExcludeLevy || PrefJDIncPriceJustFuel) {
        ex = GetAttrCurr(B, "fee");
        tax = GetAttrCurr(B, "gst");
    } else {
        ex = GetAttrCurr(B, "fee") + levy;
        tax = GetAttrCurr(B, "gst") + GetAttrCurr(B, "levygst");
    }
    // With this preference on, jobs not marked as cash show no price rows, ticket text included.
    if (PrefShowCashOnly && !IsTrue(B, "cashjob"))
        return;
    // In the just-fuel case the second price adds the levy and no tax. The levy is not counted
    // twice, because that setting also kept it out of the first price above.
    const Money inc = PrefJDIncPriceJustFuel ? ex + levy : ex + tax;
    // Ticket text replaces both money rows in either type size.
    const bool tickets = Has(B, "tickets") && !GetAttrText(B, "tickets").isEmpty();
    const QString m1 = HtmlEscape(MoneyText(ex)), m2 = HtmlEscape(MoneyText(inc));
    if (o.biggerPrice) {
        if (tickets) {
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><span style=\"font-size:140%\"><B>Price:</B></span></TD><TD><span style=\"font-size:120%\">") +
                E(B, "tickets") + QStringLiteral("</span></TD> </TR>"));
        } else {
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><span style=\"font-size:140%\"><B>PriceEx:</B></span></TD><TD><span style=\"font-size:120%\">") +
                m1 + QStringLiteral("</span></TD> </TR>"));
            add(QStringLiteral("<TR><TD style=\"text-align:right\"><span style=\"font-size:140%\"><B>PriceInc:</B></span></TD><TD><span style=\"font-size:120%\">") +
                m2 + QStringLiteral("</span></TD></TR>"));
        }
    } else if (tickets) {
        add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>Price:</B></TD><TD>") + E(B, "tickets") +
            QStringLiteral("</TD></TR>"));
    } else {
        add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>Price Ex:</B></TD><TD>") + m1 + QStringLiteral("</TD></TR>"));
        add(QStringLiteral("<TR><TD style=\"text-align:right\"><B>Price Inc:</B></TD><TD>") + m2 + QStringLiteral("</TD></TR>"));
    }
}

// Picks the background of a stop's suburb band. With leg marking off, all bands are the same grey.
// With it on, pickups are green and drops red, and a stop flagged as the other kind takes the
// other colour.
QString Builder::bandColour(bool pickup, const pugi::xml_node &node) const
{
    if (!PrefMarkLegPickups)
        return QStringLiteral("#EEEEEE");
    // The pickup's flag is on the booking, so the node passed in is not read here; a delivery's
    // flag is on its own stop.
    if (pickup)
        return IsTrue(B, "pickupisdrop") ? QStringLiteral("#E6CCCC") : QStringLiteral("#CCE0CC");
    return IsTrue(node, "dropispickup") ? QStringLiteral("#CCE0CC") : QStringLiteral("#E6CCCC");
}

// Gives the postcode with a leading blank, ready to follow the suburb. Text that is not a whole
// number of at least 1 gives nothing, so "2000" becomes " 2000" and "0" disappears.
QString PostcodeText(const pugi::xml_node &n)
{
    const QString pc = GetAttrText(n, "postcode");
    if (!pc.isEmpty() && pc.trimmed().toInt() >= 1)
        return QLatin1Char(' ') + HtmlEscape(pc);
    return QString();
}

// Writes one pickup as a column beside the job block. Several of its values come from the booking
// instead of the pickup node: dangerous goods, time window, rating and, first choice, the pickup
// time.
void Builder::pickupColumn(const pugi::xml_node &P)
{
    add(QStringLiteral("<TD style=\"width:250;vertical-align:top\"><TABLE style=\"width:") + QString::number(colWidth) +
        QStringLiteral(";height:100%;vertical-align:top\"><TR style=\"vertical-align:top\"><TD style=\"border:0px solid black;valign:top\"><TABLE style=\"width:100%;border:0;vertical-align:top\">"));
    if (!GetAttrText(B, "dg_code").isEmpty())
        add(QStringLiteral("<TR style=\"vertical-align:top\"><TD style=\"vertical-align:top;background-color:#d66767\"><span style=\"font-size:160%; font-weight:bold\">DG  ") +
            E(B, "dg_code") + QLatin1Char(':') + E(B, "dg_name") + QStringLiteral("</span></TD></TR>"));
    add(QStringLiteral("<TR style=\"vertical-align:top\"><TD style=\"vertical-align:top;background-color:") +
        bandColour(true, P) + QStringLiteral("\"><span style=\"font-size:160%; font-weight:bold\">") + E(P, "suburb") +
        PostcodeText(P) + QStringLiteral("</span></TD></TR>"));
    if (Has(B, "manifestpws") && Has(B, "manifestpwf"))
        add(QStringLiteral("<TR><TD><B>Pickup Window: </B>Between ") + E(B, "manifestpws") + QStringLiteral(" and ") +
            E(B, "manifestpwf") + QStringLiteral("</TD></TR>"));
    if (HasTextChild(P)) {
        // The id is not used here, since this column's signatures come from child elements. The
        // call still matters because it cuts a signature marker out of the address and turns line
        // ends into <BR>.
        int sig = 0;
        const QString text = NoteTextToHtml(NodeText(P), &sig);
        if (o.biggerAddress)
            add(QStringLiteral("<TR style=\"vertical-align:top\"><TD style=\"vertical-align:top\"><span style=\"font-size: 160%\">") +
                text + QStringLiteral("</span></TD></TR>"));
        else
            add(QStringLiteral("<TR style=\"vertical-align:top\"><TD style=\"vertical-align:top\">") + text +
                QStringLiteral("</TD></TR>"));
    }
    closingTime(P);
    stopTimeRows(P, true);
    // The pickup shows the rating held on the booking; a delivery shows the one held on its own
    // stop.
    const QString stars = starRating(B);
    if (!stars.isEmpty())
        add(stars);
    images(P, false);
    if (o.times) {
        const QString bottom = QStringLiteral("<TR style=\"vertical-align:bottom\"><TD><B>");
        // The booking's pickup time wins, and the pickup node's own time is used when the booking
        // has none.
        if (!GetAttrText(B, "ptime").isEmpty())
            add(bottom + QStringLiteral("PICKED UP: </B>") + StampText(GetAttrText(B, "ptime")) + QStringLiteral("</TD></TR>"));
        else if (!GetAttrText(P, "ptime").isEmpty())
            add(bottom + QStringLiteral("PICKED UP: </B>") + StampText(GetAttrText(P, "ptime")) + QStringLiteral("</TD></TR>"));
        if (!GetAttrText(P, "arrive").isEmpty())
            add(bottom + QStringLiteral("ARRIVED: </B>") + StampText(GetAttrText(P, "arrive")) + QStringLiteral("</TD></TR>"));
        if (!GetAttrText(P, "leave").isEmpty())
            add(bottom + QStringLiteral("LEAVE: </B>") + StampText(GetAttrText(P, "leave")) + QStringLiteral("</TD></TR>"));
    }
    add(QStringLiteral("</TABLE></TD></TR></TABLE>"));
    // Must come after images(), which registers the photos that checklist answers are matched
    // with.
    if (o.showChecklists)
        checklists(P);
    add(QStringLiteral("</TD>"));
    if (o.vertical)
        add(QStringLiteral("</TR><TR></TD>"));
}

// Writes one delivery as a column and counts it. In contrast to a pickup, an address row is
// written even without text, and the done time and POD name are read from the stop itself.
void Builder::deliveryColumn(const pugi::xml_node &S)
{
    add(QStringLiteral("<TD style=\"width:250;height:100%;vertical-align:top\"><TABLE style=\"width:") +
        QString::number(colWidth) +
        QStringLiteral(";height:100%\"><TR style=\"height:100%;vertical-align:top\"><TD style=\"border:0px solid black\"><TABLE style=\"width:100%;border:0\">"));
    ++page.deliveryCount;
    // The service is shown in brackets when it differs from the page's main code, ignoring case.
    // With a main code of "STD", a stop coded "VIP" shows "(VIP)" before its suburb and one coded
    // "std" shows nothing.
    const QString scode = GetAttrText(ChildElement(S, "service"), "code");
    QString service;
    if (!scode.isEmpty() && scode.compare(page.serviceCode, Qt::CaseInsensitive) != 0)
        service = QLatin1Char('(') + HtmlEscape(scode.trimmed()) + QLatin1Char(')');
    lastServiceText = service;
    const QString band = QStringLiteral("<TR><TD style=\"background-color:") + bandColour(false, S) +
                         QStringLiteral("\"><span style=\"font-size:160%; font-weight:bold\">");
    if (!service.isEmpty())
        add(band + QStringLiteral("<font color=\"#990000\">") + service + QStringLiteral("</font> ") + E(S, "suburb") +
            PostcodeText(S) + QStringLiteral("</span><br></TD></TR>"));
    else
        add(band + E(S, "suburb") + PostcodeText(S) + QStringLiteral("</span><br></TD></TR>"));
    const QString stars = starRating(S);
    if (!stars.isEmpty())
        add(stars);
    if (Has(S, "manifestdws") && Has(S, "manifestdwf"))
        add(QStringLiteral("<TR><TD><B>Time Window: </B>Between ") + E(S, "manifestdws") + QStringLiteral(" and ") +
            E(S, "manifestdwf") + QStringLiteral("</TD></TR>"));
    // The colour setting is placed where a style declaration belongs, so it has to hold a whole
    // declaration such as "background-color:red", not a bare colour.
    if (IsTrue(S, "reqatl"))
        add(QStringLiteral("<TR><TD colspan=\"2\" style=\"vertical-align:center;") + HtmlEscape(AtlMessageColour) +
            QStringLiteral("\"><B>") + HtmlEscape(AtlMessage) + QStringLiteral("</B></TD></TR>"));
    if (Has(S, "legnote"))
        add(QStringLiteral("<TR><TD>") + E(S, "legnote") + QStringLiteral("</TD></TR>"));
    if (HasTextChild(S)) {
        int sig = 0;
        const QString text = NoteTextToHtml(NodeText(S), &sig);
        if (o.biggerAddress)
            add(QStringLiteral("<TR><TD><span style=\"font-size:160%\">") + text + QStringLiteral("</span></TD></TR>"));
        else
            add(QStringLiteral("<TR><TD>") + text + QStringLiteral("</TD></TR>"));
    } else {
        add(QStringLiteral("<TR><TD></TD></TR>"));
    }
    closingTime(S);
    stopTimeRows(S, false);
    images(S, true);
    if (o.times) {
        if (!GetAttrText(S, "stoptime").isEmpty())
            add(QStringLiteral("<TR><TD><B>STOP DONE: </B>") + StampText(GetAttrText(S, "stoptime")) +
                QStringLiteral("</TD></TR>"));
        if (!GetAttrText(S, "pod").isEmpty())
            add(QStringLiteral("<TR><TD><B>POD NAME: </B>") + E(S, "pod") + QStringLiteral("</TD></TR>"));
    }
    add(QStringLiteral("</TABLE></TD></TR></TABLE>"));
    if (o.showChecklists)
        checklists(S);
    add(QStringLiteral("</TD>"));
    if (o.vertical)
        add(QStringLiteral("</TR><TR><TD/>"));
}

// Adds a closing column with fixed text for a return job. It has no stop node behind it, so it
// does not raise the delivery count that the later tables use for their span.
void Builder::returnColumn()
{
    add(QStringLiteral("<TD style=\"width:250;height:100%\"><TABLE style=\"width:") + QString::number(colWidth) +
        QStringLiteral(";height:100%\"><TR style=\"height:100%;vertical-align:top\"><TD style=\"border:0px solid black\"><TABLE style=\"width:100%;border:0\">"));
    add(QStringLiteral("<TR><TD style=\"background-color:#EEEEEE\"><span style=\"font-size:160%; font-weight:bold\"><font color=\"#990000\">") +
        lastServiceText + QStringLiteral("</font> RETURN TO PICKUP ADDRESS</span><br></TD></TR>"));
    add(QStringLiteral("<TR><TD></TD></TR>"));
    add(QStringLiteral("</TABLE></TD></TR></TABLE></TD>"));
    if (o.vertical)
        add(QStringLiteral("</TR><TR><TD/>"));
}

// Goes through a stop's signature and photo elements and writes an image row for each, followed by
// its signer, name and times. Images come either from files in the folder or from base64 text in
// the element. Ids shown from files are collected in the page; inline images add no id.
void Builder::images(const pugi::xml_node &stop, bool delivery)
{
    const bool show = o.signatures || o.forceSignatures;
    // For deliveries this gates the whole loop: without a signature or photo id on the stop
    // itself, its image elements are neither shown nor counted. Pickups are not held to it.
    const bool stopHasImage = GetAttrInt(stop, "signatureid") >= 1 || GetAttrInt(stop, "photoid") >= 1;
    for (pugi::xml_node e = stop.first_child(); e; e = e.next_sibling()) {
        const bool isSig = IsElement(e, "signature"), isPhoto = IsElement(e, "photo");
        if (!isSig && !isPhoto)
            continue;
        if (delivery && !stopHasImage)
            continue;
        // With images switched off they are counted, so that the caller can still tell there are
        // some; no id is collected.
        if (!show) {
            ++page.imageCount;
            continue;
        }
        const bool inlined = IsTrue(e, "inline");
        // Writes the element's own base64 text as a data URI, JPEG for photos and GIF for
        // signatures. Text that fails the base64 check gives no image, but the caption rows below
        // are still written.
        auto inlineRow = [&](bool photo) {
            const QString text = NodeText(e);
            if (!IsBase64(text))
                return;
            QString clean = text;
            clean.remove(QRegularExpression(QStringLiteral("\\s")));
            add((photo ? QStringLiteral("<TR><TD><IMG src=\"data:image/jpeg;base64,")
                       : QStringLiteral("<TR><TD><IMG src=\"data:image/gif;base64,")) +
                clean + QStringLiteral("\"/></TD></TR>"));
        };
        // Shows a photo from its file, notes its id and registers it as an attachment.
        // checklists() searches those attachments, which is how an answer finds its photo.
        auto photoRow = [&](const QString &id) {
            page.photofiles << id;
            const QString file = PhotoFileName(folder, id.toInt());
            // For a pickup, an earlier row with the same file is removed first, so the photo is
            // shown once, at its latest place.
            if (!delivery)
                DeleteFileFromDisplay(page.sl, file);
            add(QStringLiteral("<TR><TD>") + FileSrc(file) + QStringLiteral("</TD></TR>"));
            addAttached(id, GetAttrText(e, "name"), YMD(e, "stamp"), GetAttrText(e, "filename"), QString(),
                        GetAttrText(e, "photofilename"));
        };
        // Elements come in two forms: one carries a plain "id", the other "signatureid" and
        // "photoid". In both, missing or zero ids skip the element together with its caption rows.
        if (Has(e, "id")) {
            const int id = GetAttrInt(e, "id");
            if (id == 0)
                continue;
            if (isPhoto) {
                // In this form an inline photo is taken from the element on deliveries only; on a
                // pickup it is still shown from its file.
                if (delivery && inlined)
                    inlineRow(true);
                else
                    photoRow(QString::number(id));
            } else if (inlined) {
                inlineRow(false);
            } else {
                page.sigfiles << QString::number(id);
                add(QStringLiteral("<TR><TD>") + FileSrc(SignatureFileName(folder, id)) + QStringLiteral("</TD></TR>"));
            }
        } else {
            const int sid = GetAttrInt(e, "signatureid"), pid = GetAttrInt(e, "photoid");
            if (sid == 0 && pid == 0)
                continue;
            if (isPhoto) {
                if (inlined)
                    inlineRow(true);
                else
                    photoRow(QString::number(pid));
            } else {
                // In this form a signature is shown from its file, whether or not it is marked
                // inline.
                page.sigfiles << QString::number(sid);
                add(QStringLiteral("<TR><TD>") + FileSrc(SignatureFileName(folder, sid)) + QStringLiteral("</TD></TR>"));
            }
        }
        if (!GetAttrText(e, "signedFor").isEmpty())
            add(QStringLiteral("<TR><TD><table class=\"roundedCell\" style=\"width:100%\"><tr><td><p style=\"color:") + fg +
                QStringLiteral(";text-align:center\">") + E(e, "signedFor") + QStringLiteral("</p></td></tr></table></TD></TR>"));
        if (!GetAttrText(e, "name").isEmpty())
            add(QStringLiteral("<TR><TD><B>By: </B>") + E(e, "name") + QStringLiteral("</TD></TR>"));
        if (o.times) {
            const QString bottom = QStringLiteral("<TR style=\"vertical-align:bottom\"><TD><B>");
            if (!GetAttrText(e, "stamp").isEmpty())
                add(bottom + QStringLiteral("At: </B>") + StampText(GetAttrText(e, "stamp")) + QStringLiteral("</TD></TR>"));
            if (!GetAttrText(e, "arrive").isEmpty())
                add(bottom + QStringLiteral("ARRIVED: </B>") + StampText(GetAttrText(e, "arrive")) + QStringLiteral("</TD></TR>"));
            if (!GetAttrText(e, "leave").isEmpty())
                add(bottom + QStringLiteral("LEAVE: </B>") + StampText(GetAttrText(e, "leave")) + QStringLiteral("</TD></TR>"));
        }
    }
}

// Looks among the stop's extra info for the entry with key "closingtime" and kind "time", both
// matched with case. The first such entry settles it, even when its value is below 1 and no row is
// written.
void Builder::closingTime(const pugi::xml_node &stop)
{
    for (pugi::xml_node c = stop.first_child(); c; c = c.next_sibling()) {
        if (!IsElement(c, "stopaddinfo"))
            continue;
        if (GetAttrText(c, "key") == QLatin1String("closingtime") && GetAttrText(c, "kind") == QLatin1String("time")) {
            const int v = GetAttrInt(c, "value");
            if (v >= 1)
                add(QStringLiteral("<TR><TD><B>Closing Time: </B>") + HtmlEscape(HHMMTo12HourText(v)) +
                    QStringLiteral("</TR></TD>"));
            return;
        }
    }
}

// Leaves the row to StopTimesRow with its default style; an empty result means there are no times,
// and nothing is added.
void Builder::stopTimeRows(const pugi::xml_node &stop, bool pickup)
{
    if (PrefHideArriveLeave)
        return;
    const QString row = StopTimesRow(stop, B, pickup);
    if (!row.isEmpty())
        add(row);
}

// Returns the rows for five faces with the rated one lit, and the comment if there is one. A node
// without a rating gives an empty string, which callers take as "no rows".
QString Builder::starRating(const pugi::xml_node &node)
{
    if (!Has(node, "starrating"))
        return QString();
    const int rating = GetAttrInt(node, "starrating");
    // When only poor ratings matter, a full rating of 5 is hidden together with its comment.
    if (o.badRatings && rating == 5)
        return QString();
    QString out = QStringLiteral("<TR><TD>");
    for (int id = 1; id <= 5; ++id) {
        // StarFileName creates the picture if it is not in the folder yet, so this call may write
        // a file.
        QString p = QDir::fromNativeSeparators(StarFileName(folder, id, rating));
        while (p.startsWith(u'/'))
            p.remove(0, 1);
        out += QStringLiteral("<IMG style=\"width:30px\" src=\"file:///%1\"/>").arg(HtmlEscape(p));
    }
    out += QStringLiteral("</TR></TD>");
    if (Has(node, "starcomment"))
        out += QStringLiteral("<TR><TD>") + E(node, "starcomment") + QStringLiteral("</TR></TD>");
    return out;
}

// Finds a photo by number among the attachments registered so far and returns its path in the
// folder. An id that is empty or not a number matches nothing.
QString Builder::fileByBlobId(const QString &id) const
{
    bool ok = false;
    const int n = id.trimmed().toInt(&ok);
    if (!ok)
        return QString();
    for (const TAttachDetail &a : page.attachments)
        if (a.sigid == n)
            return PhotoFileName(folder, a.sigid);
    return QString();
}

// Fallback for answers that name a photo: compares the stored photo file name without regard to
// case. The path returned is built from the attachment's number, not from that name.
QString Builder::fileByPhotoName(const QString &name) const
{
    for (const TAttachDetail &a : page.attachments)
        if (a.photofilename.compare(name, Qt::CaseInsensitive) == 0)
            return PhotoFileName(folder, a.sigid);
    return QString();
}

// Writes a table for each checklist of a stop. An answer that belongs to a photo already
// registered is shown as the picture, otherwise as text.
void Builder::checklists(const pugi::xml_node &stop)
{
    for (pugi::xml_node c = stop.first_child(); c; c = c.next_sibling()) {
        if (!IsElement(c, "checklist"))
            continue;
        add(QStringLiteral("<br><TABLE width=\"100%\" border=0><TR><TD span=\"2\"><b>Checklist ") +
            HtmlEscape(StopTimeTypeText(GetAttrText(c, "kind"))) + QStringLiteral("</b></TD></TR>"));
        for (pugi::xml_node item = c.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element)
                continue;
            // The blob id is tried first, then the answer as a file name: an answer of "img7"
            // finds the attachment whose photo file name is "img7.jpg". Photos of stops later in
            // the booking are not registered yet and cannot match.
            QString file = fileByBlobId(GetAttrText(item, "blobid"));
            if (file.isEmpty())
                file = fileByPhotoName(GetAttrText(item, "answer") + QStringLiteral(".jpg"));
            const QString start = QStringLiteral("<TR><TD align=\"left\">") + E(item, "question") +
                                  QStringLiteral("</TD><TD align=\"left\">");
            if (file.isEmpty()) {
                add(start + E(item, "answer") + QStringLiteral("</TD></TR>"));
            } else {
                // Moves the photo instead of repeating it: the row that images() wrote is dropped
                // and the picture appears beside its question.
                DeleteFileFromDisplay(page.sl, file);
                add(start + FileSrc(file) + QStringLiteral("</TD></TR>"));
            }
        }
        add(QStringLiteral("</TABLE>"));
    }
}

// Writes the pallet note and the dimensions as rows below the stop columns, each left out when it
// has no data.
void Builder::palletAndDims()
{
    // One column for the job block plus one or two for deliveries: no delivery gives 1, one gives
    // 2, and five still give 3.
    const int span = qMin(page.deliveryCount, 2) + 1;
    if (!job.palletNote.isEmpty()) {
        add(QStringLiteral("<tr><td COLSPAN=%1>").arg(span));
        add(QStringLiteral("<style>table.dims td { font-size:150%; } </style>"));
        add(QStringLiteral("<TABLE class=\"dims\" style=\"width:100%;text-align:left\">"));
        add(QStringLiteral("<TR><TD style=\"background-color:#EEEEEE\"><span style=\"font-weight:bold\">PALLET DETAILS</span></TD></TR>"));
        add(QStringLiteral("<TR><TD>") + HtmlEscape(job.palletNote) + QStringLiteral("</TD></TR>"));
        add(QStringLiteral("</TABLE></td></tr>"));
    }
    if (job.dimensions.empty())
        return;
    add(QStringLiteral("<tr><td COLSPAN=%1>").arg(span));
    add(o.biggerDims ? QStringLiteral("<style>table.dims td { font-size:150%; } </style>")
                     : QStringLiteral("<style>table.dims td { font-size:100%; } </style>"));
    add(QStringLiteral("<TABLE class=\"dims\" style=\"width:100%;text-align:left\">"));
    add(QStringLiteral("<TR><TD style=\"background-color:#EEEEEE\"><span style=\"font-weight:bold\">DIMENSIONS</span><br></TD></TR>"));
    // The two dangerous goods columns appear for all lines as soon as one line has a class.
    // Heading and rows must test the same flag, or the cells would slip out of line.
    bool dg = false;
    for (const auto &d : job.dimensions)
        if (!d->dgclass.isEmpty())
            dg = true;
    const QString th = QStringLiteral("<TD style=\"background-color:#EEEEEE\">");
    QString heading = QStringLiteral("<TR>") + th + QStringLiteral("ITEMS</TD>") + th + QStringLiteral("DESCRIPTION</TD>") + th +
                      QStringLiteral("WEIGHT</TD>") + th + QStringLiteral("DIMENSIONS</TD>") + th + QStringLiteral("VOLUME</TD>");
    add(heading);
    if (dg) {
        add(th + QStringLiteral("DG CLASS</TD>"));
        add(th + QStringLiteral("DG QTY</TD>"));
    }
    add(th + QStringLiteral("INSTRUCTIONS</TD></TR>"));
    for (const auto &d : job.dimensions) {
        add(QStringLiteral("<TR><TD>") + QString::number(d->items) + QStringLiteral("</TD>"));
        add(QStringLiteral("<TD>") + HtmlEscape(d->description) + QStringLiteral("</TD>"));
        add(QStringLiteral("<TD>") + HtmlEscape(d->weight) + QStringLiteral("</TD>"));
        // USA sizes keep their decimals, as in "12.5 x 10 x 8"; otherwise sizes are rounded to
        // whole numbers, so 120.4 prints as 120.
        const QString sizes = UsaSettings ? QString::asprintf("%g x %g x %g", d->x, d->y, d->z)
                                          : QString::asprintf("%.0f x %.0f x %.0f", d->x, d->y, d->z);
        add(QStringLiteral("<TD>") + sizes + QStringLiteral("</TD>"));
        add(QStringLiteral("<TD>") + HtmlEscape(d->volume) + QStringLiteral("</TD>"));
        if (dg) {
            add(QStringLiteral("<TD><font color=\"#990000\">") + HtmlEscape(d->dgclass) + QStringLiteral("</font></TD>"));
            add(QStringLiteral("<TD><font color=\"#990000\">") + HtmlEscape(d->dgqty) + QStringLiteral("</font></TD>"));
        }
        add(QStringLiteral("<TD>") + HtmlEscape(d->instructions) + QStringLiteral("</TD></TR>"));
    }
    add(QStringLiteral("</TABLE></TD></TR>"));
}

// Gives a note's date, with the time added when there is one. TDateTime holds the time as the
// fraction of a day, so a whole number, which is midnight, prints as the date alone. Zero prints
// nothing.
QString NoteTimeText(TDateTime t)
{
    if (t == 0)
        return QString();
    QString s = FormatDateTime(ShortDateFormat.isEmpty() ? QStringLiteral("dd/mm/yy") : ShortDateFormat, t);
    if (t != std::floor(t))
        s += QLatin1Char(' ') + FormatDateTime(QStringLiteral("hh:nn:ss"), t);
    return s;
}

// Lists the notes not shown elsewhere, and turns PDF and FIL notes into attachments. Those
// attachments are gathered here alone, so with notes switched off the page does not carry them.
void Builder::notesTable()
{
    if (!o.notes || job.notes.empty())
        return;
    const int span = qMin(page.deliveryCount, 2) + 1;
    // With a dimensions table present, an extra empty cell comes first and shifts the notes one
    // column to the right.
    add(job.dimensions.empty() ? QStringLiteral("<tr><td COLSPAN=%1>").arg(span)
                               : QStringLiteral("<tr><td/><td COLSPAN=%1>").arg(span));
    add(QStringLiteral("<TABLE style=\"width:100%;text-align:left\">"));
    add(QStringLiteral("<tbody>"));
    add(QStringLiteral("<TR style=\"background-color:#EEEEEE;border:0px\"><TH style=\"font-size:150%;font-weight:bold\">NOTES</TH></TR>"));
    int shown = 0;
    for (pugi::xml_node n = B.first_child(); n; n = n.next_sibling()) {
        if (!IsElement(n, "note"))
            continue;
        const QString code = GetAttrText(n, "code").trimmed();
        // This test on the whole preference comes before the attachment test, the split codes
        // after it. A PDF note is thus skipped when the preference is just "PDF", but still
        // becomes an attachment when it is "PDF,URG".
        if (!PrefSpecialNoteCode.isEmpty() && PrefSpecialNoteCode.trimmed().compare(code, Qt::CaseInsensitive) == 0)
            continue;
        if (code.compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0 ||
            code.compare(QLatin1String("FIL"), Qt::CaseInsensitive) == 0) {
            TAttachDetail a;
            if (AttachmentFromNote(NodeText(n), YMD(n, "time"), &a))
                page.attachments << a;
            // Attachment notes get no row in the table, even when no valid photo id was found in
            // them.
            continue;
        }
        if (IsSpecialCode(code))
            continue;
        if (!PrefShowDimNotes && code.compare(QLatin1String("DIM"), Qt::CaseInsensitive) == 0)
            continue;
        // The counter moves only for notes that get a row, so the stripes alternate as seen: first
        // the page ground, then grey. A highlight colour for the code replaces the stripe.
        const QString stripe = (shown++ % 2 == 1) ? QStringLiteral("#EEEEEE") : bg;
        const QString td = QStringLiteral("<TD style=\"") + NoteCellStyle(code, stripe) + QStringLiteral("\">");
        add(QStringLiteral("<TR>") + td + QStringLiteral("<B>") + HtmlEscape(NoteTimeText(YMD(n, "time"))) +
            QStringLiteral("</br>"));
        add(QStringLiteral("by&nbsp;") + E(n, "name") + QStringLiteral("</B></TD>"));
        if (code.isEmpty())
            add(td + QStringLiteral(" </TD>"));
        else
            add(td + QStringLiteral("<B>CODE: </B>") + E(n, "code") + QStringLiteral("</TD>"));
        int sig = 0;
        const QString text = NoteTextToHtml(NodeText(n), &sig);
        // The note's text stands right of its time and code, off the side of
        // a narrow frame (the ETD note read "ETD Changed to 09:30 a"): the
        // cell's tool tip holds it whole.
        QString title = text;
        // NoteTextToHtml writes line ends as exactly "<BR>"; here they become line feed entities
        // for the attribute. Quotes in the text are already escaped, so they cannot end the title
        // early.
        title.replace(QLatin1String("<BR>"), QLatin1String("&#10;"));
        // Dropping the first three characters, "<TD", lets the title go in front of the shared
        // style. The cell text above must keep starting with exactly those characters.
        add(QStringLiteral("<TD title=\"") + title + QLatin1Char('"') + td.mid(3) + text + QStringLiteral("</TD></TR>"));
        // NoteTextToHtml cut the marker from the text and returned its id; the signature's picture
        // follows as a row of its own in the note's colour.
        if (sig >= 1) {
            page.sigfiles << QString::number(sig);
            add(QStringLiteral("<TR>") + td + FileSrc(SignatureFileName(folder, sig)) + QStringLiteral("</TD></TR>"));
        }
    }
    add(QStringLiteral("</tbody>"));
    add(QStringLiteral("</TABLE>"));
    add(QStringLiteral("</td></tr>"));
}

// Entries whose id is not a number are left out of the list without further notice.
void Builder::addAttached(const QString &id, const QString &name, TDateTime stamp, const QString &filename,
                          const QString &thumb, const QString &photofilename)
{
    TAttachDetail a;
    if (MakeAttachment(id, name, stamp, filename, thumb, photofilename, &a))
        page.attachments << a;
}

} // namespace

// Escapes in a single pass, so the "&" of an entity just written is not escaped again: "a<b" gives
// "a&lt;b". Calling it twice on the same text would show the entities themselves. Both kinds of
// quote are covered, so the result also fits inside an attribute.
QString HtmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// Escapes a note for the page and splits off its signature marker. "Left at door\nSignature ID:
// 42\n" gives "Left at door<BR>" and id 42. The text from the marker on is dropped, including what
// follows the id. The id is 0 when there is no marker, and the pointer may be null.
QString NoteTextToHtml(const QString &text, int *signatureId)
{
    if (signatureId)
        *signatureId = 0;
    auto html = [](const QString &raw) {
        // Escaping has to come first; the other way round the <BR> tags would be escaped too.
        QString t = HtmlEscape(raw);
        t.replace(QLatin1Char('\n'), QLatin1String("<BR>"));
        return t;
    };
    const int at = text.indexOf(kSigMarker);
    if (at < 0)
        return html(text);
    const int from = at + kSigMarker.size();
    int end = -1;
    // The id counts as complete only if a line end or "<" follows it. A note that stops right
    // after the number is returned whole, marker included, with id 0.
    for (int i = from; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'<') {
            end = i;
            break;
        }
    }
    if (end < 0)
        return html(text);
    bool ok = false;
    const int id = text.mid(from, end - from).trimmed().toInt(&ok);
    // A marker without a valid number still cuts the text, but reports no signature.
    if (signatureId)
        *signatureId = ok ? id : 0;
    return html(text.left(at));
}

// Returns what follows the first occurrence of the label up to the end of that line, or an empty
// string without the label. The label is matched with case and must include its colon and blank,
// or they become part of the value.
QString GetNoteField(const QString &text, const QString &label)
{
    const int at = text.indexOf(label);
    if (at < 0)
        return QString();
    // Bounds the value to 999 characters when no line end follows.
    const QString rest = text.mid(at + label.size(), 999);
    int end = rest.size();
    for (int i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'\r' || rest[i] == u'\n') {
            end = i;
            break;
        }
    }
    return rest.left(end);
}

// Gives the time alone for today and adds day and month for another date, so 14:05 on 5 March
// reads "14:05 5/3" the next day on a 24-hour clock. Zero gives an empty string. The result
// depends on the moment of the call.
QString JobTimeText(TDateTime value)
{
    if (value == 0)
        return QString();
    const QString time = Pref24Hour ? FormatDateTime(QStringLiteral("hh:nn"), value)
                                    : FormatDateTime(QStringLiteral("h:nn am/pm"), value);
    // The whole part of a TDateTime is the day, so equal floors mean the same date. The server's
    // clock decides what today is, not the local one.
    if (std::floor(value) == std::floor(ServerNow()))
        return time;
    // USA settings put the month first: 5 March is "3/5" there and "5/3" otherwise.
    return time + QLatin1Char(' ') + FormatDateTime(UsaSettings ? QStringLiteral("m/d") : QStringLiteral("d/m"), value);
}

// Only forms the path, for example "folder/spysignature42.gif"; whether the file exists is not
// checked here. Code that stores signatures has to use the same name or the page shows no picture.
QString SignatureFileName(const QString &folder, int id)
{
    return folder + QStringLiteral("/spysignature%1.gif").arg(id);
}

// This path also serves as the key by which DeleteFileFromDisplay finds a photo's row, so a
// photo's rows must use this one form.
QString PhotoFileName(const QString &folder, int id)
{
    return folder + QStringLiteral("/spyphoto%1.jpg").arg(id);
}

// Book 1234 with thumbnail 7 gives "Thumbnail_1234_7.png" in the folder.
QString ThumbnailFileName(const QString &folder, int book, int thumbId)
{
    return folder + QStringLiteral("/Thumbnail_%1_%2.png").arg(book).arg(thumbId);
}

// Returns the picture for one place of the rating row and draws it first if it is missing.
// Existing files are kept, so a change to the drawing does not show in a folder that already holds
// them.
QString StarFileName(const QString &folder, int id, int rating)
{
    // Each place has a pair of numbers, even for lit and odd for grey: place 4 uses 6 when it is
    // the rating and 7 when not. A rating outside 1 to 5 lights none of the five.
    const int number = id == rating ? 2 * id - 2 : 2 * id - 1;
    const QString file = folder + QStringLiteral("/smile%1.bmp").arg(number);
    if (!QFile::exists(file)) {
        // Faces from sad (1) to happy (5); the rated position is coloured.
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const bool lit = number % 2 == 0;
        p.setBrush(lit ? QColor(255, 200, 0) : QColor(215, 215, 215));
        p.setPen(QPen(lit ? QColor(160, 110, 0) : QColor(150, 150, 150), 3));
        p.drawEllipse(4, 4, 56, 56);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(20, 22, 6, 8);
        p.drawEllipse(38, 22, 6, 8);
        p.setPen(QPen(Qt::black, 3));
        p.setBrush(Qt::NoBrush);
        // Undoes the numbering by integer division: 6 and 7 both give place 4.
        const int pos = (number / 2) + 1; // 1..5
        // The y axis points down, so a positive bend pulls the mouth's middle down into a smile.
        // Place 1 gives -12, place 3 a straight line and place 5 gives 12.
        const int bend = (pos - 3) * 6;    // negative: frown
        QPainterPath mouth;
        mouth.moveTo(18, 42);
        mouth.quadTo(32, 42 + bend, 46, 42);
        p.drawPath(mouth);
        // Painting is ended before saving, so that the image is complete and no longer in use by
        // the painter.
        p.end();
        img.save(file, "BMP");
    }
    return file;
}

// Gives the whole minutes between two times in brackets, or an empty string for less than one. If
// the end lies before the start, the result is empty too unless absolute is set: 10:00 to 09:50
// then gives "(10 mins)".
QString MinutesText(TDateTime from, TDateTime to, bool absolute)
{
    const double days = absolute ? std::fabs(to - from) : to - from;
    // Times are fractions of a day, so five minutes may come out as 4.9999999; the small addition
    // keeps floor from turning that into 4. Seconds are dropped, so 90 seconds count as 1 minute.
    const qint64 mins = qint64(std::floor(days * 1440.0 + 1e-6));
    if (mins >= 2)
        return QStringLiteral("(%1 mins)").arg(mins);
    if (mins == 1)
        return QStringLiteral("(%1 min)").arg(mins);
    return QString();
}

// Takes the first line that names the file out of the page, and does nothing if there is none. The
// whole entry goes, so an image row must be a single entry with nothing else in it.
void DeleteFileFromDisplay(QStringList &sl, const QString &filename)
{
    QString name = QDir::fromNativeSeparators(filename);
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    // The name gets the same slash and escape treatment as in FileSrc; without it, a folder with
    // "&" in its path would not be found.
    name = HtmlEscape(name);
    for (int i = 0; i < sl.size(); ++i) {
        if (!sl[i].contains(name))
            continue;
        sl.removeAt(i);
        // After the removal, index i holds the line that followed. If that is the photo's "At:"
        // row it goes too, as it would otherwise stand without its picture. The text searched for
        // must match what images() writes.
        if (i < sl.size() && sl[i].contains(QLatin1String("<TD><B>At: ")))
            sl.removeAt(i);
        return;
    }
}

// Fills an attachment from loose text fields. It fails when the id is not a number, and then
// leaves the output untouched.
bool MakeAttachment(const QString &id, const QString &name, TDateTime stamp, const QString &filename,
                    const QString &thumbID, const QString &photofilename, TAttachDetail *out)
{
    bool ok = false;
    const int sigid = id.trimmed().toInt(&ok);
    if (!ok)
        return false;
    TAttachDetail a;
    a.sigid = sigid;
    // The file name stands in for a missing name. It is the name as passed in, so the made-up
    // "Photo" name below does not get here, and with both missing the name stays empty.
    a.name = name.isEmpty() && !filename.isEmpty() ? filename : name;
    a.stamp = stamp;
    // The last three digits of the id make the name: id 12345 gives "Photo 345.jpg".
    a.filename = filename.isEmpty() ? QStringLiteral("Photo %1.jpg").arg(sigid % 1000) : filename;
    bool tok = false;
    const int thumb = thumbID.trimmed().toInt(&tok);
    // -1 marks an attachment without a thumbnail, which is what photos added by images() get, as
    // they pass an empty id.
    a.thumbID = tok ? thumb : -1;
    a.photofilename = photofilename;
    *out = a;
    return true;
}

// Reads an attachment from the labelled lines of a note's text. Without a number behind "Photo ID:
// " it returns false.
bool AttachmentFromNote(const QString &detail, TDateTime stamp, TAttachDetail *out)
{
    // The later search for "Name: " does not hit this label, because the lookup heeds case and
    // "Filename: " has a small n. The value is also passed on as the photo file name.
    const QString file = GetNoteField(detail, QStringLiteral("Filename: "));
    return MakeAttachment(GetNoteField(detail, QStringLiteral("Photo ID: ")), GetNoteField(detail, QStringLiteral("Name: ")),
                          stamp, file, GetNoteField(detail, QStringLiteral("Thumbnail ID: ")), file, out);
}

// The references need to stay valid only for this call, since the returned page holds its own
// data.
TJobPage BuildJobPage(const pugi::xml_node &booking, const TQivJob &job, const TJobPageOptions &options,
                      const QString &folder)
{
    Builder b(booking, job, options, folder);
    return b.run();
}

// Makes the arrived and departed row of a stop from either of two layouts: "stoptime" child
// elements, which take precedence, or attributes. An empty string means no arrival was recorded in
// the attributes. The style supplies the time format and decides whether a negative stay is shown.
QString StopTimesRow(const pugi::xml_node &stop, const pugi::xml_node &booking, bool pickup, const TStopTimesStyle &style)
{
    if (ChildElement(stop, "stoptime")) {
        TDateTime arrive = 0, leave = 0;
        bool hasArrive = false, hasLeave = false;
        for (pugi::xml_node c = stop.first_child(); c; c = c.next_sibling()) {
            if (!IsElement(c, "stoptime"))
                continue;
            // If a type occurs more than once, the last one is used. Other types are passed over,
            // and a row is returned even if neither of these two was found.
            const QString type = GetAttrText(c, "type");
            if (type == QLatin1String("arrivestop")) {
                arrive = YMD(c, "time");
                hasArrive = true;
            } else if (type == QLatin1String("leavestop")) {
                leave = YMD(c, "time");
                hasLeave = true;
            }
        }
        QString row = QStringLiteral("<TR valign=\"top\"><TD>");
        if (hasArrive)
            row += QStringLiteral("<B>Arrived: </B>") + style.timeText(arrive) + QStringLiteral("   ");
        if (hasLeave)
            row += QStringLiteral("<B>Departed: </B>") + style.timeText(leave) + QStringLiteral("   ");
        // A length of stay needs both ends. In the attribute layout below, the arrival is certain
        // by the time it is worked out.
        if (hasArrive && hasLeave)
            row += MinutesText(arrive, leave, style.absoluteMinutes);
        return row + QStringLiteral("</TD></TR>");
    }
    // Without "stoptime" children the pickup's times are the booking's.
    const pugi::xml_node owner = pickup ? booking : stop;
    const char *arriveName = pickup ? "arrivepu" : "arrivedrp";
    // A departure without an arrival attribute is not shown. The test is for presence, so an empty
    // attribute still gives a row.
    if (!HasAttr(owner, arriveName))
        return QString();
    const TDateTime arrive = YMD(owner, arriveName);
    QString row = (pickup ? style.pickupRow : QStringLiteral("<TR>")) + QStringLiteral("<TD><B>Arrived: </B>") +
                  style.timeText(arrive);
    // Departed at the leave time, else when the pickup or drop was done.
    const char *leaveName = pickup ? "leavepu" : "leavedrp";
    const char *doneName = pickup ? "ptime" : "stoptime";
    // The leave time is preferred, then the done time; with neither, the row ends after the
    // arrival. For a drop the done time is an attribute called "stoptime", not the child element
    // of that name handled above.
    const char *endName = !GetAttrText(owner, leaveName).isEmpty() ? leaveName
                          : !GetAttrText(owner, doneName).isEmpty() ? doneName
                                                                     : nullptr;
    if (endName) {
        const TDateTime end = YMD(owner, endName);
        row += QStringLiteral("  <B>Departed: </B>") + style.timeText(end) +
               (pickup ? QStringLiteral("  ") : QStringLiteral(" ")) + MinutesText(arrive, end, style.absoluteMinutes);
    }
    return row + QStringLiteral("</TD></TR>");
}
