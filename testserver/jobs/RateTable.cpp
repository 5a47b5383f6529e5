/*
 * Prices service lines from a table held in function-local statics, which every caller in the
 * process shares. Load fills that table and the tax percentage, and has to run before Find can
 * return a rate. PriceWrittenLine takes a line as a console wrote it, looks up its code, settles
 * the units and hands over to WriteLine, which gets the amounts from Price and puts them on the
 * reply element.
 */
#include "RateTable.h"

#include "ServerContext.h"
#include "Xml.h"


#include <cmath>

namespace {

QList<Rate> &Rates()
{
    static QList<Rate> rates;
    return rates;
}

int &Gst()
{
    static int gst = 10;
    return gst;
}

qint64 PercentOf(qint64 cents, int percent)
{
    // Halves round away from zero: 10 percent of 1005 cents is 100.5 and becomes 101.
    return qint64(std::llround(double(cents) * percent / 100.0));
}

QString UnitsText(double v)
{
    return QString::number(v, 'g', 15);
}

double UnitsAttr(const pugi::xml_node &n, const char *name)
{
    // A decimal comma is accepted, so "1,5" reads as 1.5; text that is no number gives 0.
    return xml::Attr(n, name).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

} // namespace

bool RateTable::IsTimed(const Rate &rate)
{
    const QString b = rate.basis.trimmed().toUpper();
    return b == QLatin1String("H") || b == QLatin1String("M") || b == QLatin1String("T");
}

void RateTable::Load(ServerContext &server)
{
    // Emptied before the file is read, so a failed read leaves no rates while the tax percentage
    // keeps its earlier value. Pointers handed out by Find do not survive a reload.
    Rates().clear();
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("rates.xml")), doc))
        return;
    const pugi::xml_node root = doc.document_element();
    Gst() = xml::AttrInt(root, "gst", 10);
    int number = 0;
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || !xml::Is(r, "rate"))
            continue;
        Rate rate;
        // The count goes up for every rate element, numbered or not, so a third rate without a
        // number gets 3.
        rate.number = xml::AttrInt(r, "number", ++number);
        rate.code = xml::Attr(r, "code");
        rate.name = xml::Attr(r, "name");
        rate.basis = xml::Attr(r, "basis");
        rate.base = xml::AttrInt(r, "base");
        rate.perUnit = xml::AttrInt(r, "perunit");
        rate.payPercent = xml::AttrInt(r, "pay");
        rate.levy = xml::AttrInt(r, "levy");
        rate.addon = xml::Attr(r, "addon");
        rate.minutes = xml::AttrInt(r, "minutes");
        Rates().append(rate);
    }
}

const Rate *RateTable::Find(const QString &code)
{
    // The first match wins when two rates share a code.
    for (const Rate &r : Rates())
        if (r.code.compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

int RateTable::GstPercent()
{
    return Gst();
}

PricedLine RateTable::Price(const Rate &rate, double units)
{
    // None of a thing costs nothing, whatever the rate's basis.
    if (units == 0)
        return PricedLine();
    PricedLine p;
    // Timed bases carry minutes and are priced per hour.
    const double perUnits = IsTimed(rate) ? units / 60.0 : units;
    // With a base of 500 and 6000 per unit, 90 minutes of a timed rate are 1.5 units and cost
    // 9500.
    p.fee = rate.base + qint64(std::llround(double(rate.perUnit) * perUnits));
    p.gst = PercentOf(p.fee, Gst());
    // Whole-number division drops the fraction, unlike the rounded tax: 50 percent of 1005 is 502.
    p.pay = p.fee * rate.payPercent / 100;
    p.levy = rate.levy;
    p.levygst = PercentOf(p.levy, Gst());
    return p;
}

void RateTable::WriteLine(pugi::xml_node line, const Rate *rate, const QString &code, double units, double dunits,
                          bool withPay, qint64 enteredFee)
{
    xml::SetAttr(line, "code", code);
    if (!rate) {
        // An unknown rate is returned unpriced.
        xml::SetAttr(line, "number", 0);
        for (const char *name : {"fee", "schfee", "gst", "levy", "levygst"})
            xml::SetAttr(line, name, 0);
        if (withPay)
            xml::SetAttr(line, "pay", 0);
        xml::SetAttr(line, "units", UnitsText(units));
        xml::SetAttr(line, "dunits", UnitsText(dunits));
        return;
    }
    PricedLine p = Price(*rate, units);
    // A timed line's pay is the rate's share of the same rule on the driver's minutes.
    if (IsTimed(*rate))
        p.pay = Price(*rate, dunits).fee * rate->payPercent / 100;
    // Tax and pay follow the entered fee, but the levy and its tax stay as the table gave them.
    if (enteredFee >= 0) {
        p.fee = enteredFee;
        p.gst = PercentOf(p.fee, Gst());
        p.pay = p.fee * rate->payPercent / 100;
    }
    xml::SetAttr(line, "number", rate->number);
    xml::SetAttr(line, "name", rate->name);
    xml::SetAttr(line, "basis", rate->basis);
    xml::SetAttr(line, "fee", p.fee);
    xml::SetAttr(line, "schfee", p.fee);
    xml::SetAttr(line, "gst", p.gst);
    if (withPay)
        xml::SetAttr(line, "pay", p.pay);
    xml::SetAttr(line, "levy", p.levy);
    xml::SetAttr(line, "levygst", p.levygst);
    xml::SetAttr(line, "units", UnitsText(units));
    xml::SetAttr(line, "dunits", UnitsText(dunits));
}

pugi::xml_node RateTable::PriceWrittenLine(const pugi::xml_node &written, pugi::xml_node stop, bool withPay,
                                           const Rate **rate)
{
    const QString code = xml::Attr(written, "code");
    const Rate *found = Find(code);
    pugi::xml_node line = stop.append_child("service");
    xml::SetAttr(line, "servno", xml::AttrInt(written, "servno"));
    const bool entered = found && found->basis.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0;
    const bool flat = entered || (found && found->basis.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0);
    // A flat or entered line written with no units (a new booking's line) is
    // one of that thing: the console shows it as one unit.
    double units = UnitsAttr(written, "units");
    if (flat && units == 0)
        units = 1;
    // The -1 tells WriteLine that no fee was entered, so a negative fee sent for an entered-amount
    // rate is raised to 0 to keep it from being taken for that.
    WriteLine(line, found, code, units, UnitsAttr(written, "dunits"), withPay,
              entered ? qMax<qint64>(0, xml::AttrInt(written, "fee")) : -1);
    if (rate)
        *rate = found;
    return line;
}
