// Pricing, extra job times, return times, rate overrides and the text of a
// job text message: the parts of TQivJob that talk to the server about a
// job's money and times.
#include "model/TQivJob.h"
#include "model/Placeholders.h"

#include <algorithm>

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"
#include "model/Cents.h"
#include "model/ReplyNodes.h"

namespace {

// Unit counts of a priced line ("units", "dunits": decimal numbers kept to
// four decimals). Call after the line's basis is read: a line of basis F or
// E priced with no units gets one.
void ReadUnits(TService &line, const pugi::xml_node &se)
{
    line.qty = Money::FromDouble(GetAttrFloat(se, "units"));
    line.dqty = Money::FromDouble(GetAttrFloat(se, "dunits"));
    // The default applies to qty only, so dqty keeps what was sent. An "E" line with units of 0
    // ends with qty 1, while a "T" line with units of 0 stays at 0.
    const char b = line.basis;
    if ((b == 'F' || b == 'f' || b == 'E' || b == 'e') && line.qty.IsZero())
        line.qty = Money(1);
}

// Starts a request through the shared link and adds one element under its root. Callers test FQivP
// for null first, and the returned node belongs to the link's document, so it must be filled
// before the message is sent.
pugi::xml_node NewRequest(const char *element)
{
    FQivP->InitXML(QStringLiteral("qiv"));
    return FQivP->xml.document_element().append_child(element);
}

// A request element about this job on the despatch module: command, job
// number and the job day as its day number.
pugi::xml_node NewJobRequest(const char *element, const char *command, int book, double bday)
{
    pugi::xml_node el = NewRequest(element);
    SetAttr(el, "command", TextToAttr(QString::fromLatin1(command)));
    SetAttr(el, "book", IntToAttr(book));
    SetAttr(el, "bday", DateToDayNumberAttr(bday));
    return el;
}

bool SameKind(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The rate override of a service line among a stop's additional entries.
template <class List>
auto FindRateOverride(List &list, const QString &kind, int line)
{
    // The first match wins if there are duplicates.
    return std::find_if(list.begin(), list.end(),
                        [&](const auto &info) { return SameKind(info->key, kind) && info->seq == line; });
}

pugi::xml_node ReplyRoot()
{
    return FQivP->xml.document_element();
}

// The first section of the reply when it is named `name`; a section the
// server marks with command "ERROR" counts as missing.
pugi::xml_node FirstSectionIf(const char *name)
{
    pugi::xml_node first = ReplyRoot().first_child();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    if (!NameIs(first, name)
        || GetAttrText(first, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
        return pugi::xml_node();
    return first;
}

// Address lines 2, 3 and 4 joined: line 2 trimmed, then each further line
// that is not blank after a carriage return.
QString AddressLines234(const QString &address)
{
    QString out = GetTextLine(address, 2).trimmed();
    for (int n = 3; n <= 4; ++n) {
        const QString line = GetTextLine(address, n).trimmed();
        if (line.isEmpty())
            continue;
        if (!out.isEmpty())
            out += QLatin1Char('\r');
        out += line;
    }
    return out;
}

} // namespace

// Sends the whole job for a quote and writes the answer into its service lines, matched by stop
// number and line number. It does not go through SendPricePay: the element is a "booking", sent to
// the module of that name, and new lines may be added.
bool TQivJob::PriceJob()
{
    Trace(__FILE__, __LINE__, QStringLiteral("TQivJob.PriceJob"), 1);
    if (!FQivP)
        return false;
    pugi::xml_node el = NewRequest("booking");
    const bool withDPay = timeC > 0 || PrefAlwaysQuoteWithDPay;
    SetAttr(el, "command", TextToAttr(withDPay ? QStringLiteral("QUOTEWITHDPAY") : QStringLiteral("QUOTE")));
    SetAttr(el, "book", IntToAttr(book));
    SetAttr(el, "quotebook", IntToAttr(book));
    SetAttr(el, "bday", DateToAttr(bday));
    SetAttr(el, "smartrating", TextToAttr(QStringLiteral("true")));
    // CreateXMLJob relies on the element's command, number and day being set, so it comes last.
    CreateXMLJob(el, true);
    if (!FQivP->MessageQiv(QStringLiteral("booking"), 1, 1, 60))
        return false;

    const pugi::xml_node booking = FirstChildNamed(ReplyRoot(), "booking");
    for (pugi::xml_node sa = booking.first_child(); sa; sa = sa.next_sibling()) {
        if (!NameIs(sa, "stopaddress"))
            continue;
        const int stopno = GetAttrInt(sa, "stopno");
        TStop *stop = GetStopNo(stopno);
        if (!stop)
            break;
        for (pugi::xml_node se = sa.first_child(); se; se = se.next_sibling()) {
            if (!NameIs(se, "service"))
                continue;
            const int servno = GetAttrInt(se, "servno");
            // A line number outside the driver slots (negative, or past the
            // last line a job can carry) names no line: growing the stop up
            // to it could exhaust memory on a wild number.
            if (servno < 0 || servno >= DriverSlots)
                continue;
            TService *line = stop->GetServNumber(servno, true);
            line->rateno = GetAttrInt(se, "number");
            line->Code = GetAttrText(se, "code");
            line->desc = GetAttrText(se, "name");
            if (!(IsFixedPrice() && servno == 0)) {
                if (!line->f10) {
                    line->charge = GetAttrCents(se, "fee");
                    line->scharge = GetAttrCents(se, "schfee");
                }
                line->dpay = GetAttrCents(se, "pay");
                line->gst = GetAttrCents(se, "gst");
                line->levy = GetAttrCents(se, "levy");
                line->levygst = GetAttrCents(se, "levygst");
            }
            line->basis = GetAttrChar(se, "basis");
            if (line->basis == 'E' || line->basis == 'e')
                line->gst = GetAttrCents(se, "gst");
            ReadUnits(*line, se);
        }
    }
    return true;
}

// Common path of PricePay, PriceOmbrelJob and LoadExtraPayInfo: build the request, send it to the
// despatch module and copy the reply into the lines. withJob adds the full job, and notimes leaves
// the lines' times and breaks untouched.
bool TQivJob::SendPricePay(const char *command, bool withJob, bool notimes)
{
    if (!FQivP)
        return false;
    pugi::xml_node el = NewJobRequest("pricepay", command, book, bday);
    if (withJob)
        CreateXMLJob(el, true);
    if (!FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60))
        return false;
    return LoadPricePayDetails(el, notimes);
}

bool TQivJob::PricePay()
{
    Trace(__FILE__, __LINE__, QStringLiteral("TQivJob.PricePay"), 1);
    return SendPricePay("price", true, true);
}

// Differs from PricePay only in the command sent.
bool TQivJob::PriceOmbrelJob()
{
    Trace(__FILE__, __LINE__, QStringLiteral("TQivJob.PriceOmbrelJob"), 1);
    return SendPricePay("priceombrel", true, true);
}

// Identifies the job by number and day alone, and is the one caller of SendPricePay that also
// takes the lines' times, breaks and return times.
bool TQivJob::LoadExtraPayInfo()
{
    Trace(__FILE__, __LINE__, QStringLiteral("TQivJob.LoadExtraPayInfo"), 1);
    return SendPricePay("load", false, false);
}

// Updates lines the job already has and never adds one, unlike PriceJob. The result is true even
// when there is no link or no "pricepay" section, since a null node has no children to walk.
bool TQivJob::LoadPricePayDetails(pugi::xml_node xml, bool notimes)
{
    Q_UNUSED(xml);  // the reply held by the request link is read
    if (!FQivP)
        return true;
    const pugi::xml_node pricepay = FirstChildNamed(ReplyRoot(), "pricepay");
    for (pugi::xml_node sa = pricepay.first_child(); sa; sa = sa.next_sibling()) {
        if (!NameIs(sa, "stopaddress"))
            continue;
        TStop *stop = GetStopNo(GetAttrInt(sa, "stopno"));
        if (!stop)
            continue;
        for (pugi::xml_node se = sa.first_child(); se; se = se.next_sibling()) {
            if (!NameIs(se, "service"))
                continue;
            TService *line = stop->GetServNumber(GetAttrInt(se, "servno"), false);
            if (!line)
                break;
            if (line->f10)
                continue;  // a hand-typed price is kept whole
            line->rateno = GetAttrInt(se, "number");
            if (GetAttrText(se, "code").compare(line->Code.str(), Qt::CaseInsensitive) != 0)
                continue;
            line->Code = GetAttrText(se, "code");
            line->desc = GetAttrText(se, "name");
            const Money dpay = GetAttrCents(se, "dpay");
            // A dpay above zero wins, otherwise pay is used. With whole cents, dpay 0 and pay 1250
            // give 12.50.
            line->dpay = dpay > Money() ? dpay : GetAttrCents(se, "pay");
            line->scharge = GetAttrCents(se, "schfee");
            line->charge = GetAttrCents(se, "fee");
            line->basis = GetAttrChar(se, "basis");
            line->gst = GetAttrCents(se, "gst");
            // Must follow the basis assignment, as ReadUnits picks its default from line->basis.
            ReadUnits(*line, se);
            if (!notimes) {
                line->cstart = GetAttrHHMMTime(se, "cstart");
                line->cfinish = GetAttrHHMMTime(se, "cfinish");
                line->dstart = GetAttrHHMMTime(se, "dstart");
                line->dfinish = GetAttrHHMMTime(se, "dfinish");
                line->dbreak = GetAttrInt(se, "dbreak");
                line->cbreak = GetAttrInt(se, "cbreak");
                line->dreturn = GetAttrInt(se, "dreturn");
                line->creturn = GetAttrInt(se, "creturn");
                line->preturn = GetAttrInt(se, "preturn");
                line->drno = HasAttr(se, "drno") ? GetAttrInt(se, "drno") : 0;
            }
        }
    }
    return true;
}

// Loads or saves the four job times in one request of four "stoptime" elements. After either, the
// times found in the reply overwrite the job's own fields; a time the reply leaves out keeps its
// value.
bool TQivJob::ExtraJobTimes(bool save, QString *why)
{
    // Both a pickup and a delivery are needed, since the times hang on the first and last stop.
    // When the link is missing too, that reason is the one reported.
    if (Stops.size() < 2 || !FQivP) {
        if (why)
            *why = FQivP ? QStringLiteral("the job has no delivery") : NoReplyReason();
        return false;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = FQivP->xml.document_element();
    // With three stops last is 2, so the start times go to stop 0 and the finish times to stop 2.
    const int last = int(Stops.size()) - 1;
    struct Kind {
        const char *name;
        int stop;
        double TQivJob::*time;
        bool driverKind;
    };
    // The pointers to members let the same rows fill the request and take the reply, so a new time
    // needs just a field and a row.
    const Kind kinds[] = {
        {"startjob", 0, &TQivJob::startJob, false},
        {"finishjob", last, &TQivJob::finishJob, false},
        {"startjobdriver", 0, &TQivJob::startJobDriver, true},
        {"finishjobdriver", last, &TQivJob::finishJobDriver, true},
    };
    for (const Kind &k : kinds) {
        pugi::xml_node el = root.append_child("stoptime");
        const QString kindText = QString::fromLatin1(k.name);
        const QString stopid = IntToAttr(Stops[size_t(k.stop)]->stopid);
        if (!save) {
            SetAttr(el, "command", TextToAttr(QStringLiteral("load")));
            SetAttr(el, "stopid", stopid);
            SetAttr(el, "type", TextToAttr(kindText));
            continue;
        }
        SetAttr(el, "command", TextToAttr(QStringLiteral("stoptime")));
        if (k.driverKind) {
            SetAttr(el, "stopid", stopid);
            SetAttr(el, "kind", TextToAttr(kindText));
        } else {
            SetAttr(el, "kind", TextToAttr(kindText));
            SetAttr(el, "stopid", stopid);
        }
        SetAttr(el, "stopno", IntToAttr(k.stop));
        SetAttr(el, "book", IntToAttr(book));
        SetAttr(el, "bday", DateToDayNumberAttr(bday));
        SetAttr(el, "driver", IntToAttr(driver));
        SetAttr(el, "optr", TextToAttr(OperatorName));
        SetAttr(el, "time", DateTimeToAttr(this->*k.time, false));
    }
    if (save) {
        // A save counts once the reply came, unless the server refused a time.
        const TReplyJudgement j =
            SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        if (!j) {
            if (why)
                *why = j.reason;
            // A refused save returns before the reply's times are read, so the values in the job
            // stay as they were.
            return false;
        }
    } else if (!FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60)) {
        return false;
    }
    for (pugi::xml_node c = ReplyRoot().first_child(); c; c = c.next_sibling()) {
        if (!NameIs(c, "stoptime"))
            continue;
        const QString type = GetAttrText(c, "type");
        for (const Kind &k : kinds)
            if (SameKind(type, QLatin1String(k.name)))
                this->*k.time = GetAttrDateTime(c, "time");
    }
    return true;
}

bool TQivJob::LoadExtraJobTimes()
{
    Trace(__FILE__, __LINE__, QStringLiteral("TQivJob.LoadExtraJobTimes"), 1);
    return ExtraJobTimes(false);
}

bool TQivJob::SaveExtraJobTimes(QString *why)
{
    Trace(__FILE__, __LINE__, QStringLiteral("TQivJob.SaveExtraJobTimes"), 1);
    return ExtraJobTimes(true, why);
}

// Fills preturn and creturn of the second stop's lines from the server. Only Stops[1] is used,
// whatever number of drops the job has.
bool TQivJob::LoadReturnTimes()
{
    Trace(__FILE__, __LINE__, QStringLiteral("TQivJob.LoadReturnTimes"), 1);
    if (!FQivP)
        return false;
    NewJobRequest("returntime", "load", book, bday);
    if (!FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60))
        return false;
    const pugi::xml_node first = FirstSectionIf("returntime");
    // By now the reply has arrived, so a missing section or delivery counts as nothing to load,
    // not as failure.
    if (!first || Stops.size() < 2)
        return true;
    TStop *drop = Stops[1].get();
    for (pugi::xml_node c = first.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // line is an index into the drop's services; negative or unknown numbers give null and are
        // skipped without adding lines.
        TService *line = drop->GetServNumber(GetAttrInt(c, "line"), false);
        if (!line)
            continue;
        // Presence decides, not value: pickup "0" with pickupcalc "35" gives 0. The second figure
        // is taken only when pickup is absent, and with neither the old value stays. The drop pair
        // works alike.
        if (HasAttr(c, "pickup"))
            line->preturn = GetAttrInt(c, "pickup");
        else if (HasAttr(c, "pickupcalc"))
            line->preturn = GetAttrInt(c, "pickupcalc");
        if (HasAttr(c, "drop"))
            line->creturn = GetAttrInt(c, "drop");
        else if (HasAttr(c, "dropcalc"))
            line->creturn = GetAttrInt(c, "dropcalc");
    }
    return true;
}

bool TQivJob::SaveReturnTimes(QString *why)
{
    Trace(__FILE__, __LINE__, QStringLiteral("TQivJob.SaveReturnTimes"), 1);
    if (Stops.size() < 2 || !FQivP) {
        if (why)
            *why = FQivP ? QStringLiteral("the job has no delivery") : NoReplyReason();
        return false;
    }
    pugi::xml_node el = NewJobRequest("returntime", "save", book, bday);
    const TStop &drop = *Stops[1];
    for (size_t i = 0; i < drop.SServices.size(); ++i) {
        const TService &s = *drop.SServices[i];
        if (s.basis != 'T')
            continue;
        pugi::xml_node serv = el.append_child("serv");
        SetAttr(serv, "line", IntToAttr(int(i)));
        SetAttr(serv, "pickup", IntToAttr(s.preturn));
        SetAttr(serv, "drop", IntToAttr(s.creturn));
    }
    // Kept when the reply's first section is the "returntime" answer and the
    // server refused nothing.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j) {
        if (why)
            *why = j.reason;
        return false;
    }
    if (!FirstSectionIf("returntime")) {
        if (why)
            *why = QStringLiteral("the server's reply has no \"returntime\" section");
        return false;
    }
    return true;
}

// Looks among the second stop's additional entries and falls back to def when there is no such
// stop, no entry or no readable number. The stored text is cents, so "1250" yields 12.50.
Money TQivJob::GetRateOverrideRate(const QString &kind, int line, Money def) const
{
    if (Stops.size() < 2)
        return def;
    const auto &list = Stops[1]->sStopAddInfo;
    const auto it = FindRateOverride(list, kind, line);
    Money cents;
    if (it == list.end() || !Money::TryParse((*it)->value.trimmed(), &cents))
        return def;
    return CentsToMoney(cents);
}

// Drops the first matching entry from the job in memory and sends nothing to the server. False
// means there was nothing to remove.
bool TQivJob::ClearRateOverrideRate(const QString &kind, int line)
{
    if (Stops.size() < 2)
        return false;
    auto &list = Stops[1]->sStopAddInfo;
    const auto it = FindRateOverride(list, kind, line);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Fills one placeholder table from the job, applies it to the main template, then may append a
// part for each stop from the third on. A missing pickup or delivery gives empty texts.
QString TQivJob::GetJobSMSText(const QString &templ, const QString &ontoTemplate) const
{
    const TStop *p = GetStopNo(0);
    const TStop *d = GetStopNo(1);
    const QString pAddr = p ? p->SAddress : QString();
    const QString dAddr = d ? d->SAddress : QString();

    QString ready;
    // The ready text stays empty unless timeR is still ahead. 14:05 on 3 July reads "Ready:14:05
    // 3/7" with the 24 hour preference and "Ready:2:05 pm 3/7" without; UsaSettings swaps day and
    // month.
    if (Now() < timeR) {
        QString pattern = Pref24Hour ? QStringLiteral("hh:nn d/m") : QStringLiteral("h:nn am/pm d/m");
        if (UsaSettings)
            pattern = Pref24Hour ? QStringLiteral("hh:nn m/d") : QStringLiteral("h:nn am/pm m/d");
        ready = QStringLiteral("Ready:") + FormatDateTime(pattern, timeR);
    }

    const std::vector<TPlaceholder> table = {
        {QLatin1String("{CUSTOMER}"), cname.str()},
        {QLatin1String("{JOBNO}"), QString::number(book)},
        {QLatin1String("{SERVICE}"), GetPrimaryServiceCode()},
        {QLatin1String("{PUSUBURB}"), p ? p->SSuburb : QString()},
        {QLatin1String("{PUADDRESS1}"), GetTextLine(pAddr, 0)},
        {QLatin1String("{PUADDRESS2}"), GetTextLine(pAddr, 1)},
        {QLatin1String("{PUADDRESS3}"), AddressLines234(pAddr)},
        {QLatin1String("{DELSUBURB}"), d ? d->SSuburb : QString()},
        {QLatin1String("{DELADDRESS1}"), GetTextLine(dAddr, 0)},
        {QLatin1String("{DELADDRESS2}"), GetTextLine(dAddr, 1)},
        {QLatin1String("{DELADDRESS3}"), AddressLines234(dAddr)},
        {QLatin1String("{REFERENCE1}"), ref1.str()},
        {QLatin1String("{REFERENCE2}"), ref2.str()},
        {QLatin1String("{REFERENCE4}"), ref4.str()},
        {QLatin1String("{DATE}"), DateText(bday)},
        {QLatin1String("{READYTIME}"), ready},
        {QLatin1String("{TIMESTAMP}"), TimeStampText(Now(), false)},
        {QLatin1String("{CALLER}"), caller.str()},
        {QLatin1String("{TRACKING}"), url.trimmed()},
    };
    QString result = SubstitutePlaceholders(templ, table);

    // PrefSMSOnto is only tested for being non-empty; the wording comes from ontoTemplate.
    if (Stops.size() > 2 && PrefSMSOntoEnable && !PrefSMSOnto.isEmpty() && !ontoTemplate.isEmpty()) {
        for (size_t i = 2; i < Stops.size(); ++i) {
            const TStop &s = *Stops[i];
            const std::vector<TPlaceholder> onto = {
                {QLatin1String("{DELSUBURB}"), s.SSuburb},
                {QLatin1String("{DELADDRESS1}"), GetTextLine(s.SAddress, 0)},
                {QLatin1String("{DELADDRESS2}"), GetTextLine(s.SAddress, 1)},
                {QLatin1String("{DELADDRESS3}"), GetTextLine(s.SAddress, 2)},
            };
            result += QLatin1Char('\r') + SubstitutePlaceholders(ontoTemplate, onto);
        }
    }
    return result;
}
