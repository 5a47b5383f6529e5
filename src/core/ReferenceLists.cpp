/*
 * Fills the program-wide lists of vehicles, note codes, assets, boxes, printers and bike rates,
 * and the company picture, and looks up assets and rates in them. Apart from the bike rates, which
 * come from an element the caller passes in, the data is fetched over the shared link FQivP: a
 * loader writes its request into the link's XML document, sends it, and then reads the reply out
 * of that same document or, for the picture, from a received file. The lookups see only what the
 * last load left, so the loaders must run first.
 */
#include "core/ReferenceLists.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"

#include <QFile>

#include <algorithm>

TStringObjectList<TVehicle> VehicleTypeList;
TStringObjectList<TNoteCodes> NoteCodeList;
QList<TAssetPtr> AllAssets;
QList<TAssetPtr> TruckAssets;
QList<TAssetPtr> TrailerAssets;
QList<TAssetPtr> OtherAssets;
QStringList BoxNames;
QStringList PrinterNames;
std::shared_ptr<QImage> CompanyImage;
Money DefaultBikeRate;
QList<std::shared_ptr<TBikeRate>> BikeRates;

namespace {

bool NameIs(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Sends a request of one element to a module; on an answer, section is the
// reply section of the same name (empty when the reply has none). False when
// the request failed.
bool AskSection(const char *element, const char *module, pugi::xml_node &section)
{
    // Emptied before anything can fail: LoadNoteCodes and LoadAssets ignore the result and walk
    // the section regardless, and an empty node simply gives them no children.
    section = pugi::xml_node();
    if (!FQivP)
        return false;
    FQivP->InitXML("qiv");
    FQivP->xml.document_element().append_child(element);
    if (!FQivP->MessageQiv(module, 1, 1, 60))
        return false;
    // The section is a handle into the link's document, not a copy, so it must be read before the
    // link is used for another request.
    section = FQivP->GetFirstNode(element, FQivP->xml.document_element());
    return true;
}

// A missing section counts as not succeeded, so callers need no separate test for it.
bool SectionSucceeded(const pugi::xml_node &section)
{
    return section && GetAttrText(section, "STATUS").compare("SUCCESS", Qt::CaseInsensitive) == 0;
}

} // namespace

void LoadVehicles()
{
    VehicleTypeList.clear();
    pugi::xml_node section;
    // Returns before the "no vehicle" entry is added, so after a failed request the list has no
    // entries at all.
    if (!AskSection("vehicle", "qivpsmallfiles", section))
        return;
    for (pugi::xml_node e = section.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !NameIs(e, "vehicle") || !e.attribute("code"))
            continue;
        auto v = std::make_shared<TVehicle>();
        v->code = GetAttrText(e, "code");
        v->name = GetAttrText(e, "desc");
        VehicleTypeList.add(v->code, v);
    }
    // Added after the loop so that it comes last: three vehicles in the reply give four entries.
    auto none = std::make_shared<TVehicle>();
    none->name = QStringLiteral("   --");
    VehicleTypeList.add(QString(), none);
}

void LoadNoteCodes()
{
    NoteCodeList.clear();
    pugi::xml_node section;
    AskSection("notecodes", "qivpsmallfiles", section);
    for (pugi::xml_node e = section.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !NameIs(e, "note"))
            continue;
        auto n = std::make_shared<TNoteCodes>();
        n->code = GetAttrText(e, "code");
        n->name = GetAttrText(e, "name");
        NoteCodeList.add(n->name, n);
    }
}

void LoadAssets()
{
    AllAssets.clear();
    TruckAssets.clear();
    TrailerAssets.clear();
    OtherAssets.clear();
    pugi::xml_node section;
    AskSection("asset", "qivpsmallfiles", section);
    for (pugi::xml_node e = section.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !NameIs(e, "asset"))
            continue;
        auto a = std::make_shared<TAsset>();
        a->id = GetAttrInt(e, "id");
        a->code = GetAttrText(e, "code");
        a->name = GetAttrText(e, "desc");
        a->acat = GetAttrText(e, "acat");
        a->colour = GetAttrColour(e, "colour", &a->fontcolour);
        a->count = 0;
        // The same record is shared between AllAssets and one category list, so a change made
        // through one is seen through the other.
        AllAssets << a;
        // An asset whose category is neither word, or is blank, goes to OtherAssets, so none is
        // dropped.
        if (a->acat.str().compare("TRUCK", Qt::CaseInsensitive) == 0)
            TruckAssets << a;
        else if (a->acat.str().compare("TRAILER", Qt::CaseInsensitive) == 0)
            TrailerAssets << a;
        else
            OtherAssets << a;
    }
    // Codes compare as text, not as numbers: "T10" sorts before "t2" because '1' is less than '2'.
    // The order of equal codes is not fixed, as std::sort is not stable.
    auto byCode = [](const TAssetPtr &x, const TAssetPtr &y) {
        return x->code.str().compare(y->code.str(), Qt::CaseInsensitive) < 0;
    };
    std::sort(TruckAssets.begin(), TruckAssets.end(), byCode);
    std::sort(TrailerAssets.begin(), TrailerAssets.end(), byCode);
    std::sort(OtherAssets.begin(), OtherAssets.end(), byCode);
}

void LoadPrinterLists()
{
    BoxNames.clear();
    PrinterNames.clear();
    if (!FQivP)
        return;
    FQivP->InitXML("qiv");
    pugi::xml_node root = FQivP->xml.document_element();
    // Both lists are asked for in one request, but each reply section is judged by its own STATUS,
    // so a refused box list does not keep the printers from loading.
    root.append_child("printerlist");
    root.append_child("box").append_attribute("command") = "list";
    if (!FQivP->MessageQiv("despatch", 1, 1, 60))
        return;
    const pugi::xml_node reply = FQivP->xml.document_element();
    const pugi::xml_node boxes = FQivP->GetFirstNode("box", reply);
    if (SectionSucceeded(boxes))
        for (pugi::xml_node e = boxes.first_child(); e; e = e.next_sibling())
            if (e.type() == pugi::node_element)
                BoxNames << GetAttrText(e, "name");
    const pugi::xml_node printers = FQivP->GetFirstNode("printerlist", reply);
    if (SectionSucceeded(printers))
        for (pugi::xml_node e = printers.first_child(); e; e = e.next_sibling())
            if (e.type() == pugi::node_element)
                PrinterNames << GetAttrText(e, "printer");
}

void LoadCompanyImage()
{
    // No image named: none. A named one replaces the image held only once
    // it came whole and reads as a picture: a refused, lost or unreadable
    // one leaves the image held before.
    if (CompanyImageName.isEmpty()) {
        CompanyImage.reset();
        return;
    }
    // Tested before InitXML, since the request is built in the link's one shared document.
    if (!FQivP || FQivP->busy)
        return;
    FQivP->InitXML("qiv");
    FQivP->xml.document_element().append_child("loadimage").append_attribute("filename") =
        CompanyImageName.toUtf8().constData();
    // A temporary file of this request's own; a download that does not end
    // whole leaves none.
    QString received;
    if (!FQivP->MessageQivFile("qivpbinaryfiles", 4, 600, received, QStringLiteral("the company image"))
        || received.trimmed().isEmpty())
        return;
    const QString moved = received + ".jpg";
    // QFile::rename does not overwrite, so a file left under the target name would make it fail.
    QFile::remove(moved);
    if (!QFile::rename(received, moved)) {
        QFile::remove(received);
        return;
    }
    // Read into a new image, so CompanyImage is replaced only after a successful load.
    auto image = std::make_shared<QImage>();
    if (image->load(moved) && !image->isNull())
        CompanyImage = image;
    // Reached whether or not the picture could be read; by now its pixels are in memory and the
    // file is no longer needed.
    QFile::remove(moved);
}

// The result shares ownership, so it stays valid even after LoadAssets clears the lists.
TAssetPtr FindAssetById(int id)
{
    for (const TAssetPtr &a : AllAssets)
        if (a->id == id)
            return a;
    return nullptr;
}

void LoadBikeRates(const pugi::xml_node &element)
{
    BikeRates.clear();
    // With no element the service rates are gone but DefaultBikeRate keeps its earlier value,
    // which GetBikeRate then returns for any service.
    if (!element)
        return;
    // Amounts arrive as whole cents: default="1250" means 12.50.
    DefaultBikeRate = Money::FromCents(GetAttrInt(element, "default"));
    for (pugi::xml_node e = element.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !NameIs(e, "service"))
            continue;
        auto r = std::make_shared<TBikeRate>();
        r->serv = GetAttrText(e, "code");
        r->value = Money::FromCents(GetAttrInt(e, "value"));
        BikeRates << r;
    }
}

Money GetBikeRate(const QString &serviceCode)
{
    // If a service is listed twice, the first entry in reply order wins.
    for (const auto &r : BikeRates)
        if (r->serv.str().compare(serviceCode, Qt::CaseInsensitive) == 0)
            return r->value;
    return DefaultBikeRate;
}
