// The vocabulary table and the settings element: defaults, kinds, trimming,
// the save's form, and a generated round trip over every setting and list.
#include "SettingsTestSupport.h"

#include "core/Preferences.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <map>
#include <sstream>

namespace {

// An element with no attributes and no children. Reading it puts the settings at the values they
// take when absent, so the tests also use it to clear what an earlier test left in the shared
// variables.
const char *const Empty = "<qiv/>";

// A value of the entry's own type that is false, 0 or empty.
TPrefValue zeroOf(const TPrefEntry &e)
{
    // The entry holds a typed pointer to its variable. Stripping the pointer and
    // value-initialising what it points to gives false, 0 or an empty text of that same type, so
    // it can be compared directly with what current() returns.
    return std::visit([](auto *p) { return TPrefValue(std::remove_pointer_t<decltype(p)>{}); },
                      e.value);
}

// Copies the value out of the variable the entry points to, so the result stays as it was when a
// later read changes the variable.
TPrefValue current(const TPrefEntry &e)
{
    // Each branch is wrapped in TPrefValue because std::visit needs one return type for every type
    // of pointer.
    return std::visit([](auto *p) { return TPrefValue(*p); }, e.value);
}

// A missing attribute and an empty one both come back as an empty string here. Checks that must
// tell them apart ask the pugixml attribute itself with empty().
QString attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

} // namespace

TEST(Vocabulary, TableHoldsEveryKeyOnceWithExactSpelling)
{
    QSet<QString> keys;
    int scalars = 0;
    int families = 0;
    for (const TPrefEntry &e : PrefVocabulary()) {
        EXPECT_FALSE(keys.contains(e.key)) << e.key.toStdString();
        keys.insert(e.key);
        // The vehicle icon and map colour entries have no family but are not counted as scalars
        // either, so neither total below covers them. Adding one changes no count in this test.
        const bool iconGroup = e.key.startsWith(QLatin1String("PrefVehicleType"))
                               || e.key.startsWith(QLatin1String("PrefVehicleMapColour"));
        if (e.family.isEmpty() && !iconGroup)
            ++scalars;
        if (!e.family.isEmpty())
            ++families;
    }
    EXPECT_EQ(scalars, 272);
    // Scalar settings per page of the preferences dialog.
    std::map<TPrefPage, int> perPage;
    // The same filter as for the scalar count, so the page figures below add up to 272. A new
    // scalar setting means changing both that total and the figure of its page.
    for (const TPrefEntry &e : PrefVocabulary())
        if (e.family.isEmpty() && !e.key.startsWith(QLatin1String("PrefVehicleType"))
            && !e.key.startsWith(QLatin1String("PrefVehicleMapColour")))
            ++perPage[e.page];
    const std::map<TPrefPage, int> expectedPages = {
        {TPrefPage::GeneralBehaviour, 111}, {TPrefPage::JobTimes, 16},
        {TPrefPage::Queries, 9},            {TPrefPage::JobListDisplays, 33},
        {TPrefPage::GeneralPreferences, 60}, {TPrefPage::VehicleIdentification, 3},
        {TPrefPage::ManifestGeneration, 26}, {TPrefPage::CannedMessages, 1},
        {TPrefPage::SMSJobFormat, 3},       {TPrefPage::DriverOptions, 3},
        {TPrefPage::DelayJobSettings, 5},   {TPrefPage::NotOnDialog, 2}};
    // Comparing whole maps also fails when a scalar sits on a page that is not listed, not just
    // when a listed figure is off.
    EXPECT_EQ(perPage, expectedPages);
    // 10 + 10 vacant-car colours, 3 x 3 query rules, 101 monitored areas,
    // 5 x 12 canned messages.
    EXPECT_EQ(families, 20 + 9 + 101 + 60);
    // The odd spellings are deliberate: the key is also the attribute name in the settings file,
    // so a corrected spelling would no longer match the saved one. The numbered keys include both
    // ends of the monitored areas, 0 and 100.
    for (const char *k : {"PrefNShortcutNoteMaitenance", "PrefReccomendLatLon",
                          "PrefmanAvailWorkShowDGCLass", "prefCancelWithoutReason",
                          "PrefconsignmentDriverAndReceiverCopies", "PrefVehicleType5d",
                          "PrefVehicleMapColour5", "PrefManifestServArea0",
                          "PrefManifestServArea100", "PrefQR12", "PrefQueryBG3"})
        EXPECT_NE(FindPrefEntry(QString::fromLatin1(k)), nullptr) << k;
    // One step outside each range: areas stop at 100, and the query rules are numbered from 1.
    EXPECT_EQ(FindPrefEntry(QStringLiteral("PrefManifestServArea101")), nullptr);
    EXPECT_EQ(FindPrefEntry(QStringLiteral("PrefQR0")), nullptr);
    // The variables are the entries' storage.
    EXPECT_EQ(std::get<float *>(FindPrefEntry(QStringLiteral("PrefGSTValue"))->value),
              &PrefGSTValue);
    // The number in a family key is the array index itself, with no shift by one. Comparing
    // addresses proves that the entry refers to the variable and not to a copy of it.
    EXPECT_EQ(std::get<QString *>(FindPrefEntry(QStringLiteral("PrefQR3"))->value), &PrefQR[3]);
}

// The variables are globals shared by the whole binary, so shuffling the tests, or linking in an
// earlier suite that reads settings, would make these checks fail.
TEST(Vocabulary, StartValuesBeforeTheFirstLoad)
{
    // This runs before any test reads a settings element (gtest keeps file
    // order within a binary and this suite comes first).
    EXPECT_TRUE(PrefMarkLegPickups);
    EXPECT_EQ(PrefManAddAllLimit, -1);
    // A start value is separate from the default for an absent attribute: this one is false and
    // the GST value 0 until a read, yet reading an empty element gives true and 10.
    EXPECT_FALSE(PrefShowAddr);
    EXPECT_EQ(PrefGSTValue, 0.0f);
    EXPECT_TRUE(PrefQR[3].isEmpty());
    EXPECT_FALSE(PreferencesLoaded());
}

// Walks the whole table, so a new setting is covered without a change here unless its value after
// a read differs from the defaultValue in its entry.
TEST(Vocabulary, AbsentAttributesTakeTheirDefaults)
{
    ReadSettingsText(QString::fromLatin1(Empty));
    for (const TPrefEntry &e : PrefVocabulary()) {
        TPrefValue expected = e.defaultValue;
        // For these entries the value after a read is not the table's defaultValue, because blank
        // text is replaced by a fallback. PrefVehicleMapColour5 is left out of the colour branch
        // since it has no fallback and stays empty.
        if (e.key == QLatin1String("PrefMobileAck"))
            expected = QStringLiteral("-");
        else if (e.key == QLatin1String("PrefMobilePup"))
            expected = QStringLiteral("=");
        else if (e.key == QLatin1String("PrefMobileRcv"))
            expected = QStringLiteral("~");
        else if (e.key == QLatin1String("PrefMobileDrp"))
            expected = QStringLiteral("!");
        else if (e.key == QLatin1String("PrefMobileEnroute"))
            expected = QStringLiteral("#");
        else if (e.key.startsWith(QLatin1String("PrefVehicleMapColour"))
                 && e.key != QLatin1String("PrefVehicleMapColour5"))
            expected = QStringLiteral("Green");
        EXPECT_EQ(current(e), expected)
            << e.key.toStdString() << " is " << ValueText(current(e)).toStdString();
    }
    // A few of them spelt out.
    EXPECT_EQ(PrefGSTValue, 10.0f);
    EXPECT_EQ(PrefGSTDivisor, 11.0f);
    EXPECT_TRUE(PrefShowAddr);
    EXPECT_FALSE(PrefMarkLegPickups); // its start value is not a file default
    EXPECT_EQ(PrefSelectedJobColour, 16749885);
    EXPECT_EQ(PrefManAddAllLimit, -1);
    EXPECT_EQ(PrefDriverGrayMin, 9999);
    EXPECT_EQ(PrefUnallocatedMin2, -9999);
    EXPECT_EQ(PrefManifestDefaultStart, 900);
    EXPECT_EQ(PrefManifestDefaultFinish, 1700);
    EXPECT_EQ(PrefManBackground, 15793151);
    EXPECT_EQ(PrefPriorityColour, PrefNoColour);
    EXPECT_EQ(PrefQR[3], QStringLiteral("Ring the Phone Number, Please!"));
    EXPECT_EQ(PrefSMSOnto, QStringLiteral("Onto: {DELSUBURB}\r{DELADDRESS1}\r{DELADDRESS2}\r{DELADDRESS3}"));
    // Eight carriage returns separate nine lines. The built-in text uses a bare carriage return as
    // its line break, so a line feed must not appear in it.
    EXPECT_EQ(PrefSMSFormat.count(u'\r'), 8);
    EXPECT_FALSE(PrefSMSFormat.contains(u'\n'));
    EXPECT_TRUE(PrefVehicleMapColour5.isEmpty());

    // The save then writes the defaults.
    pugi::xml_document out;
    // The returned node is only a handle into the document, so the document has to outlive every
    // check made through it.
    pugi::xml_node s = WriteSettings(out);
    EXPECT_EQ(attr(s, "PrefManAddAllLimit"), QStringLiteral("-1"));
    EXPECT_EQ(attr(s, "PrefShowAddr"), QStringLiteral("True"));
}

// An attribute that is present but empty is not treated as absent: the result is normally the zero
// value of the type, not the default. PrefSelectedJobColour, for example, becomes 0 here but
// 16749885 when the attribute is missing.
TEST(Vocabulary, PresentButEmptyOrMalformedGivesTheReadersValue)
{
    // Every attribute present and empty.
    QString xml = QStringLiteral("<qiv");
    // Goes through every entry, so keys that the save stores as child elements are given as
    // attributes here too.
    for (const TPrefEntry &e : PrefVocabulary())
        xml += u' ' + e.key + QStringLiteral("=\"\"");
    xml += QStringLiteral("/>");
    ReadSettingsText(xml);
    for (const TPrefEntry &e : PrefVocabulary()) {
        // The skip goes by prefix and so passes over more than the entries with a fallback.
        // PrefMobileAPup, which has none, is therefore checked by hand below, and a new key
        // starting with PrefMobile would need its own check as well.
        if (e.key.startsWith(QLatin1String("PrefMobile")) || e.key.startsWith(QLatin1String("PrefVehicleMapColour"))
            || e.key == QLatin1String("PrefGSTDivisor"))
            continue; // empty-text defaults and the kept-positive divisor, below
        EXPECT_EQ(current(e), zeroOf(e))
            << e.key.toStdString() << " is " << ValueText(current(e)).toStdString();
    }
    EXPECT_EQ(PrefVehicleMapColour4, QStringLiteral("Green"));
    EXPECT_TRUE(PrefVehicleMapColour5.isEmpty());
    EXPECT_EQ(PrefMobileEnroute, QStringLiteral("#"));
    EXPECT_TRUE(PrefMobileAPup.isEmpty());
    EXPECT_EQ(PrefSelectedJobColour, 0);
    EXPECT_TRUE(PrefQR[3].isEmpty());

    // Each check captures nothing and looks at the global variables, so it is only meaningful when
    // run straight after its own text has been read.
    struct Case {
        const char *xml;
        std::function<void()> check;
    };
    // A present value that cannot be used does not bring back the default in general: "1" turns
    // PrefShowAddr off although its default is on, and "12x" gives 0, not 9999. Times are digits
    // for hours, minutes and seconds, held as a fraction of a day: 93000 is 9:30:00, or 9.5 / 24,
    // while 250000 would be hour 25 and gives 0. The same large colour number gives
    // PrefSelectedJobColour its default but PrefManBackground no colour.
    const Case cases[] = {
        {R"(<qiv PrefShowAddr="False"/>)", [] { EXPECT_FALSE(PrefShowAddr); }},
        {R"(<qiv PrefShowAddr="yes"/>)", [] { EXPECT_TRUE(PrefShowAddr); }},
        {R"(<qiv PrefShowAddr="1"/>)", [] { EXPECT_FALSE(PrefShowAddr); }},
        {R"(<qiv PrefSelectedJobColour="536870911"/>)", [] { EXPECT_EQ(PrefSelectedJobColour, 16749885); }},
        {R"(<qiv PrefSelectedJobColour="255"/>)", [] { EXPECT_EQ(PrefSelectedJobColour, 255); }},
        {R"(<qiv PrefManBackground="536870911"/>)", [] { EXPECT_EQ(PrefManBackground, PrefNoColour); }},
        {R"(<qiv PrefDriverGrayMin="12x"/>)", [] { EXPECT_EQ(PrefDriverGrayMin, 0); }},
        {R"(<qiv PrefManSMSStart="93000"/>)", [] { EXPECT_DOUBLE_EQ(PrefManSMSStart, 9.5 / 24); }},
        {R"(<qiv PrefManSMSStart="250000"/>)", [] { EXPECT_EQ(PrefManSMSStart, 0.0); }},
        {R"(<qiv PrefOverWeightTrigger="1250.5"/>)", [] { EXPECT_EQ(PrefOverWeightTrigger, 1250.5); }},
        {R"(<qiv PrefGSTValue="12.5" PrefGSTDivisor="9.5"/>)", [] {
             // Exact comparison works because 12.5 and 9.5 can both be held in a float without
             // rounding.
             EXPECT_EQ(PrefGSTValue, 12.5f);
             EXPECT_EQ(PrefGSTDivisor, 9.5f);
         }},
        // The divisor is kept positive: no number, 0 and negatives fall back.
        {R"(<qiv PrefGSTDivisor="eleven"/>)", [] { EXPECT_EQ(PrefGSTDivisor, 11.0f); }},
        {R"(<qiv PrefGSTDivisor="0"/>)", [] { EXPECT_EQ(PrefGSTDivisor, 11.0f); }},
        {R"(<qiv PrefGSTDivisor="-4"/>)", [] { EXPECT_EQ(PrefGSTDivisor, 11.0f); }},
        {R"(<qiv PrefQR3="  Call me  "/>)", [] { EXPECT_EQ(PrefQR[3], QStringLiteral("Call me")); }},
        {R"(<qiv PrefMobileDrp="  "/>)", [] { EXPECT_EQ(PrefMobileDrp, QStringLiteral("!")); }},
        {R"(<qiv PrefManifestServArea7="True"/>)", [] {
             // One attribute must set one element and leave the other hundred false, which would
             // catch a shifted index.
             for (int n = 0; n <= 100; ++n)
                 EXPECT_EQ(PrefManifestServArea[n], n == 7) << n;
         }},
        {R"(<qiv PrefDJSDelayTimes="15, 30,&quot;1 h&quot;,60"/>)", [] {
             // The XML parser turns the entities into quotes first, so the splitter sees 15, 30,"1
             // h",60. The blank after the comma is dropped, while the quotes keep "1 h" as one
             // item.
             EXPECT_EQ(PrefDJSDelayTimes, (QStringList{"15", "30", "1 h", "60"}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        // Every case reads a complete element, so settings it does not mention return to their
        // absent values and nothing carries over from the case before.
        ReadSettingsText(QString::fromUtf8(c.xml));
        c.check();
    }
}

TEST(Vocabulary, SmsFormatsFromAttributeOrElement)
{
    ReadSettingsText(QStringLiteral(R"(<qiv PrefSMSFormat="Old {JOBNO}"/>)"));
    EXPECT_EQ(PrefSMSFormat, QStringLiteral("Old {JOBNO}"));
    // Neither form of this text was given, so the built-in one applies.
    EXPECT_EQ(PrefSMSOnto, DefaultSMSOnto());
    ReadSettingsText(QStringLiteral(
        R"(<qiv PrefSMSFormat="Old"><PrefSMSFormat>  New {JOBNO}  </PrefSMSFormat><PrefSMSOnto></PrefSMSOnto></qiv>)"));
    // When both forms are present the element wins over the attribute, and its outer blanks are
    // kept.
    EXPECT_EQ(PrefSMSFormat, QStringLiteral("  New {JOBNO}  "));
    // An element that is present but empty means an empty text. Only a missing one brings in the
    // built-in format.
    EXPECT_TRUE(PrefSMSOnto.isEmpty());

    // The save writes only the elements.
    pugi::xml_document out;
    pugi::xml_node s = WriteSettings(out);
    // Asks the attribute itself, since attr() would give the same answer for one that was written
    // empty.
    EXPECT_TRUE(s.attribute("PrefSMSFormat").empty());
    EXPECT_TRUE(s.attribute("PrefSMSOnto").empty());
    EXPECT_EQ(QString::fromUtf8(s.child("PrefSMSFormat").text().get()), QStringLiteral("  New {JOBNO}  "));
}

// The padded values show which texts the save trims: the label heading, the area name and the
// admin user name. Messages, the channel password, vehicle codes and element contents go out
// exactly as held.
TEST(Vocabulary, TextsWrittenTrimmedOrAsHeld)
{
    ReadSettingsText(QString::fromLatin1(Empty));
    PrefLabelHeading1 = QStringLiteral("  Harbour City  ");
    PrefQR[2] = QStringLiteral("  Ring me  ");
    PrefDirectDriverMsg[12] = QStringLiteral(" F12 ");
    PrefGeneralMsg[1] = QStringLiteral(" a ");
    PrefBulkDriverMsg[1] = QStringLiteral(" b ");
    PrefSMSJMsg[1] = QStringLiteral(" c ");
    PrefDJSSMSDefault = QStringLiteral("  late {JOBNO} ");
    PrefDJSReasons = {QStringLiteral(" Traffic ")};
    PrefEmailMsg[4] = QStringLiteral("  Thanks  ");
    auto ch = std::make_shared<TRadioChannel>();
    ch->passwd = QStringLiteral(" pw ");
    ch->IncVehicle = {QStringLiteral(" VAN ")};
    ch->ExVehicle = {QStringLiteral("BIKE ")};
    // Leaves the channel below as the only one, so that the first area element in the saved file
    // is sure to be this one.
    PrefDespatchChannel.clear();
    PrefDespatchChannel.add(QStringLiteral(" City "), ch);
    PrefAdminUsers = {QStringLiteral(" admin ")};

    pugi::xml_document out;
    pugi::xml_node s = WriteSettings(out);
    EXPECT_EQ(attr(s, "PrefLabelHeading1"), QStringLiteral("Harbour City"));
    // The blanks are written, but reading trims this attribute, as the PrefQR3 case in the earlier
    // test shows. They therefore do not come back on the next load.
    EXPECT_EQ(attr(s, "PrefQR2"), QStringLiteral("  Ring me  "));
    EXPECT_EQ(attr(s, "PrefDirectDriverMsg12"), QStringLiteral(" F12 "));
    EXPECT_EQ(attr(s, "PrefGeneralMsg1"), QStringLiteral(" a "));
    EXPECT_EQ(attr(s, "PrefBulkDriverMsg1"), QStringLiteral(" b "));
    EXPECT_EQ(attr(s, "PrefSMSJMsg1"), QStringLiteral(" c "));
    EXPECT_EQ(QString::fromUtf8(s.child("PrefDJSSMSDefault").text().get()), QStringLiteral("  late {JOBNO} "));
    EXPECT_EQ(QString::fromUtf8(s.child("PrefDJSReasons").text().get()), QStringLiteral(" Traffic "));
    // Each e-mail message is a numbered child inside a single PrefEmailMsg element, and the number
    // is the array index.
    EXPECT_EQ(QString::fromUtf8(s.child("PrefEmailMsg").child("PrefEmailMsg4").text().get()),
              QStringLiteral("  Thanks  "));
    pugi::xml_node area = s.child("PrefDespatchChannel").child("area");
    EXPECT_EQ(attr(area, "name"), QStringLiteral("City"));
    EXPECT_EQ(attr(area, "passwd"), QStringLiteral(" pw "));
    EXPECT_EQ(attr(area.child("incvehicle"), "code"), QStringLiteral(" VAN "));
    EXPECT_EQ(attr(area.child("exvehicle"), "code"), QStringLiteral("BIKE "));
    EXPECT_EQ(attr(s.child("PrefAdminUsers").child("user"), "name"), QStringLiteral("admin"));

    // Element content reads back untrimmed.
    ReadSettingsText(QStringLiteral(
        "<qiv><PrefDJSSMSDefault> x </PrefDJSSMSDefault><PrefDJSReasons>  Rain </PrefDJSReasons>"
        "<PrefEmailMsg><PrefEmailMsg2> hi </PrefEmailMsg2></PrefEmailMsg></qiv>"));
    // Unlike attributes such as PrefQR3, which lose their outer blanks when read, text held in
    // elements keeps them.
    EXPECT_EQ(PrefDJSSMSDefault, QStringLiteral(" x "));
    EXPECT_EQ(PrefDJSReasons, QStringList{QStringLiteral("  Rain ")});
    EXPECT_EQ(PrefEmailMsg[2], QStringLiteral(" hi "));
    EXPECT_TRUE(PrefEmailMsg[1].isEmpty());
}

TEST(Vocabulary, SaveWritesChildElementsInFixedOrderAndForms)
{
    ReadSettingsText(DemoFile(QStringLiteral("despatchPreferences.xml")));
    pugi::xml_document out;
    pugi::xml_node s = WriteSettings(out);
    QStringList order;
    // Neighbouring elements of the same name count once, because a list such as PrefDJSReasons
    // uses one element per item. A name that turned up again after a different one would be listed
    // twice and fail the comparison.
    for (pugi::xml_node c = s.first_child(); c; c = c.next_sibling())
        if (order.isEmpty() || order.last() != QString::fromUtf8(c.name()))
            order << QString::fromUtf8(c.name());
    const QStringList expected = {
        "PrefSMSFormat", "PrefSMSOnto", "PrefDJSSMSDefault", "PrefDJSReasons", "PrefEmailMsg",
        "PrefHighlightService", "PrefHighlightCustomers", "PrefIgnoreDrivers",
        "PrefIgnoreServices", "PrefAdminUsers", "PrefSetTimeNoteCodes",
        "PrefAllocWarningNoteCodes", "PrefBlockAllocVehicle", "PrefAllocWarningServiceCodes",
        "PrefPreAllocWarningNoteCodes", "PrefPreAllocWarningServiceCodes", "PrefNoteColCodes",
        "PrefServiceColIgnore", "PrefHighlightVehicle", "PrefHighlightNotes",
        "PrefDespatchChannel", "PrefAvailableDriverEquipment", "PrefJFHighlights"};
    EXPECT_EQ(order, expected);

    // The highlight lists share the child name serv but not its attributes: services use
    // "linecolour" and customers "linecolor". Making the two spellings alike would leave customer
    // line colours unread, since the reader looks for "linecolor" there.
    pugi::xml_node svc = s.child("PrefHighlightService").child("serv");
    EXPECT_FALSE(svc.attribute("linecolour").empty());
    EXPECT_TRUE(svc.attribute("linecolor").empty());
    EXPECT_FALSE(svc.attribute("puminutes").empty());
    pugi::xml_node cust = s.child("PrefHighlightCustomers").child("serv");
    EXPECT_FALSE(cust.attribute("linecolor").empty());
    EXPECT_TRUE(cust.attribute("linecolour").empty());
    pugi::xml_node veh = s.child("PrefHighlightVehicle").child("serv");
    EXPECT_TRUE(veh.attribute("puminutes").empty());
    EXPECT_TRUE(veh.attribute("linecolour").empty());
    pugi::xml_node note = s.child("PrefHighlightNotes").child("serv");
    EXPECT_TRUE(note.attribute("bold").empty());

    // Only the set monitored service areas are written, each as "True".
    int written = 0;
    // Counts by prefix over all the attributes, so an area written as "False" would be noticed
    // too. Leaving an unset area out loses nothing, because an absent one reads as false.
    for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute())
        if (QString::fromUtf8(a.name()).startsWith(QLatin1String("PrefManifestServArea"))) {
            ++written;
            EXPECT_STREQ(a.value(), "True");
        }
    EXPECT_EQ(written, 3);
    EXPECT_STREQ(s.attribute("PrefManifestServArea3").value(), "True");
    EXPECT_TRUE(s.attribute("PrefManifestServArea1").empty());
}

// Reads the demo file, saves it, reads the saved text and compares both states. A setting or list
// that is read but not saved, or saved in a form the reader does not take, shows up as a
// difference.
TEST(Vocabulary, DemoFileRoundTripsEverySettingAndList)
{
    const QString demo = DemoFile(QStringLiteral("despatchPreferences.xml"));
    ASSERT_FALSE(demo.isEmpty());
    pugi::xml_document file;
    ASSERT_TRUE(ParseXml(file, demo));
    // The demo file carries every attribute, so no value below is a default.
    for (const TPrefEntry &e : PrefVocabulary()) {
        // These two kinds may rightly have no attribute in the file: some are stored as child
        // elements, others are written only when set.
        if ((e.options & PrefElement) || (e.options & PrefWrittenWhenSet))
            continue;
        EXPECT_FALSE(file.document_element().attribute(e.key.toLatin1().constData()).empty())
            << e.key.toStdString();
    }

    // The three numbers are the counts of areas, zones and boxes. The save and the second read
    // below must be given the same ones, or the channel flags could not be compared.
    ReadPreferencesElement(file.document_element(), 4, 4, 2);
    const std::vector<TPrefValue> first = ScalarSnapshot();
    const QStringList firstLists = ListSnapshot();
    // Two empty lists would compare equal and prove nothing, so each list must have at least one
    // line in the first snapshot. A new list belongs here and in the demo file.
    for (const char *list :
         {"HighlightService", "HighlightCustomers", "HighlightVehicle", "HighlightNotes", "Channel",
          "AdminUsers", "AllocWarningNoteCodes", "PreAllocWarningNoteCodes",
          "AllocWarningServiceCodes", "PreAllocWarningServiceCodes", "BlockAllocVehicle",
          "SetTimeNoteCodes", "NoteColCodes", "ServiceColIgnore", "AvailableDriverEquipment",
          "DJSReasons", "IgnoreDrivers", "IgnoreServices", "JF ", "MapIgnoreServices",
          "MixedFreightCustomers", "HiddenNoteCodes", "SpecialNoteCodes"}) {
        // The anchor matters because some names contain others: without it a
        // PreAllocWarningNoteCodes line would also satisfy AllocWarningNoteCodes.
        EXPECT_TRUE(firstLists.filter(QRegularExpression(u'^' + QString::fromLatin1(list))).size() > 0)
            << list;
    }

    // The demo channels as the console sees them (4 areas, 4 zones, 2 boxes).
    EXPECT_EQ(firstLists.filter(QStringLiteral("Channel ")),
              (QStringList{
                  "Channel City pw[] co1000000000000000 sa11000 dz11100 hu110 inc[BIKE,MB] ex[SEMI]",
                  "Channel West pw[west1] co1100000000000000 sa00110 dz00010 hu000 inc[VAN] ex[]",
                  "Channel All areas pw[boss] co1100000000000000 sa11110 dz11110 hu110 inc[] ex[BIKE]"}));
    // The demo text breaks its lines with line feeds, unlike the built-in format with its carriage
    // returns, so this also shows that the text came from the file.
    EXPECT_EQ(PrefSMSFormat.count(u'\n'), 4);
    EXPECT_EQ(PrefEmailMsg[4], QStringLiteral("  Thank you for your booking.  "));

    // Save, then read what was saved (through text, as the server stores it).
    pugi::xml_document saved;
    WriteSettings(saved, 4, 4, 2);
    std::ostringstream text;
    // Going through indented text, not the tree in memory, puts escaping and white space to the
    // test as well.
    saved.save(text, "  ");
    pugi::xml_document reread;
    // load_string makes its own copy of the text, so the temporary string may go away after this
    // call.
    ASSERT_TRUE(reread.load_string(text.str().c_str()));
    // Overwrite everything first so that nothing survives by accident.
    ReadSettingsText(QString::fromLatin1(Empty));
    ReadPreferencesElement(reread.document_element(), 4, 4, 2);

    const std::vector<TPrefValue> second = ScalarSnapshot();
    const auto &table = PrefVocabulary();
    // The loop pairs values with table entries by position, so the sizes have to agree before
    // anything is indexed.
    ASSERT_EQ(first.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << table[i].key.toStdString() << ": "
                                       << ValueText(first[i]).toStdString() << " became "
                                       << ValueText(second[i]).toStdString();
    EXPECT_EQ(firstLists, ListSnapshot());
}

TEST(Vocabulary, ListsReadByTheirEntryNames)
{
    // The sample mixes repeated containers, duplicates in another case, unknown child names and
    // attributes that belong to a different list, because the lists do not share one reading rule.
    ReadSettingsText(QStringLiteral(R"(<qiv>
      <PrefDJSReasons>Traffic</PrefDJSReasons><PrefDJSReasons>Weather</PrefDJSReasons>
      <PrefIgnoreServices><serv name="RET"/><serv name="dg"/><serv name="ret"/><other name="X"/></PrefIgnoreServices>
      <PrefIgnoreServices><serv name="ABC"/></PrefIgnoreServices>
      <PrefAdminUsers><user name="b"/><user name="a"/><user name="b"/><admin name="c"/></PrefAdminUsers>
      <PrefHighlightService><serv code="EXP" color="255" linecolour="" puminutes="5"/><anything code="DG"/></PrefHighlightService>
      <PrefHighlightCustomers><serv code="ACME" color="1" linecolour="7"/></PrefHighlightCustomers>
      <PrefHighlightVehicle><serv code="SEMI" color="2" puminutes="9" linecolour="4"/></PrefHighlightVehicle>
      <PrefJFHighlights><JFHighlight field="3" textMatch=" x " colour="5"/><other field="1"/></PrefJFHighlights>
    </qiv>)"));
    // Here the container itself repeats, one element per reason, and the reasons keep the order of
    // the file.
    EXPECT_EQ(PrefDJSReasons, (QStringList{"Traffic", "Weather"}));
    // Both containers are merged and sorted without regard to case, and "ret" is dropped as a
    // duplicate of "RET", whose spelling came first. The child called other is ignored.
    EXPECT_EQ(PrefIgnoreServices, (QStringList{"ABC", "dg", "RET"}));
    // Unlike the ignored services, users keep their file order and their duplicates. Only children
    // called user count, so "c" is missing.
    EXPECT_EQ(PrefAdminUsers, (QStringList{"b", "a", "b"}));
    // This list accepts a child of any name, so the element called anything gives the second
    // entry. The size is asserted because the lines below index into the list.
    ASSERT_EQ(PrefHighlightService.size(), 2);
    EXPECT_EQ(PrefHighlightService[0]->lineColour, 0); // present but empty
    EXPECT_EQ(PrefHighlightService[0]->puminutes, 5);
    EXPECT_EQ(PrefHighlightService[1]->code, QStringLiteral("DG"));
    EXPECT_EQ(PrefHighlightService[1]->lineColour, PrefNoColour); // absent
    ASSERT_EQ(PrefHighlightCustomers.size(), 1);
    EXPECT_EQ(PrefHighlightCustomers[0]->lineColour, PrefNoColour); // customers use "linecolor"
    ASSERT_EQ(PrefHighlightVehicle.size(), 1);
    EXPECT_EQ(PrefHighlightVehicle[0]->puminutes, 9);
    // The sample gives this vehicle a linecolour of 4, but vehicle entries do not take one.
    EXPECT_EQ(PrefHighlightVehicle[0]->lineColour, PrefNoColour);
    ASSERT_EQ(PrefJFHighlights.size(), 1);
    // The outer blanks of the match text are trimmed, so " x " becomes "x".
    EXPECT_EQ(PrefJFHighlights[0]->JFHTextMatch, QStringLiteral("x"));
    EXPECT_EQ(PrefJFHighlights[0]->JFHColour, 5);

    // Derived lists.
    ReadSettingsText(QStringLiteral(
        R"(<qiv PrefMapIgnoreServices="dg, r et,,pal" PrefMixedFreightCustomers="acme" PrefHideNoteCodes="ACC,&quot;Z Z&quot; INV" PrefSpecialNoteCode=""/>)"));
    // Blanks are removed even inside an item, so "r et" becomes "RET". Items are put in upper
    // case, and the empty one between the two commas is dropped.
    EXPECT_EQ(MapIgnoreServices, (QStringList{"DG", "RET", "PAL"}));
    EXPECT_EQ(MixedFreightCustomers, QStringList{"ACME"});
    // This attribute is split like other delimited text: the blank before INV separates items just
    // as a comma does, while the quotes keep "Z Z" whole.
    EXPECT_EQ(HiddenNoteCodes, (QStringList{"ACC", "Z Z", "INV"}));
    EXPECT_TRUE(SpecialNoteCodes.isEmpty());
}

TEST(Vocabulary, DelimitedText)
{
    // Commas and blanks both separate items, and blanks around a comma add none. Quotes protect
    // either separator, and a doubled quote inside them stands for one. Empty text gives no items,
    // but an empty place next to a comma counts, so "a," gives two.
    const struct {
        const char *text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"15,30,45", {"15", "30", "45"}},
        {" 15 , 30 ", {"15", "30"}},
        {"a b", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitDelimitedText(QString::fromLatin1(c.text)), c.items) << c.text;
    EXPECT_EQ(JoinDelimitedText({"15", "30"}), QStringLiteral("15,30"));
    // Only items that contain a blank, a comma or a quote need quoting, and a quote inside is
    // doubled: q" is written as "q""".
    EXPECT_EQ(JoinDelimitedText({"1 h", "a,b", "q\""}), QStringLiteral("\"1 h\",\"a,b\",\"q\"\"\""));
    // A single empty item has to be written as a pair of quotes, because empty text would split
    // back into no items at all.
    EXPECT_EQ(JoinDelimitedText({""}), QStringLiteral("\"\""));
    // What is joined must split back into the same list, including an empty item in the middle.
    for (const QStringList &l : {QStringList{"1 h", "x"}, QStringList{"a,b", "", "c"}, QStringList{""}})
        EXPECT_EQ(SplitDelimitedText(JoinDelimitedText(l)), l);
}
