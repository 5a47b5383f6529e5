// The suburb index under an Australian English locale, whose collation
// weighs accents apart from the letters they sit on: a reply's index filled
// at once still equals the index filled one suburb at a time, for plain
// texts and accented ones alike.
#include "SuburbIndexCases.h"

#include <QCoreApplication>
#include <QLocale>

TEST(SuburbIndexUnderLocale, ReplyLoadedAtOnceMatchesOneByOne)
{
    for (const std::vector<SuburbIndexCase> &set : SuburbIndexCaseSets())
        ExpectBulkIndexMatchesOneByOne(set);
    std::vector<SuburbIndexCase> all;
    for (const std::vector<SuburbIndexCase> &set : SuburbIndexCaseSets())
        all.insert(all.end(), set.begin(), set.end());
    ExpectBulkIndexMatchesOneByOne(all);
}

TEST(SuburbIndexUnderLocale, AccentsSortWithTheirLetters)
{
    UsaSettings = false;
    InitSuburbTable();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<suburbs><suburb code="1" name="Eb"/><suburb code="2" name="Éa"/>)"
                                R"(<suburb code="3" name="Ea"/></suburbs>)"));
    LoadSuburbElements(3, doc.document_element());
    EXPECT_EQ(SuburbIndex[3].texts(), QStringList({"Ea", "Éa", "Eb"}));
}

int main(int argc, char **argv)
{
    // The index's collator takes the default locale when first used.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
