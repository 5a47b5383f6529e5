/*
 * Reads a service line from its element, copies the pricing part of one line to another and tells
 * time-based bases apart.
 */
#include "model/TService.h"

#include "core/XmlHelpers.h"
#include "model/Cents.h"

TService::TService(const pugi::xml_node &xml, bool withpay)
{
    Q_UNUSED(withpay);
    rateno = GetAttrInt(xml, "servno");
    Code = GetAttrText(xml, "code");
    desc = GetAttrText(xml, "name");
    const QString b = GetAttrText(xml, "basis");
    // A missing basis becomes a space, otherwise the low byte of the first character is kept.
    basis = b.isEmpty() ? ' ' : char(b.at(0).unicode() & 0xFF);
    scharge = GetAttrCents(xml, "schfee");
    charge = GetAttrCents(xml, "fee");
    gst = GetAttrCents(xml, "gst");
    // Presence decides: a pay of 0 is still used before dpay.
    dpay = HasAttr(xml, "pay") ? GetAttrCents(xml, "pay") : GetAttrCents(xml, "dpay");
    qty = GetAttrCurr(xml, "units");
    levy = GetAttrCents(xml, "levy");
    levygst = GetAttrCents(xml, "levygst");
    f10 = false;
}

void TService::Assign(const TService &s)
{
    rateno = s.rateno;
    Code = s.Code;
    desc = s.desc;
    scharge = s.scharge;
    charge = s.charge;
    gst = s.gst;
    dpay = s.dpay;
    qty = s.qty;
    basis = s.basis;
    levy = s.levy;
    levygst = s.levygst;
    f10 = s.f10;
    perc = s.perc;
}

bool TService::IsTimeBased() const
{
    return basis == 'H' || basis == 'M' || basis == 'T';
}
