/*
 * Fills the program's global tables and settings from the server before work begins. The loaders
 * here build their request in the one document FQivP->xml and read the reply from that same
 * document, so they must run one after another, each finishing with its reply before the next
 * InitXML. RunStartOfDay fixes the order: companies come before suburbs, because CompanyCount
 * decides how many suburb requests are sent. Only a failed LoadDrivers stops the run.
 */
#include "shell/StartOfDay.h"

#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/DistanceGrid.h"
#include "model/TDriverListHandler.h"
#include "platform/MessageDialog.h"

#include <strings.h>

namespace {

bool IsNamed(const pugi::xml_node &n, const char *name)
{
    // The type test skips text and comments between the elements; names match in either case.
    return n.type() == pugi::node_element && strcasecmp(n.name(), name) == 0;
}

// One "qivpsmallfiles" list: sends `element` and walks the children named
// `child` of the reply section of the same name.
template <class Each>
bool LoadSmallList(const char *element, const char *child, Each each)
{
    FQivP->InitXML(QStringLiteral("qiv"));
    FQivP->xml.document_element().append_child(element);
    if (!FQivP->MessageQiv(QStringLiteral("qivpsmallfiles"), 1, 1, 60))
        return false;
    // A reply without this section gives a null node, so the loop runs zero times and the call
    // still succeeds. False means only that the exchange failed; `each` has then not been called.
    const pugi::xml_node section =
        TFQivP::GetFirstNode(QString::fromLatin1(element), FQivP->xml.document_element());
    for (pugi::xml_node c = section.first_child(); c; c = c.next_sibling())
        if (IsNamed(c, child))
            each(c);
    return true;
}

bool ConfigTrue(const QString &major, const QString &minor)
{
    // Only the word "true", in either case, switches a setting on; "1", "yes" or a missing value
    // that reads as empty all count as false.
    return FQivP->QivGetConfigString(major, minor).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void Step(const TStartOfDayProgress &progress)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (progress.step)
        progress.step();
}

} // namespace

bool LoadCompanies()
{
    for (QString &n : CompanyNames)
        n.clear();
    CompanyCount = 0;
    return LoadSmallList("company", "company", [](const pugi::xml_node &c) {
        const int id = GetAttrInt(c, "id");
        // Ids outside the tables are skipped rather than written past them.
        if (id < 0 || id >= MaxCompanies)
            return;
        CompanyCodes[size_t(id)] = GetAttrText(c, "code");
        CompanyNames[size_t(id)] = GetAttrText(c, "name");
        // One past the highest id, not the number of companies: ids 0 and 3 give 4, so loops up to
        // CompanyCount also visit the gaps at 1 and 2.
        if (id + 1 > CompanyCount)
            CompanyCount = id + 1;
    });
}

bool LoadServiceAreaNames()
{
    for (QString &n : ServiceAreaNames)
        n.clear();
    return LoadSmallList("servarea", "servarea", [](const pugi::xml_node &c) {
        const int id = GetAttrInt(c, "id");
        // The id is used directly as an index, so one outside the table must be dropped before
        // MaxServiceArea or the names are touched.
        if (id < 0 || id >= ServiceAreaSlots)
            return;
        if (id > MaxServiceArea)
            MaxServiceArea = id;
        ServiceAreaNames[size_t(id)] = GetAttrText(c, "name");
    });
}

void LoadSuburbs(const TStartOfDayProgress &progress)
{
    InitSuburbTable();
    // With no companies, whether the list was empty or its request failed, the suburbs of company
    // 0 are still asked for.
    if (CompanyCount == 0) {
        LoadCompanySuburbs(0, progress);
        return;
    }
    for (int c = 0; c < CompanyCount; ++c)
        LoadCompanySuburbs(c, progress);
}

void LoadCompanySuburbs(int company, const TStartOfDayProgress &progress)
{
    FQivP->InitXML(QStringLiteral("suburb"));
    pugi::xml_node root = FQivP->xml.document_element();
    root.append_attribute("order") = "code";
    root.append_attribute("siteid") = "all";
    root.append_attribute("company") = company;
    // A failed request skips this company without a message, and LoadSuburbs goes on to the next.
    // The step below is reported only after a reply, so the number of steps varies with the
    // companies answered.
    if (!FQivP->MessageQiv(QStringLiteral("GetSuburbList"), 1, 1, 60))
        return;
    Step(progress);
    const pugi::xml_node reply = FQivP->xml.document_element();
    if (!reply) {
        ShowErrorMessage(QStringLiteral("Unknown message [") + FQivP->XmlText() + QLatin1Char(']'));
        return;
    }
    LoadSuburbElements(company, reply);
}

void LoadConfigurationValues()
{
    AdvancedSplit = ConfigTrue(QStringLiteral("despatch"), QStringLiteral("advancedsplit"));
    UsaSettings = ConfigTrue(QStringLiteral("specific"), QStringLiteral("usa"));
    NotCountedServices = FQivP->QivGetConfigString(QStringLiteral("booker"), QStringLiteral("dontcountservices"));
    CountCompanies = FQivP->QivGetConfigString(QStringLiteral("booker"), QStringLiteral("countcompany"));
    DataTermLabel = FQivP->QivGetConfigString(QStringLiteral("drivermaint"), QStringLiteral("datatermlabel"));
    FollowOnsGenerated = ConfigTrue(QStringLiteral("booking"), QStringLiteral("followons_generated"));
    IncludeLevy = ConfigTrue(QStringLiteral("booking"), QStringLiteral("includelevy"));
    // Both sets are emptied first, so flags of an earlier load do not linger beside the new ones.
    ColouredZones.reset();
    ColouredZonesRed.reset();
    SetZoneFlags(FQivP->QivGetConfigString(QStringLiteral("booking"), QStringLiteral("colouredzones")),
                 ColouredZones);
    SetZoneFlags(FQivP->QivGetConfigString(QStringLiteral("booking"), QStringLiteral("colouredzonesred")),
                 ColouredZonesRed);
    bool ok = false;
    const int bookno = FQivP->QivGetConfigString(QStringLiteral("first"), QStringLiteral("bookno")).toInt(&ok);
    // 2000 is both the default and the lowest value: "5000" gives 5000, while "150", an empty text
    // or "abc" gives 2000.
    FirstBookNo = ok && bookno >= 2000 ? bookno : 2000;
}

bool RunStartOfDay(const TStartOfDayProgress &progress)
{
    Step(progress);
    LoadCompanies();
    Step(progress);
    LoadServiceAreaNames();
    Step(progress);
    LoadSuburbs(progress);
    Step(progress);
    LoadVehicles();
    Step(progress);
    LoadNoteCodes();
    Step(progress);
    LoadRanks();
    LoadCompliances();
    Step(progress);
    LoadZoneNames();
    Step(progress);
    LoadZoneColours();
    Step(progress);
    LoadAreaNames();
    Step(progress);
    LoadPrinterLists();
    Step(progress);
    LoadServiceAreaRedirects();
    Step(progress);
    LoadPreferences();
    Step(progress);
    LoadAssets();
    Step(progress);
    LoadCompanyImage();
    Step(progress);
    LoadLatePickupServices();
    Step(progress);
    // The results of the loads before this one are ignored, so the run goes on with whatever they
    // filled. A failure here returns before the configuration values, date formats and distances
    // are handled.
    if (!LoadDrivers())
        return false;

    Step(progress);
    LoadConfigurationValues();
    ApplyDateFormats();

    Step(progress);
    if (PrefUseDistanceGrids) {
        if (progress.text)
            progress.text(QStringLiteral("Loading Distances ..."));
        LoadDistanceGrid();
    } else {
        Step(progress);
        RunDistanceGridUpdate();
    }
    // Must stay after LoadConfigurationValues, which sets NotCountedServices and CountCompanies;
    // earlier, both would still hold their previous texts.
    FillNotCountedServiceList();
    Step(progress);
    LoadJobCountSettings();
    FillCountedCompanies();
    return true;
}
