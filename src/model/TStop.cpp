/*
 * Builds a stop from its reply element, hands out its service lines by index and copies stops. The
 * constructor reads attributes first and child elements second, so arrival and leaving times
 * recorded among the children replace those from the attributes. Both copying methods share
 * CopyStopFields and then differ: one also takes the stop id and the service lines, the other adds
 * at most one line, fitted to the customer's rates.
 */
#include "model/TStop.h"

#include "core/XmlHelpers.h"
#include "model/ReplyNodes.h"
#include "model/TCustomer.h"

TStop::TStop(const pugi::xml_node &xml, bool pickup, bool withpay)
{
    NArrive = 0;
    NLeave = 0;
    StopDone = GetAttrYMDDateTime(xml, pickup ? "ptime" : "stoptime");
    SPostcode = GetAttrInt(xml, "postcode");
    SCode = GetAttrInt(xml, "subno");
    SSuburb = GetAttrText(xml, "suburb");
    SArrive = GetAttrYMDDateTime(xml, "arrive");
    SLeave = GetAttrYMDDateTime(xml, "leave");
    if (!pickup) {
        // On a delivery, the arrivedrp and leavedrp values replace the plain ones only when above
        // zero.
        const double arrivedrp = GetAttrYMDDateTime(xml, "arrivedrp");
        if (arrivedrp > 0)
            SArrive = arrivedrp;
        const double leavedrp = GetAttrYMDDateTime(xml, "leavedrp");
        if (leavedrp > 0)
            SLeave = leavedrp;
    }
    SPODName = GetAttrText(xml, "signaturename");
    SSigId = GetAttrInt(xml, "signatureid");
    pieces = GetAttrInt(xml, "pieces");
    weight = GetAttrInt(xml, "weight");
    ref1 = GetAttrText(xml, "ref1");
    ref2 = GetAttrText(xml, "ref2");
    ref4 = GetAttrText(xml, "ref4");
    ownno = GetAttrText(xml, "ownno");
    stopid = GetAttrInt(xml, "stopid");
    atl = AttrIsTrue(xml, "reqatl");
    if (!pickup)
        isPickup = AttrIsTrue(xml, "dropispickup");

    for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            // A later text node replaces an earlier one rather than adding to it.
            SAddress = QString::fromUtf8(child.value());
        } else if (NameIs(child, "service")) {
            SServices.push_back(std::make_unique<TService>(child, withpay));
        } else if (NameIs(child, "stoptime")) {
            auto st = std::make_unique<TStopTime>(child);
            if (st->sttype.compare(QLatin1String("arrivestop"), Qt::CaseInsensitive) == 0)
                SArrive = st->timestamp;
            else if (st->sttype.compare(QLatin1String("leavestop"), Qt::CaseInsensitive) == 0)
                SLeave = st->timestamp;
            SStopTimes.push_back(std::move(st));
        } else if (NameIs(child, "stopaddinfo")) {
            sStopAddInfo.push_back(std::make_unique<TStopAddInfo>(child));
        }
    }
}

TService *TStop::GetServNumber(int servno, bool add)
{
    if (servno < 0)
        return nullptr;
    if (qsizetype(SServices.size()) < qsizetype(servno) + 1) {
        if (!add)
            return nullptr;
        while (qsizetype(SServices.size()) < qsizetype(servno) + 1)
            SServices.push_back(std::make_unique<TService>());
    }
    return SServices[size_t(servno)].get();
}

void TStop::CopyStopFields(const TStop &stop)
{
    SAddress = stop.SAddress;
    SSuburb = stop.SSuburb;
    SCode = stop.SCode;
    SPostcode = stop.SPostcode;
    SPODName = stop.SPODName;
    SPODTime = stop.SPODTime;
    SSigId = stop.SSigId;
    SArrive = stop.SArrive;
    SLeave = stop.SLeave;
    StopDone = stop.StopDone;
    pieces = stop.pieces;
    weight = stop.weight;
    ref1 = stop.ref1;
    ref2 = stop.ref2;
    ref4 = stop.ref4;
    ownno = stop.ownno;
    isPickup = stop.isPickup;
}

void TStop::Assign(const TStop &stop)
{
    CopyStopFields(stop);
    NArrive = stop.NArrive;
    NLeave = stop.NLeave;
    stopid = stop.stopid;
    // Lines are appended, so a stop that already has some keeps them ahead of the copies.
    AppendCopies(SServices, stop.SServices);
}

// Takes the stop's details plus a copy of its first service, switched to the added-drop rate if
// the customer's rate names one. The stop fields are copied even when no line follows, which
// happens without services, without the customer's rate or when the added-drop code is unknown.
void TStop::AssignPrimaryServiceOnly(const TStop &stop, const TCustomer *customer)
{
    CopyStopFields(stop);
    if (stop.SServices.empty())
        return;
    auto copy = std::make_unique<TService>();
    copy->Assign(*stop.SServices.front());
    if (copy->basis == 'T')
        copy->qty = Money();
    const TRate *rate = TCustomer::GetRate(customer, copy->Code);
    if (!rate)
        return;
    const QString addrop = rate->addrop.trimmed();
    if (!addrop.isEmpty()) {
        // With addrop "B" on rate "A", the line gets B's code, name and rate number but keeps the
        // amounts copied from A.
        copy->Code = rate->addrop;
        const TRate *added = TCustomer::GetRate(customer, rate->addrop);
        if (!added)
            return;
        copy->desc = added->desc.str();
        copy->rateno = added->rateno;
    }
    SServices.push_back(std::move(copy));
}
