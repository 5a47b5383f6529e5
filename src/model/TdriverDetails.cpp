/*
 * Builds a driver record from an XML element, copies it between records, and derives the texts,
 * colours, icon names and query addresses that views show for it. The constructor reads the
 * attributes first, then settles the display number, then takes the longer texts from child
 * elements. The description methods feed each other: the full line wraps the one without number
 * and name, and the forms without a job count pass in drJobs plus drMulti. Colour and icon come
 * from matching the vehicle class against the preference tables. Both address methods share one
 * clean-up step and encode its result afterwards.
 */
#include "model/TdriverDetails.h"

#include "core/ColourNames.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/DriverJobs.h"

#include <QByteArray>

namespace {

// The node type is tested too, so that a node that is not an element is never taken for a field.
bool SameName(const pugi::xml_node &n, const char *name)
{
    return n.type() == pugi::node_element
        && QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The text of an element that holds only text; false for any other element.
bool OnlyText(const pugi::xml_node &e, QString *text)
{
    // Gathered in a local first, so the caller's text stays untouched when a later child turns out
    // not to be text. An element without children succeeds with an empty text.
    QString s;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata)
            return false;
        s += QString::fromUtf8(c.value());
    }
    *text = s;
    return true;
}

// A whole number read from a display number starting with a digit; 0 otherwise.
int LeadingDigitNumber(const QString &text)
{
    // isDigit also accepts digits of other scripts; the comparison with '9' shuts those out. "12"
    // goes on to be read as 12, while "A12" and "-5" give 0.
    if (text.isEmpty() || !text.at(0).isDigit() || text.at(0).unicode() > '9')
        return 0;
    return ReadIntDef(text, 0);
}

bool SameClass(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Group 0..4 and column 0..3 stand for the suffixes 1a to 5d, so (2, 1) is PrefVehicleType3b.
// Nothing checks the range; callers must keep within it. The table holds addresses, not copies, so
// a changed preference shows at the next call.
const QString &VehicleType(int group, int column)
{
    static const QString *const table[5][4] = {
        {&PrefVehicleType1a, &PrefVehicleType1b, &PrefVehicleType1c, &PrefVehicleType1d},
        {&PrefVehicleType2a, &PrefVehicleType2b, &PrefVehicleType2c, &PrefVehicleType2d},
        {&PrefVehicleType3a, &PrefVehicleType3b, &PrefVehicleType3c, &PrefVehicleType3d},
        {&PrefVehicleType4a, &PrefVehicleType4b, &PrefVehicleType4c, &PrefVehicleType4d},
        {&PrefVehicleType5a, &PrefVehicleType5b, &PrefVehicleType5c, &PrefVehicleType5d},
    };
    return *table[group][column];
}

// Takes the same group number, 0..4, as VehicleType, so that a matched class leads straight to its
// colour.
const QString &VehicleMapColour(int group)
{
    static const QString *const table[5] = {&PrefVehicleMapColour1, &PrefVehicleMapColour2,
                                            &PrefVehicleMapColour3, &PrefVehicleMapColour4,
                                            &PrefVehicleMapColour5};
    return *table[group];
}

// Works on its own copy and replaces one for one: a carriage return with line feed becomes "++".
QString PlusForBlanks(QString s)
{
    for (QChar &c : s)
        if (c == u' ' || c == u'&' || c == u'\r' || c == u'\n')
            c = u'+';
    return s;
}

// Characters that would end or change a query value are percent-encoded
// (UTF-8), so that an address cannot break the web address it goes into.
QString EncodeForQuery(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // The plus sign is not in this list, because PlusForBlanks has already put it in place of
        // blanks. The percent sign is, so encoding a text twice would change it.
        const bool special = c == u'#' || c == u'%' || c == u'?' || c == u'=';
        if (!special && c.unicode() < 0x80) {
            out += c;
            continue;
        }
        QString one(c);
        // Both halves of a surrogate pair must be converted together, since half a pair has no
        // UTF-8 form of its own.
        if (c.isHighSurrogate() && i + 1 < s.size())
            one += s.at(++i);
        // The cast to uchar keeps bytes from 0x80 up from turning negative where char is signed.
        // "é" is the bytes C3 A9 and comes out as "%C3%A9".
        for (const char byte : one.toUtf8())
            out += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace

TdriverDetails::TdriverDetails(const pugi::xml_node &xml)
{
    drno = GetAttrText(xml, "dr_number");
    drNumber = GetAttrInt(xml, "dr_number");
    drfname = GetAttrText(xml, "dr_fname");
    drsname = GetAttrText(xml, "dr_sname");
    // Joined from the two names as already cut to their widths, then cut again to the 40
    // characters of drname.
    drname = drfname.str() + QLatin1Char(' ') + drsname.str();
    drstart = GetAttrYMDDate(xml, "dr_d_sta");
    drfinish = GetAttrYMDDate(xml, "dr_d_fin");
    drclass = GetAttrText(xml, "dr_vehicle");
    drmobile = GetAttrText(xml, "dr_mobile");
    drmob = GetAttrText(xml, "dr_mob");
    dremail = GetAttrText(xml, "dr_email");
    drphone = GetAttrText(xml, "dr_phone");
    drlic = GetAttrText(xml, "dr_lic");
    drlexpires = GetAttrYMDDate(xml, "dr_licexp");
    drDOB = GetAttrYMDDate(xml, "dr_dob");
    draffil = GetAttrText(xml, "dr_affiliation");
    drbname = GetAttrText(xml, "dr_bname");
    drmake = GetAttrText(xml, "dr_make");
    drmodel = GetAttrText(xml, "dr_model");
    dryear = GetAttrText(xml, "dr_year");
    drrego = GetAttrText(xml, "dr_rego");
    drtrego = GetAttrText(xml, "dr_trego");
    drcomm = GetAttrText(xml, "dr_vehcom");
    drequip = GetAttrText(xml, "dr_equip");
    drmobid = GetAttrText(xml, "dr_mobid");
    drBearers = GetAttrText(xml, "dr_mradio");
    drAngles = GetAttrText(xml, "dr_sradio");
    drLoadBinders = GetAttrText(xml, "dr_mob");
    drTailGate = GetAttrText(xml, "dr_smob");
    drPLTSp = GetAttrText(xml, "dr_tonne");
    // Same attribute as drequip, but kept whole here, while drequip stops at 20 characters.
    drDims = GetAttrText(xml, "dr_equip");
    drregoExp = GetAttrInt(xml, "dr_regexp");
    drbpcode = GetAttrText(xml, "dr_bpcode");
    drpcode = GetAttrText(xml, "dr_pcode");
    drbisph = GetAttrText(xml, "dr_bisph");
    drtfn = GetAttrText(xml, "dr_tfn");
    dracn = GetAttrText(xml, "dr_acn");
    drabn = GetAttrText(xml, "dr_abn");
    drbfax = GetAttrText(xml, "dr_bfax");
    payBasis = GetAttrText(xml, "dr_drbase");
    payQty = GetAttrInt(xml, "dr_drrate");
    drloginsub = GetAttrInt(xml, "dr_loginsub");
    gvm = GetAttrInt(xml, "dr_gvm");
    tare = GetAttrInt(xml, "dr_tare");
    volume = GetAttrFloat(xml, "dr_volume");
    drTrayH = GetAttrFloat(xml, "dr_trayheight");
    drTrayW = GetAttrFloat(xml, "dr_traywidth");
    drTrayL = GetAttrFloat(xml, "dr_traylength");
    drcompany = GetAttrText(xml, "dr_company");

    despno = PrefForceDriverNumberDisp ? GetAttrText(xml, "dr_number") : GetAttrText(xml, "dr_despno");

    // Items that do not read as a number are passed over; the others keep their order.
    for (const QString &item : SplitDelimitedText(GetAttrText(xml, "dr_compliance"))) {
        int code = 0;
        if (TryReadInt(item, &code))
            compliance.append(code);
    }

    // The time comes as hours times 100 plus minutes: 730 gives 7 and 30. A value such as 1290
    // fails the minutes test and leaves the start at 0.
    const int n = GetAttrInt(xml, "dr_rosteredstart");
    if (n >= 0 && n / 100 <= 23 && n % 100 <= 59)
        drRosteredStartTime = EncodeTime(n / 100, n % 100);

    isdg = GetAttrInt(xml, "dr_isdg") == 1;
    isBFM = GetAttrInt(xml, "dr_isbfm") == 1;

    // The fallback must come before despnono is worked out, so that the number matches the text
    // shown. At most five characters of drno fit.
    if (despno.str().trimmed().isEmpty())
        despno = drno.str();
    despnono = LeadingDigitNumber(despno);

    for (pugi::xml_node c = xml.first_child(); c; c = c.next_sibling()) {
        QString text;
        // An element with the right name but other content than text fails here and matches no
        // later branch, so its field stays as it was. Of repeated elements the last one counts.
        if (SameName(c, "dr_addr") && OnlyText(c, &text))
            drAddress = text;
        else if (SameName(c, "dr_comments") && OnlyText(c, &text))
            drComment = text;
        else if (SameName(c, "dr_baddr") && OnlyText(c, &text))
            drbaddr = text;
    }
    drAvailable = true;
}

// Fields are copied by name, so one added to the class reaches a copy only when it is listed here.
// Those not listed, such as compliance and drlocation, keep the target's own values.
void TdriverDetails::Assign(const TdriverDetails &o)
{
    drno = o.drno;
    drNumber = o.drNumber;
    drname = o.drname;
    drfname = o.drfname;
    drsname = o.drsname;
    drstart = o.drstart;
    drfinish = o.drfinish;
    drclass = o.drclass;
    drmobile = o.drmobile;
    dremail = o.dremail;
    drphone = o.drphone;
    drlic = o.drlic;
    draffil = o.draffil;
    drbname = o.drbname;
    drmake = o.drmake;
    drmodel = o.drmodel;
    dryear = o.dryear;
    drrego = o.drrego;
    drtrego = o.drtrego;
    drcomm = o.drcomm;
    drequip = o.drequip;
    drfromsub = o.drfromsub;
    drfromsubcomp = o.drfromsubcomp;
    drFromSubAbbrev = o.drFromSubAbbrev;
    drfromsubno = o.drfromsubno;
    drtosub = o.drtosub;
    drtosubno = o.drtosubno;
    drToSubAbbrev = o.drToSubAbbrev;
    drtostate = o.drtostate;
    drlatep = o.drlatep;
    drlatedrop = o.drlatedrop;
    despno = o.despno;
    drgpsupdated = o.drgpsupdated;
    drRosteredStartTime = o.drRosteredStartTime;
    droverridecolour = o.droverridecolour;
    drAvailable = o.drAvailable;
    drTrayH = o.drTrayH;
    drTrayW = o.drTrayW;
    drTrayL = o.drTrayL;
    drpayLastWeek = o.drpayLastWeek;
    drpayYesterday = o.drpayYesterday;
    drPay = o.drPay;
    drRevenue = o.drRevenue;
}

QString TdriverDetails::GetDriverDisplayNumber() const
{
    return despno.isEmpty() ? QString::number(drNumber) : despno.str();
}

bool TdriverDetails::startedWork() const
{
    return DriverFirstJobTime(drNumber) > 0;
}

bool TdriverDetails::CheckCompliance() const
{
    // One missing code is enough to fail; an empty list of required codes passes for every driver.
    for (int code : ShellServices.currentCompliance())
        if (!compliance.contains(code))
            return false;
    return true;
}

QString TdriverDetails::ShowComplianceDots() const
{
    return PrefShowComplianceDots ? QString(compliance.size(), u'.') : QString();
}

QString TdriverDetails::ShowComplianceInfo() const
{
    QStringList parts;
    // The range test comes before the table is indexed; ComplianceLast itself is still a valid
    // index.
    for (int code : compliance)
        parts << (code >= 0 && code <= ComplianceLast ? ComplianceCodes[size_t(code)] : QString::number(code));
    return parts.join(u',');
}

QString TdriverDetails::GetIconColour() const
{
    QString result = QStringLiteral("green");
    // A blank class would otherwise match any vehicle type left blank in the preferences.
    if (drclass.isEmpty())
        return result;
    for (int g = 0; g < 5; ++g)
        for (int k = 0; k < 4; ++k)
            if (SameClass(drclass, VehicleType(g, k))) {
                // The break leaves only the column loop, so later groups are still tried and the
                // last match wins: a class set as both 1d and 3a takes the colour of group 3.
                result = VehicleMapColour(g).toLower();
                break;
            }
    return result;
}

QString TdriverDetails::GetIcon(bool edge) const
{
    // Decided before the class is looked at, so at the edge every driver gets the same icon while
    // the new icons are on.
    if (edge && UseNewMapIcons)
        return QStringLiteral("pardo");
    QString result = QStringLiteral("standard");
    if (drclass.isEmpty())
        return result;
    static const char *const names[5] = {"square", "semi", "onetonne", "blob", "hiace"};
    // The columns are the outer loop here, unlike in GetIconColour. The first group wins within a
    // column and the last matching column wins overall: a class set as both 1d and 3a gets
    // "square", from 1d.
    for (int k = 0; k < 4; ++k)
        for (int g = 0; g < 5; ++g)
            if (SameClass(drclass, VehicleType(g, k))) {
                result = QLatin1String(names[g]);
                break;
            }
    return result;
}

TColor TdriverDetails::GetVacantColour(TColor defColour) const
{
    if (drclass.isEmpty())
        return defColour;
    // These preferences are counted from 1 to 10, and the first match wins.
    for (int i = 1; i <= 10; ++i)
        if (SameClass(drclass, PrefVehicleColourType[i]))
            return PrefVehicleColour[i];
    return defColour;
}

QString TdriverDetails::GetDriverNoNameDescription() const
{
    return GetDriverNoNameDescription(drJobs + drMulti);
}

// The count n only chooses the words in front; whether a clear time is shown depends on the
// driver's own counts. With n 3 the text starts "3 jobs", and with 0 or less it is the location
// alone.
QString TdriverDetails::GetDriverNoNameDescription(int n) const
{
    QString location;
    if (!drlocation.isEmpty()) {
        const QString updated = TimeStampText(drUpdated);
        // The clear time is shown only for a driver with no open, allocated or multi jobs and a
        // clear time that is set.
        if (drJobs != 0 || AllocatedJobCount(drNumber) != 0 || drMulti != 0 || drClearTime <= 0)
            location = Format("%s at %s", drlocation, updated);
        else
            location = Format("%s at %s (Cleared %s)", drlocation, updated, TimeStampText(drClearTime));
    }
    if (n > 1)
        return Format("%d jobs  %s", n, location);
    if (n == 1)
        return QStringLiteral("1 job  ") + location;
    return location;
}

QString TdriverDetails::GetDriverDescription() const
{
    return GetDriverDescription(drJobs + drMulti);
}

QString TdriverDetails::GetDriverDescription(int jobs) const
{
    return QStringLiteral("  ") + despno.str() + QLatin1Char(' ') + drname.str() + QStringLiteral(" - ")
        + GetDriverNoNameDescription(jobs) + QLatin1Char(' ');
}

QString TdriverDetails::addressPlusText(bool withPostcode) const
{
    QString s = drAddress.trimmed();
    // Drops the unit in front of the first slash: "2/15 High St" becomes "15 High St". Without a
    // slash, "Unit 4, 15 High St" is cut after its first comma to the same result.
    const qsizetype slash = s.indexOf(u'/');
    if (slash >= 0) {
        s = s.mid(slash + 1, 999).trimmed();
    } else if (s.left(5).compare(QLatin1String("UNIT "), Qt::CaseInsensitive) == 0 && s.contains(u',')) {
        s = s.mid(s.indexOf(u',') + 1, 999).trimmed();
    }
    s = PlusForBlanks(s);
    // The second pass changes only the joining blank and the postcode, as the rest already has its
    // plus signs: "15+High+St" with 3000 gives "15+High+St+3000".
    if (withPostcode && !drpcode.str().trimmed().isEmpty())
        s = PlusForBlanks(s + QLatin1Char(' ') + drpcode.str());
    return s;
}

QString TdriverDetails::GetDriverAddressNoPostcode() const
{
    return EncodeForQuery(addressPlusText(false));
}

QString TdriverDetails::GetDriverAddress() const
{
    return EncodeForQuery(addressPlusText(true));
}

TColor TdriverDetails::GetDriverOverRideColour() const
{
    return ColourNameToColour(droverridecolour);
}

TColor TdriverDetails::getDriverOverRideFontColour() const
{
    return ColourNameToFontColour(droverridecolour);
}
