// Driver loading at log-in (driver file pages, vehicle classes, available
// drivers, pay top-ups, equipment) and the driver equipment file.
#include "model/TDriverListHandler.h"
#include "model/ReplyNodes.h"

#include "core/KeptElements.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"

#include <memory>

namespace {

const char *const AvailableDriversFile = "despatchAvailableDrivers.xml";
const char *const EquipmentFile = "despatchDriverEquipment.xml";

bool SendOne(const char *element, const char *command, const char *module)
{
    if (!FQivP)
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child(element);
    SetAttr(e, "command", command);
    return FQivP->MessageQiv(QString::fromLatin1(module), 1, 1, 60);
}

// One page of the driver file; false when it got no reply. *more is true
// when the page held records and the file may go on.
bool ReadDriverPage(TDriverListHandler &h, bool *more)
{
    *more = false;
    if (!FQivP)
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("driver");
    SetAttr(e, "command", "read");
    SetAttr(e, "resultcount", "100");
    SetAttr(e, "seek", "next");
    SetAttr(e, "key", "dr_number");
    if (!FQivP->MessageQiv(QStringLiteral("qivpisam"), 1, 1, 60))
        return false;
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("driver"), FQivP->xml.document_element());
    if (!section || GetAttrText(section, "status").compare(QLatin1String("Success"), Qt::CaseInsensitive) != 0)
        return true;
    int records = 0;
    for (pugi::xml_node r = section.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || QLatin1String(r.name()) != QLatin1String("record"))
            continue;
        ++records;
        auto d = std::make_unique<TdriverDetails>(r);
        h.AddDriver(std::move(d));
    }
    // A "Success" page without records ends the file as well.
    *more = records > 0;
    return true;
}

// From the reply's "qiv" root: its first child, or that child's first child
// when it is the named section; then it and its following siblings named "d".
template <class F>
void ForEachReplyD(const char *section, F f)
{
    pugi::xml_node qiv = FQivP->xml.first_child();
    while (qiv && !NameIs(qiv, "qiv"))
        qiv = qiv.next_sibling();
    if (!qiv)
        return;
    pugi::xml_node e = qiv.first_child();
    if (NameIs(e, section))
        e = e.first_child();
    for (; e; e = e.next_sibling())
        if (NameIs(e, "d"))
            f(e);
}

bool LoadVehicleClasses(TDriverListHandler &h)
{
    if (!SendOne("loadvehicles", "loadvehicles", "despatch"))
        return false;
    ForEachReplyD("loadvehicles", [&](const pugi::xml_node &d) {
        if (TdriverDetails *r = h.GetDriverDetails(GetAttrInt(d, "drno")))
            r->drclass = GetAttrText(d, "veh");
    });
    return true;
}

void LoadAvailableDrivers(TDriverListHandler &h)
{
    if (!FQivP)
        return;
    pugi::xml_document holder;
    pugi::xml_node copies = holder.append_child("reply");
    if (!FQivP->LoadFile(QString::fromLatin1(AvailableDriversFile), copies, QString()))
        return;
    const pugi::xml_node section = copies.child("xmlload");
    pugi::xml_node qiv = section.first_child();
    while (qiv && !NameIs(qiv, "qiv"))
        qiv = qiv.next_sibling();
    if (!qiv)
        return;
    for (const auto &d : h.driverList)
        d->drAvailable = false;
    for (pugi::xml_node c = qiv.first_child(); c; c = c.next_sibling())
        if (NameIs(c, "driver"))
            SetDriverAvailable(GetAttrInt(c, "no"));
}

Money Hundredth(Money m)
{
    return m / 100;
}

bool LoadTopUps(TDriverListHandler &h)
{
    if (!SendOne("drivertopup", "load", "despatch"))
        return false;
    ForEachReplyD("drivertopup", [&](const pugi::xml_node &e) {
        TdriverDetails *d = h.GetDriverDetails(GetAttrInt(e, "drno"));
        if (!d)
            return;
        d->drMinPay = Hundredth(GetAttrCurr(e, "min"));
        d->drPPay = d->drMinPay;
        d->drDailyRate = Hundredth(GetAttrCurr(e, "dr"));
        d->drHourlyRate = Hundredth(GetAttrCurr(e, "hr"));
        d->drWeeklyCustCharge = Hundredth(GetAttrCurr(e, "charge"));
        d->drPCharge = d->drWeeklyCustCharge;
        d->drPHours = GetAttrCurr(e, "tothours") / 60;
        d->drDaysWorked = GetAttrInt(e, "daysworked");
        d->drpayLastWeek = Money::FromDouble(GetAttrFloat(e, "payLastWeek") / 100);
        d->drpayYesterday = Money::FromDouble(GetAttrFloat(e, "payYesterday") / 100);
        d->drMaxCarryWeight = GetAttrInt(e, "maxweight");
    });
    return true;
}

} // namespace

void SetDriverAvailable(int drno)
{
    if (!DriverListHandler)
        return;
    for (const auto &d : DriverListHandler->driverList)
        if (d->drNumber == drno) {
            d->drAvailable = true;
            return;
        }
}

bool LoadDrivers()
{
    Trace(__FILE__, __LINE__, QStringLiteral("LoadDrivers"), 1);
    TDriverListHandler &h = *NewDriverListHandler();

    bool more = true;
    while (more)
        if (!ReadDriverPage(h, &more))
            return false;

    if (!LoadVehicleClasses(h))
        return true;
    LoadAvailableDrivers(h);
    if (!LoadVehicleClasses(h))
        return true;
    if (!LoadTopUps(h))
        return true;
    h.LoadEquipment();
    return true;
}

namespace {

// What the console reads of a driver's element of the equipment file (told
// by the driver's number): its equipment items (told by their names) and
// its pallet spaces.
const TKeptElements::TReading &EquipmentDriverReading()
{
    using TReading = TKeptElements::TReading;
    static const TReading item = [] {
        TReading r = TKeptElements::TypedAttributes(
            {{"equipmentName", TKeptElements::TValue::Text}, {"equipped", TKeptElements::TValue::Flag}});
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "equipmentName"); };
        r.name = "equipment";
        return r;
    }();
    static const TReading pallets = [] {
        TReading r = TKeptElements::TypedAttributes({{"palletSpaces", TKeptElements::TValue::Number}});
        r.key = [](const pugi::xml_node &) { return QString(); };
        r.name = "palletspaces";
        return r;
    }();
    static const TReading driver = [] {
        TReading r = TKeptElements::TypedAttributes({{"drno", TKeptElements::TValue::Number}});
        r.key = [](const pugi::xml_node &e) { return QString::number(GetAttrInt(e, "drno")); };
        r.name = "driver";
        r.element = [](const pugi::xml_node &c) -> const TReading * {
            return NameIs(c, "equipment") ? &item : NameIs(c, "palletspaces") ? &pallets : nullptr;
        };
        return r;
    }();
    return driver;
}

} // namespace

bool TDriverListHandler::LoadEquipment(QString *why)
{
    equipmentLoaded = false;
    ForgetUnreadElements(QString::fromLatin1(EquipmentFile));
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!FQivP)
        return fail(NoReplyReason());
    if (FQivP->busy)
        return fail(LinkBusyReason());
    pugi::xml_document holder;
    pugi::xml_node copies = holder.append_child("reply");
    QString failure;
    if (!FQivP->LoadFile(QString::fromLatin1(EquipmentFile), copies, QString(), &failure)) {
        // No reply (the link says why), or the file's section refused
        // (command "ERROR") or missing: the reply says which.
        if (!failure.isEmpty())
            return fail(failure);
        pugi::xml_node refused;
        for (pugi::xml_node c = FQivP->xml.document_element().first_child(); c && !refused; c = c.next_sibling())
            if (NameIs(c, "xmlload"))
                refused = c;
        return fail(JudgeSection(refused, TReplyContract::Status, FQivP->xmlActive && FQivP->xml.document_element())
                        .reason);
    }
    const pugi::xml_node section = copies.child("xmlload");
    if (GetAttrText(section, "STATUS").compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0)
        return fail(JudgeSection(section).reason);
    equipmentLoaded = true;
    const pugi::xml_node root = FirstElement(section);
    // Elements other than drivers, and the drivers this console has no
    // record of, are written back as they are, and so is what a driver's
    // element or an item of it holds beside what is read.
    TKeptElements::TReading reading;
    reading.element = [this](const pugi::xml_node &e) {
        return NameIs(e, "driver") && GetDriverDetails(GetAttrInt(e, "drno")) ? &EquipmentDriverReading() : nullptr;
    };
    KeepUnreadElements(QString::fromLatin1(EquipmentFile), root, reading);
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (!NameIs(e, "driver"))
            continue;
        TdriverDetails *d = GetDriverDetails(GetAttrInt(e, "drno"));
        if (!d)
            continue;
        d->equipmentList.clear();
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
            if (NameIs(c, "palletspaces")) {
                d->palletSpaces = GetAttrInt(c, "palletSpaces");
            } else if (NameIs(c, "equipment")) {
                auto item = std::make_unique<TDriverEquipment>();
                item->equipment = GetAttrText(c, "equipmentName");
                item->equipped = GetAttrBool(c, "equipped");
                d->equipmentList.push_back(std::move(item));
            }
        }
    }
    return true;
}

bool TDriverListHandler::SaveEquipment(QString *why)
{
    // A file that could not be read is never written over: the drivers'
    // lists would be empty and every driver's equipment lost.
    if (!equipmentLoaded || !FQivP) {
        if (why)
            *why = FQivP ? QStringLiteral("the equipment file was not read") : NoReplyReason();
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    for (const auto &d : driverList) {
        pugi::xml_node e = root.append_child("driver");
        SetAttr(e, "drno", d->drno.str());
        for (const auto &item : d->equipmentList) {
            pugi::xml_node q = e.append_child("equipment");
            SetAttr(q, "equipmentName", item->equipment);
            SetAttrBool(q, "equipped", item->equipped);
        }
        SetAttrInt(e.append_child("palletspaces"), "palletSpaces", d->palletSpaces);
    }
    WriteBackUnreadElements(QString::fromLatin1(EquipmentFile), root);
    return FQivP->SaveFile(QString::fromLatin1(EquipmentFile), root, why);
}
