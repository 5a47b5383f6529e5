#pragma once
// Suburb sets whose index, filled at once from a reply, must equal the index
// filled one suburb at a time (the collator's order, the first of equal
// texts kept): letter case, prefixes, punctuation, blanks, digits, accented
// and other Windows-1252 letters, names cut at 30 characters.
#include "core/Globals.h"
#include "core/Suburbs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

struct SuburbIndexCase
{
    const char *name; // UTF-8
    int postcode;
    const char *abbrev;
};

inline const std::vector<std::vector<SuburbIndexCase>> &SuburbIndexCaseSets()
{
    static const std::vector<std::vector<SuburbIndexCase>> sets = {
        // letter case and duplicates: the first of equal texts is kept
        {{"Ash", 2000, "ny"}, {"ASH", 2000, "NY"}, {"ash", 2000, "Ny"}, {"Ash", 200, "ca"}, {"Ash", 0, "NY"},
         {"aSh", 0, "nY"}, {"Ash", 20000, "nyc"}, {"Bay", 2000, "ny"}},
        // prefixes, punctuation and blanks
        {{"Ash Grove", 3000, "AG"}, {"Ashgrove", 3000, "AG"}, {"Ash-Grove", 3000, "AG"}, {"Ash.Grove", 3000, "A.G"},
         {"Ash's", 3000, "AS"}, {"O'Connor", 2602, "OC"}, {"Oconnor", 2602, "oc"}, {"O Connor", 2602, "O C"},
         {"O  Connor", 2602, "O  C"}, {"Ash", 3000, "A"}, {"Ash Grove North", 3000, "AGN"}, {"St Kilda", 3182, "SK"},
         {"St. Kilda", 3182, "S.K"}, {"st kilda", 3182, "sk"}, {"Mc Gee", 4000, "MG"}, {"McGee", 4000, "MG"},
         {"A(B)", 1, "("}, {"A[B]", 1, "["}, {"A&B", 1, "&"}, {"A_B", 1, "_"}, {"A~B", 1, "~"}, {"A/B", 1, "/"}},
        // digits in names and tails
        {{"Area 51", 51, "A51"}, {"Area 5", 511, "A5"}, {"Area 9", 5, "A9"}, {"Area 10", 800, "A10"},
         {"Area", 8000, "A"}, {"Area", 80, "a"}, {"Area 51", 5, "a51"}, {"2nd Street", 2, "2S"}, {"1st", 1, "1"}},
        // accented and other Windows-1252 letters
        {{"Éden", 3000, "ÉD"}, {"eden", 3000, "ed"}, {"Edenx", 3000, "EX"}, {"Eden", 3001, "ED"},
         {"Ëden", 3000, "ËD"}, {"Éa", 1, "É"}, {"Eb", 1, "E"}, {"Straße", 1010, "STR"}, {"STRASSE", 1010, "str"},
         {"Strasse", 1010, "Str"}, {"µ Town", 7, "µ"}, {"Œuvre", 8, "Œ"}, {"oeuvre", 8, "oe"}, {"Ÿork", 9, "Ÿ"},
         {"ÿork", 9, "ÿ"}, {"York", 9, "Y"}, {"Šabac", 10, "Š"}, {"sabac", 10, "s"}, {"Ñandu", 11, "Ñ"},
         {"Nandu", 11, "N"}, {"Ölby", 12, "Ö"}, {"Olby", 12, "O"}, {"Zed", 13, "Z"}, {"Æro", 14, "Æ"},
         {"Aero", 14, "AE"}, {"Åre", 15, "Å"}, {"Are", 15, "A"}, {"Þing", 16, "Þ"}, {"€uro", 17, "€"}},
        // names cut at 30 characters: texts equal after the cut
        {{"Abcdefghijklmnopqrstuvwxyz Long One", 5000, "L1"},
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ LONG TWO", 5000, "L2"},
         {"Abcdefghijklmnopqrstuvwxyz Lo", 5000, "L3"},
         {"Abcdefghijklmnopqrstuvwxyz Lon", 5000, "L4"},
         {"Abcdefghijklmnopqrstuvwxyz L", 5000, "L5"}},
    };
    return sets;
}

// Loads each set at once into company 5 and one by one into company 6, with
// and without UsaSettings, and compares the two indexes entry by entry.
inline void ExpectBulkIndexMatchesOneByOne(const std::vector<SuburbIndexCase> &set)
{
    for (const bool usa : {false, true}) {
        UsaSettings = usa;
        InitSuburbTable();
        QByteArray text = "<suburbs>";
        int code = 0;
        for (const SuburbIndexCase &c : set)
            text += QStringLiteral(R"(<suburb code="%1" name="%2" postcode="%3" abbrev="%4"/>)")
                        .arg(++code)
                        .arg(QString::fromUtf8(c.name))
                        .arg(c.postcode)
                        .arg(QString::fromUtf8(c.abbrev))
                        .toUtf8();
        text += "</suburbs>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.constData()));
        EXPECT_EQ(LoadSuburbElements(5, doc.document_element()), int(set.size()));
        for (pugi::xml_node e : doc.document_element().children())
            AddSuburbToIndex(6, std::make_shared<TSuburb>(e));
        EXPECT_EQ(SuburbIndex[5].texts(), SuburbIndex[6].texts()) << "usa " << usa;
        ASSERT_EQ(SuburbIndex[5].count(), SuburbIndex[6].count());
        for (int i = 0; i < SuburbIndex[5].count(); ++i) {
            EXPECT_EQ(SuburbIndex[5].object(i)->code, SuburbIndex[6].object(i)->code)
                << "usa " << usa << ", entry " << i << ": " << qPrintable(SuburbIndex[5].text(i));
            EXPECT_EQ(SuburbIndex[5].indexOf(SuburbIndex[6].text(i)), i);
        }
    }
    UsaSettings = false;
}
