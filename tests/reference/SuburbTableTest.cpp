/*
 * Checks the suburb store: the table looked up by company and code, the ordered text index, the
 * list per company, and the shared list that is filled from a company and then sorted. Suburbs are
 * read from small XML elements and added one at a time or as a whole reply, and both ways must
 * give the same index. All of this state is global, as is UsaSettings, which decides whether texts
 * show the postcode or the abbreviation. The fixture therefore sets it up again before each of its
 * tests.
 */
#include "core/Globals.h"
#include "core/Suburbs.h"
#include "core/XmlHelpers.h"
#include "SuburbIndexCases.h"

#include "core/TextHelpers.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TSuburbPtr Make(const char *xmlText)
{
    // The document ends with this function, so the returned suburb must hold its own copies of the
    // values and no reference to the element.
    pugi::xml_document doc;
    doc.load_string(xmlText);
    return std::make_shared<TSuburb>(doc.document_element());
}

// Adds a suburb the way the log-in loading does: one object for the lists,
// another for the table.
void Add(int company, const char *xmlText)
{
    AddSuburbToIndex(company, Make(xmlText));
    StoreSuburb(company, Make(xmlText));
}

// Starts each test with suburbs in companies 0, 1 and 15. Company 15 and codes 1 and 25000 sit at
// the edges of what the table accepts, and the postcodes cover three digits, four digits and none.
class SuburbTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setting comes before the additions because the index texts depend on it.
        UsaSettings = false;
        InitSuburbTable();
        Add(0, R"(<suburb code="1" name="Melbourne" abbrev="MEL" postcode="3000" siteid="0" lat="-37.8136" long="144.9631" uses="0" zone="1"/>)");
        Add(0, R"(<suburb code="2" name="Darwin City" abbrev="DRW" postcode="800" siteid="2"/>)");
        Add(0, R"(<suburb code="3" name="  Richmond  " abbrev="RCH" postcode="3121" siteid="0"/>)");
        Add(0, R"(<suburb code="25000" name="Last Code" abbrev="LST" postcode="0" siteid="1"/>)");
        Add(1, R"(<suburb code="1" name="Sydney" abbrev="SYD" postcode="2000" siteid="0"/>)");
        Add(15, R"(<suburb code="7" name="Hobart" abbrev="HBA" postcode="7000"/>)");
    }
    // Tests that switch the setting on would otherwise pass it to tests outside this fixture,
    // which do not run SetUp.
    void TearDown() override { UsaSettings = false; }
};

} // namespace

TEST_F(SuburbTableTest, ReadsEveryAttribute)
{
    // Some fields are named differently from their attributes: uses goes to use, siteid to comp,
    // and lat and long to slat and slong.
    const TSuburbPtr s = Make(R"(<suburb code="12" uses="9" name="Port Melbourne" abbrev="PME" postcode="3207" zone="4" siteid="2" lat="-37.8390" long="144.9420"/>)");
    EXPECT_EQ(s->code, 12);
    EXPECT_EQ(s->use, 9);
    EXPECT_EQ(s->name, QString("Port Melbourne"));
    EXPECT_EQ(s->abbrev, QString("PME"));
    EXPECT_EQ(s->postcode, 3207);
    EXPECT_EQ(s->zone, 4);
    EXPECT_EQ(s->comp, 2);
    EXPECT_DOUBLE_EQ(s->slat, -37.839);
    EXPECT_DOUBLE_EQ(s->slong, 144.942);
    // Unusable or absent values fall back to zero: code "x" reads as 0 and the missing lat as 0.
    // The name is cut to its width of 30.
    const TSuburbPtr blank = Make(R"(<suburb code="x" name="A name longer than thirty characters here"/>)");
    EXPECT_EQ(blank->code, 0);
    EXPECT_EQ(blank->name.length(), 30);
    EXPECT_DOUBLE_EQ(blank->slat, 0);
}

TEST_F(SuburbTableTest, LookUpsStayInsideTheTable)
{
    struct Case { int company; int code; bool found; };
    // A negative company is looked up as company 0, so -7 with code 3 finds Richmond. Other
    // companies have no such fallback: code 2 exists in company 0 but not in 1, and code 7 in
    // company 15 must not turn up under 14.
    const Case cases[] = {{0, 0, false},      {0, -1, false},     {0, 25001, false}, {0, 1, true},
                          {0, 25000, true},   {16, 1, false},     {99, 1, false},    {-1, 1, true},
                          {-7, 3, true},      {1, 2, false},      {15, 7, true},     {14, 7, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("company %1 code %2").arg(c.company).arg(c.code).toStdString());
        EXPECT_EQ(bool(GetSuburb(c.company, c.code)), c.found);
        EXPECT_EQ(GetSuburbAbbrev(c.company, c.code).isEmpty(), !c.found);
        EXPECT_EQ(GetSuburbNamePostcode(c.company, c.code).isEmpty(), !c.found);
    }
    EXPECT_EQ(GetSuburbAbbrev(-1, 1), QString("MEL"));
    EXPECT_EQ(GetSuburbAbbreviation(1, 1), QString("SYD"));
    EXPECT_EQ(GetSuburbPostcodeText(0, 0), QString());
    EXPECT_EQ(GetSuburbPostcodeText(16, 1), QString());

    // Out-of-range codes and companies are never stored.
    StoreSuburb(0, Make(R"(<suburb code="25001" name="Too far"/>)"));
    StoreSuburb(16, Make(R"(<suburb code="5" name="No company"/>)"));
    StoreSuburb(-2, Make(R"(<suburb code="5" name="No company"/>)"));
    AddSuburbToIndex(16, Make(R"(<suburb code="5" name="No company"/>)"));
    EXPECT_FALSE(GetSuburb(0, 5));
    // Storing is stricter than looking up: -1 counts as company 0, while the -2 above was refused
    // although look-ups accept any of the negative companies tried.
    StoreSuburb(-1, Make(R"(<suburb code="5" name="Company minus one"/>)"));
    ASSERT_TRUE(GetSuburb(0, 5));
    EXPECT_EQ(GetSuburb(0, 5)->name, QString("Company minus one"));
}

TEST_F(SuburbTableTest, TableAndListsHoldSeparateObjects)
{
    const TSuburbPtr fromTable = GetSuburb(0, 1);
    ASSERT_TRUE(fromTable);
    ASSERT_FALSE(CompanySuburbs[0].isEmpty());
    // Equal names with different pointers show that the table has an object of its own, so
    // replacing a slot leaves the company list untouched.
    EXPECT_NE(fromTable.get(), CompanySuburbs[0].first().get());
    EXPECT_EQ(fromTable->name, CompanySuburbs[0].first()->name);
    // Replacing a slot does not free what someone else still holds.
    StoreSuburb(0, Make(R"(<suburb code="1" name="Replaced"/>)"));
    EXPECT_EQ(fromTable->name, QString("Melbourne"));
    EXPECT_EQ(GetSuburb(0, 1)->name, QString("Replaced"));
}

TEST_F(SuburbTableTest, PostcodeForms)
{
    // Only the display text pads the postcode to four digits: 800 becomes "0800" here, but stays
    // "800" in the postcode text and in the index. A search in the index must therefore use the
    // unpadded form.
    EXPECT_EQ(GetSuburbNamePostcode(0, 2), QString("Darwin City 0800"));
    EXPECT_EQ(GetSuburbPostcodeText(0, 2), QString("800"));
    EXPECT_GE(SuburbIndex[0].indexOf("Darwin City 800"), 0);
    EXPECT_EQ(GetSuburbNamePostcode(0, 3), QString("Richmond 3121"));
    // Postcode 0 means none, so the name stands alone with no trailing blank or zero.
    EXPECT_EQ(GetSuburbNamePostcode(0, 25000), QString("Last Code"));
    EXPECT_EQ(GetSuburbPostcodeText(0, 25000), QString());
    EXPECT_GE(SuburbIndex[0].indexOf("Last Code"), 0);
}

TEST_F(SuburbTableTest, UsaSettingsShowTheAbbreviation)
{
    UsaSettings = true;
    // With the setting on, this returns the abbreviation alone, without the name. The index text
    // below still joins both, as "Austin TX".
    EXPECT_EQ(GetSuburbNamePostcode(0, 2), QString("DRW"));
    EXPECT_EQ(GetSuburbPostcodeText(0, 2), QString("DRW"));
    // This suburb has postcode 0 and gave an empty text before; now its abbreviation is shown.
    EXPECT_EQ(GetSuburbPostcodeText(0, 25000), QString("LST"));
    AddSuburbToIndex(2, Make(R"(<suburb code="4" name="Austin" abbrev="TX" postcode="73301"/>)"));
    EXPECT_EQ(SuburbIndex[2].texts(), QStringList({"Austin TX"}));
}

TEST_F(SuburbTableTest, IndexIsOrderedAndKeepsTheFirstOfEqualEntries)
{
    Add(3, R"(<suburb code="1" name="Zetland" postcode="2017"/>)");
    Add(3, R"(<suburb code="2" name="alexandria" postcode="2015"/>)");
    Add(3, R"(<suburb code="3" name="Botany" postcode="2019"/>)");
    Add(3, R"(<suburb code="4" name="ALEXANDRIA" postcode="2015"/>)");
    // Codes 2 and 4 have the same text apart from letter case. The company list and the table keep
    // both, while the index keeps only code 2, which came first.
    EXPECT_EQ(CompanySuburbs[3].size(), 4);
    EXPECT_TRUE(GetSuburb(3, 2));
    EXPECT_TRUE(GetSuburb(3, 4));
    EXPECT_EQ(SuburbIndex[3].texts(), QStringList({"alexandria 2015", "Botany 2019", "Zetland 2017"}));
    EXPECT_EQ(SuburbIndex[3].object(0)->code, 2);
    // The index holds the same objects as the company list.
    EXPECT_EQ(SuburbIndex[3].object(0).get(), CompanySuburbs[3].at(1).get());
}

// A whole reply loaded at once gives the same index as adding one by one,
// and the index still takes single additions afterwards.
TEST_F(SuburbTableTest, ReplyLoadedAtOnceIndexesLikeOneByOne)
{
    pugi::xml_document doc;
    doc.load_string(R"(<suburbs>
        <suburb code="1" name="Zetland" postcode="2017"/>
        <SUBURB code="2" name="alexandria" postcode="2015"/>
        <other code="9" name="Not a suburb"/>
        <suburb code="5" name="   " postcode="2000"/>
        <suburb code="3" name="Botany" postcode="2019"/>
        <suburb code="4" name="ALEXANDRIA" postcode="2015"/>
    </suburbs>)");
    // The result counts the suburbs stored, not the index entries. Of six elements, the one named
    // "other" and the one with a blank name are skipped, while the upper-case SUBURB is accepted.
    // That leaves 4, of which the index shows 3.
    EXPECT_EQ(LoadSuburbElements(4, doc.document_element()), 4);
    EXPECT_EQ(CompanySuburbs[4].size(), 4);
    EXPECT_EQ(SuburbIndex[4].texts(), QStringList({"alexandria 2015", "Botany 2019", "Zetland 2017"}));
    EXPECT_EQ(SuburbIndex[4].object(0).get(), CompanySuburbs[4].at(1).get());
    EXPECT_EQ(SuburbIndex[4].indexOf("botany 2019"), 1);
    EXPECT_FALSE(GetSuburb(4, 5));
    // The table holds separate objects with the same values.
    ASSERT_TRUE(GetSuburb(4, 4));
    // The index and the company list share one object, but the table has its own, just as with
    // single additions.
    EXPECT_NE(GetSuburb(4, 2).get(), CompanySuburbs[4].at(1).get());
    EXPECT_EQ(GetSuburb(4, 2)->name.str(), QStringLiteral("alexandria"));

    // Camperdown must slot in between existing entries, and "botany 2019" must be refused as equal
    // to code 3. Both work only if the bulk load left the index properly ordered.
    Add(4, R"(<suburb code="6" name="Camperdown" postcode="2050"/>)");
    Add(4, R"(<suburb code="7" name="botany" postcode="2019"/>)");
    EXPECT_EQ(SuburbIndex[4].texts(),
              QStringList({"alexandria 2015", "Botany 2019", "Camperdown 2050", "Zetland 2017"}));
    EXPECT_EQ(SuburbIndex[4].object(1)->code, 3);
}

TEST_F(SuburbTableTest, ReplyLoadedAtOnceMatchesOneByOneOnManyNames)
{
    static const char *const names[] = {"Ash", "bel", "Bay", "BLACK", "brook", "Éden", "eden", "Ölby", "Zed",
                                        "ash", "O'Neil", "St Kilda", "st. kilda", "Mc Gee", "McGee", "Ñandu"};
    QByteArray text = "<suburbs>";
    // The pair of names depends only on i modulo 16 and every third row has no postcode, so texts
    // repeat often. Rows 0 and 48 both read "Ash Ash", and the index must keep code 1 and drop
    // code 49.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral(R"(<suburb code="%1" name="%2 %3" postcode="%4"/>)")
                    .arg(i + 1)
                    .arg(QString::fromUtf8(names[i % 16]))
                    .arg(QString::fromUtf8(names[(i * 7) % 16]))
                    .arg(i % 3 == 0 ? 0 : 2000 + (i * 13) % 50)
                    .toUtf8();
    text += "</suburbs>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.constData()));
    LoadSuburbElements(5, doc.document_element());
    for (pugi::xml_node e : doc.document_element().children())
        AddSuburbToIndex(6, std::make_shared<TSuburb>(e));
    EXPECT_EQ(SuburbIndex[5].texts(), SuburbIndex[6].texts());
    // This stops the test when the counts differ, so the loop below cannot read past the end of
    // the shorter index.
    ASSERT_EQ(SuburbIndex[5].count(), SuburbIndex[6].count());
    // The codes tell which of several equal texts was kept, which the texts alone may not reveal.
    for (int i = 0; i < SuburbIndex[5].count(); ++i)
        EXPECT_EQ(SuburbIndex[5].object(i)->code, SuburbIndex[6].object(i)->code) << i;
}

// Each set of awkward texts is indexed alike at once and one by one.
TEST_F(SuburbTableTest, ReplyLoadedAtOnceMatchesOneByOneOnEveryKindOfText)
{
    for (const std::vector<SuburbIndexCase> &set : SuburbIndexCaseSets())
        ExpectBulkIndexMatchesOneByOne(set);
    // All the sets as one reply.
    std::vector<SuburbIndexCase> all;
    // Joined sets let texts from different sets meet and compete in one index. The helper numbers
    // the codes afresh and resets the table itself, so the suburbs from SetUp play no part.
    for (const std::vector<SuburbIndexCase> &set : SuburbIndexCaseSets())
        all.insert(all.end(), set.begin(), set.end());
    ExpectBulkIndexMatchesOneByOne(all);
}

TEST_F(SuburbTableTest, FillSuburbListBySite)
{
    // With false, only suburbs with siteid 0 are taken: codes 1 and 3. Code 2 has siteid 2 and
    // code 25000 has siteid 1, so they appear only with true.
    FillSuburbList(0, false);
    ASSERT_TRUE(SuburbList);
    QList<int> codes;
    for (const auto &s : *SuburbList)
        codes << s->code;
    EXPECT_EQ(codes, QList<int>({1, 3}));
    FillSuburbList(0, true);
    codes.clear();
    for (const auto &s : *SuburbList)
        codes << s->code;
    EXPECT_EQ(codes, QList<int>({1, 2, 3, 25000}));
    // An unknown company empties the shared list, so entries of the previous company do not
    // linger.
    FillSuburbList(16, true);
    EXPECT_TRUE(SuburbList->isEmpty());
}

TEST_F(SuburbTableTest, SortModesAndAbbreviationSearch)
{
    Add(4, R"(<suburb code="1" name="bravo" abbrev="ZB" postcode="3200"/>)");
    Add(4, R"(<suburb code="2" name="Alpha" abbrev="yb" postcode="3100"/>)");
    Add(4, R"(<suburb code="3" name="alpha" abbrev="XA" postcode="3300"/>)");
    Add(4, R"(<suburb code="4" name="Charlie" abbrev="A_" postcode="800"/>)");
    FillSuburbList(4, true);
    auto codes = [](const QList<TSuburbPtr> &list) {
        QList<int> out;
        for (const auto &s : list)
            out << s->code;
        return out;
    };
    // The postcodes order as numbers, 800, 3100, 3200, 3300, which gives codes 4, 2, 1, 3. A
    // comparison as text would put 800 last.
    SortSuburbs(4, 1); // postcode
    EXPECT_EQ(codes(*SuburbList), QList<int>({4, 2, 1, 3}));
    EXPECT_EQ(codes(CompanySuburbs[4]), QList<int>({4, 2, 1, 3}));
    // "Alpha" and "alpha" tie when case is ignored, so the abbreviations decide: XA comes before
    // yb, hence code 3 before code 2.
    SortSuburbs(4, 0); // name, then abbreviation
    EXPECT_EQ(codes(*SuburbList), QList<int>({3, 2, 1, 4}));
    // The setting changes what mode 1 sorts by, from postcode to abbreviation. The searches below
    // run on the list in that order.
    UsaSettings = true;
    SortSuburbs(4, 1); // abbreviation, ignoring case
    EXPECT_EQ(codes(*SuburbList), QList<int>({4, 3, 2, 1}));
    EXPECT_EQ(FindSuburbByAbbrev("xa")->code, 3);
    EXPECT_EQ(FindSuburbByAbbrev("YB")->code, 2);
    // "XB" falls between two entries and "ZZ" after the last one. Both must give a null pointer,
    // not a neighbour.
    EXPECT_FALSE(FindSuburbByAbbrev("XB"));
    EXPECT_FALSE(FindSuburbByAbbrev("ZZ"));
}

// Names are kept as Windows-1252 bytes; sorting them orders them exactly as
// their texts (code units, a to z folded), special characters included.
TEST_F(SuburbTableTest, SortByNameOrdersStoredTextsAsTheirTexts)
{
    const QStringList names = {"Šibenik", "zebra", "Zed", "€uro", "Œuvre", "éclair", "Eclair", "apple", "Äpfel",
                               "O'Brien", "OBrien", "ob"};
    for (int i = 0; i < names.size(); ++i)
        AddSuburbToIndex(7, std::make_shared<TSuburb>([&] {
            TSuburb s;
            s.code = i + 1;
            s.name = names[i];
            return s;
        }()));
    FillSuburbList(7, true);
    SortSuburbs(7, 0);
    QStringList sorted;
    for (const TSuburbPtr &s : *SuburbList)
        sorted << s->name.str();
    QStringList expected = names;
    // The expected order folds a to z to capitals and then compares code units, so "O'Brien" comes
    // before "ob" and "ob" before "OBrien". The euro sign is the telling case: its Windows-1252
    // byte 0x80 is below that of é, 0xE9, but its code unit 0x20AC is above 0x00E9. Sorting by the
    // raw bytes would put "€uro" too early.
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        auto fold = [](QString t) {
            for (QChar &c : t)
                if (c.unicode() >= u'a' && c.unicode() <= u'z')
                    c = QChar(char16_t(c.unicode() - 32));
            return t;
        };
        return fold(a) < fold(b);
    });
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(SuburbList->first()->name, QStringLiteral("apple"));
}

// Many names that agree for sixteen characters and more, the same name in
// other letter cases, with equal and different abbreviations, special
// characters, short names and names of the full width: the name order is
// a stable sort by the name, then the abbreviation, each compared as
// CompareFolded compares their texts; the shared list of the company's own
// suburbs follows it. The start of each name compares with a typed text as
// CompareFolded compares the name cut to the text's length.
TEST_F(SuburbTableTest, NameOrderIsAStableSortByNameThenAbbreviation)
{
    // Many of these names differ only near the end, and some pass the width: the 25 characters of
    // the last start plus " Park Rise" make 35, cut to 30. Eight starts, seven ends and seven
    // abbreviations give at most 392 combinations, so 3000 suburbs contain many full ties, which
    // only a stable sort leaves in order.
    const char *const starts[] = {"Glenwood Heights Nort", "glenwood heights nort", "Glenwood Height", "Glen",
                                  "Ölby Ridge Waters Junct", "olby", "ZZ", "St Kilda East Beach Point"};
    const char *const ends[] = {"", "h", "H", "hern", " Park Rise", "a", "é"};
    const char *const abbrevs[] = {"", "A", "a", "B", "GW1", "gw1", "Zz"};
    // The fixed seed makes the generator give the same numbers in each run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    QList<TSuburbPtr> made;
    for (int i = 0; i < 3000; ++i) {
        TSuburb s;
        s.code = i + 1;
        s.comp = int(rng() % 3 == 0);
        s.name = QString::fromUtf8(starts[rng() % std::size(starts)]) + QString::fromUtf8(ends[rng() % std::size(ends)]);
        s.abbrev = QString::fromUtf8(abbrevs[rng() % std::size(abbrevs)]);
        made << std::make_shared<TSuburb>(s);
        AddSuburbToIndex(8, made.back());
    }
    const int company = 8;
    ASSERT_EQ(CompanySuburbs[company].size(), 3000);
    // The expected orders, from the company's order as it stands.
    auto byName = [](const TSuburbPtr &a, const TSuburbPtr &b) {
        const int c = CompareFolded(a->name.str(), b->name.str());
        return c != 0 ? c < 0 : CompareFolded(a->abbrev.str(), b->abbrev.str()) < 0;
    };
    // The copy is taken before SortSuburbs runs, because the order of ties depends on the order in
    // which they stood before the sort.
    QList<TSuburbPtr> all = CompanySuburbs[company];
    std::stable_sort(all.begin(), all.end(), byName);
    QList<TSuburbPtr> own;
    // Filtering the sorted list keeps its order, so the suburbs with comp 0 need no sort of their
    // own.
    for (const TSuburbPtr &s : all)
        if (s->comp == 0)
            own << s;
    // The fill comes first so that the sort has both the company list and the shared list to
    // order.
    FillSuburbList(company, false);
    SortSuburbs(company, 0);
    auto codes = [](const QList<TSuburbPtr> &list) {
        QList<int> out;
        for (const TSuburbPtr &s : list)
            out << s->code;
        return out;
    };
    EXPECT_EQ(codes(CompanySuburbs[company]), codes(all));
    EXPECT_EQ(codes(*SuburbList), codes(own));
    // Refilled over the list it already holds, and over another one.
    FillSuburbList(company, false);
    // No sort follows these refills. The name order has to come from the company list, which the
    // sort above also reordered.
    EXPECT_EQ(codes(*SuburbList), codes(own));
    FillSuburbList(company, true);
    EXPECT_EQ(codes(*SuburbList), codes(all));
    FillSuburbList(company, false);
    EXPECT_EQ(codes(*SuburbList), codes(own));

    // The empty text matches every name. "glenwood heights northa" has 23 characters, one more
    // than the name "Glenwood Heights North", which is then compared whole and comes out smaller.
    // "z{" tests a character just above the folded range.
    const QStringList typed = {"", "g", "GLENWOOD HEIGHTS NORTH", "glenwood heights northa", "Glenwood Heights North",
                               "ölby", "Olby", "zz", "z{", "St Kilda East Beach Point", "a"};
    for (const TSuburbPtr &s : made)
        for (const QString &t : typed) {
            const int want = CompareFolded(s->name.str().left(t.size()), t);
            const int got = CompareNameStart(*s, t);
            // Only the signs are compared, each reduced to -1, 0 or 1, since the two functions may
            // return different magnitudes.
            ASSERT_EQ(got < 0 ? -1 : got > 0, want < 0 ? -1 : want > 0) << s->name.str().toStdString() << " / "
                                                                       << t.toStdString();
        }
}

TEST(SuburbTable, PostcodeToState)
{
    // Many cases sit on both sides of a range edge: 2619 is ACT and 2620 NSW, 299 is ACT and 300
    // NT, 999 is NT and 1000 has no state. Zero, negative and unassigned postcodes give an empty
    // text.
    const std::pair<int, const char *> cases[] = {
        {2600, "ACT"}, {2620, "NSW"}, {2920, "ACT"}, {2921, "NSW"}, {200, "ACT"}, {150, "NT"},
        {800, "NT"},   {1500, ""},    {7999, "TAS"}, {8000, ""},    {0, ""},     {-5, ""},
        {2000, "NSW"}, {2619, "ACT"}, {2899, "NSW"}, {3000, "VIC"}, {4000, "QLD"}, {5000, "SA"},
        {6999, "WA"},  {299, "ACT"},  {300, "NT"},   {999, "NT"},   {1000, ""},  {1, "NT"}};
    for (const auto &[postcode, state] : cases)
        EXPECT_EQ(PostcodeToState(postcode), QString(state)) << postcode;
}

TEST(SuburbTable, SortAndSearchBeforeAnyFill)
{
    // Nothing has created the shared list yet: no crash, nothing found.
    SuburbList.reset();
    SortSuburbs(0, 0);
    EXPECT_FALSE(FindSuburbByAbbrev("MEL"));
    // Neither sorting nor searching may create the list as a side effect; it is still null
    // afterwards.
    EXPECT_FALSE(SuburbList);
}

// The suburb reader walks the attributes once: it must read what the named
// look-ups read (the first of two equal names, exact letter case, texts
// trimmed and cut to their width in Windows-1252).
TEST_F(SuburbTableTest, ReadsAttributesAsTheNamedLookUpsDo)
{
    // The repeated attributes carry different values to show which one is read: code gives 4, not
    // 5, and lat gives -33.9, not 1. CODE in capitals is a different name and must be ignored.
    const TSuburbPtr s = Make(R"(<suburb long="151.2" CODE="9" code="4" code="5" lat="-33.9" lat="1" )"
                              R"(name="  Café  Crème  " abbrev="ÉTÉ – ÖÄÜ €" name="Second" zone="7" )"
                              R"(siteid="3" uses="-2" postcode="0800" extra="x"/>)");
    EXPECT_EQ(s->code, 4);
    EXPECT_EQ(s->use, -2);
    // Only the outer blanks are trimmed; the two blanks inside the name stay.
    EXPECT_EQ(s->name.str(), QString::fromUtf8("Café  Crème"));
    // The text has 11 characters, so the cut removes the euro sign and leaves a blank at the end.
    // That blank stays because trimming happens before the cut.
    EXPECT_EQ(s->abbrev.str(), QString::fromUtf8("ÉTÉ – ÖÄÜ "));  // cut to 10 characters
    // The leading zero does not make the number octal: "0800" reads as 800.
    EXPECT_EQ(s->postcode, 800);
    EXPECT_EQ(s->zone, 7);
    EXPECT_EQ(s->comp, 3);
    EXPECT_DOUBLE_EQ(s->slat, -33.9);
    EXPECT_DOUBLE_EQ(s->slong, 151.2);

    // Names as the text reader gives them, in ASCII, other scripts and blanks.
    const char *const names[] = {"Plain", "  padded\t", "Thirty-one characters long name", "日本 Town",
                                 "Zoë's Ridge – North", "\xC2\xA0", "   ", "Ünterwald Eßlingen Große Höhe!"};
    // Each name is read by the constructor and by GetAttrText, and the results must agree. The
    // samples include 31 characters, which lose one, and a 30-character name that is longer in
    // UTF-8 bytes, so the width must count characters.
    for (const char *n : names) {
        pugi::xml_document doc;
        pugi::xml_node e = doc.append_child("suburb");
        e.append_attribute("name") = n;
        TSuburb viaNames;
        viaNames.name = GetAttrText(e, "name");
        EXPECT_EQ(TSuburb(e).name, viaNames.name) << n;
        // A name made only of blanks, the no-break space included, must count as blank, because
        // the loader leaves out suburbs without a name.
        EXPECT_EQ(TSuburb(e).name.isBlank(), viaNames.name.trimmed().isEmpty()) << n;
    }
}
