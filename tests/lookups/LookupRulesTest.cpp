// The rules of the job-modify look-ups without a server: the cubic
// calculator's lines, weights, totals and "DIM" notes; the suburb picker's
// postcode mode; the frequent address reply forms and the locate rule; the
// pick-up note and the cubic request of a saved job.
#include "screens/jobmodify/JobEditSession.h"
#include "screens/jobmodify/TFCubicDimentions.h"
#include "screens/jobmodify/TFJobModSetSuburb.h"
#include "screens/lookups/TFAddressSearch.h"

#include "ModalDialogRun.h"

#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "model/TDimensions.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TCubic Line(qint64 items, qint64 l, qint64 w, qint64 h, double grams, qint64 conv = 0)
{
    TCubic c;
    c.items = items;
    c.length = l;
    c.width = w;
    c.height = h;
    c.weight = grams;
    c.conv = conv;
    return c;
}

// The caller owns the note. The dialog is handed raw pointers, so the returned object has to be
// kept for as long as the dialog uses it.
std::unique_ptr<TNote> Note(const QString &text)
{
    auto n = std::make_unique<TNote>();
    n->code = QStringLiteral("DIM");
    n->note = text;
    return n;
}

// The charge weight is the larger of the dead weight and volume times factor. For the first case 2
// x 1.00 x 0.50 x 0.40 m is 0.40, times 250 gives 100 kg, which beats the 30 kg entered; with 120
// kg entered the dead weight wins.
TEST(CubicDimensions, LinesShowVolumeConversionAndChargeWeight)
{
    struct Case {
        const char *what;
        TCubic line;
        double serverFactor;
        const char *volume, *conv, *weight, *charge;
    };
    // The fraction of a server factor is cut, not rounded: 166.6 computes as 166, so one cubic
    // metre charges 166 kg. The weight text stays in grams up to and including 1000 and changes to
    // kilograms with two decimals just above it.
    const Case cases[] = {
        {"cubic weight above the dead weight", Line(2, 100, 50, 40, 30000), 250, "0.40", "250", "30.00 kg",
         "100.00 kg"},
        {"dead weight above the cubic weight", Line(2, 100, 50, 40, 120000), 250, "0.40", "250", "120.00 kg",
         "120.00 kg"},
        {"the line's own factor wins", Line(1, 100, 100, 100, 0, 100), 250, "1.00", "100", "0 g", "100.00 kg"},
        {"a fractional server factor computes whole", Line(1, 100, 100, 100, 0), 166.6, "1.00", "166", "0 g",
         "166.00 kg"},
        {"exactly 1000 g", Line(1, 0, 0, 0, 1000), 250, "0.00", "250", "1000 g", "1000 g"},
        {"just above 1000 g", Line(1, 0, 0, 0, 1000.5), 250, "0.00", "250", "1.00 kg", "1.00 kg"},
    };
    for (const Case &c : cases) {
        TFCubicDimentions d;
        // The factor is set by hand, as the look-up that normally supplies it does not run here.
        // It must be in place before ShowLine, which computes with it.
        d._cubic = c.serverFactor;
        d.cubics[1] = c.line;
        d.ShowLine(1);
        EXPECT_EQ(d.parea[1]->text(), QString::fromLatin1(c.volume)) << c.what;
        EXPECT_EQ(d.pconv[1]->text(), QString::fromLatin1(c.conv)) << c.what;
        EXPECT_EQ(d.pweight[1]->text(), QString::fromLatin1(c.weight)) << c.what;
        EXPECT_EQ(d.pcweight[1]->text(), QString::fromLatin1(c.charge)) << c.what;
        // Shown again, the line keeps computing with the same factor.
        d.ShowLine(1);
        EXPECT_EQ(d.pconv[1]->text(), QString::fromLatin1(c.conv)) << c.what;
    }
}

TEST(CubicDimensions, TotalsCountTheShownChargeWeights)
{
    struct Case {
        std::vector<double> grams;
        double total;
        int kilograms;
        const char *shown;
    };
    // The total is summed from the weights as displayed, so rounding in the display carries into
    // it: 1499 g displays as 1.50 kg and adds 1500. Weights of 1000 g or less display in whole
    // grams here and add up exactly, 1000 + 490 = 1490. A total of zero displays as blank.
    const Case cases[] = {
        {{1000, 490}, 1490, 1, "1.49 kg"},
        {{1000, 500}, 1500, 2, "1.50 kg"},
        {{1499}, 1500, 2, "1.50 kg"}, // shown as 1.50 kg, so counted as 1500 g
        {{}, 0, 0, ""},
    };
    for (const Case &c : cases) {
        TFCubicDimentions d;
        // The dialog's lines count from 1, hence the shift by one. The case without weights never
        // calls ShowLine, so it also covers totals over lines that were not displayed.
        for (size_t i = 0; i < c.grams.size(); ++i) {
            d.cubics[i + 1] = Line(1, 0, 0, 0, c.grams[i]);
            d.ShowLine(int(i) + 1);
        }
        d.CalculateTotals();
        EXPECT_DOUBLE_EQ(d._totalWeight, c.total) << c.shown;
        // Whole kilograms are rounded to the nearest: 1490 g gives 1 and 1500 g gives 2.
        EXPECT_EQ(TFCubicDimentions::WholeKilograms(d._totalWeight), c.kilograms) << c.shown;
        EXPECT_EQ(d.TotalWeight->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(d._totalPieces, int(c.grams.size()));
    }
}

TEST(CubicDimensions, WeightTexts)
{
    struct Case {
        const char *text;
        double typed;   // as typed into a weight box
        double shown;   // as read back from a shown text
    };
    // The two readers differ on purpose in this table. A bare number is kilograms when typed (12.5
    // gives 12500) but grams when read back (12.5 stays 12.5). Typed text may join the unit to the
    // number and use capitals; the read-back accepts only the form the display writes, with a
    // blank before the unit, and gives 0 for the rest.
    const Case cases[] = {
        {"12.5 kg", 12500, 12500}, {"12.5", 12500, 12.5},  {"500 g", 500, 500}, {"12.5kg", 12500, 0},
        {"500g", 500, 0},          {"", 0, 0},             {"abc", 0, 0},       {" 2 KG ", 2000, 0},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(TFCubicDimentions::TypedWeight(QString::fromLatin1(c.text)), c.typed) << c.text;
        EXPECT_DOUBLE_EQ(TFCubicDimentions::GetWeightFromString(QString::fromLatin1(c.text)), c.shown) << c.text;
    }
}

TEST(CubicDimensions, LeavingBoxesUpdatesTheLine)
{
    TFCubicDimentions d;
    d._cubic = 250;
    d.cubics[1] = Line(3, 100, 50, 40, 0);
    d.ShowLine(1);
    struct Step {
        QLineEdit *box;
        const char *text;
        qint64 items, length;
        double weight;
    };
    // The steps run on one dialog and build on each other, so their order matters: items stay 4
    // and the length stays 0 in the later rows because nothing resets them.
    const Step steps[] = {
        {d.pitems[1], "", 3, 100, 0},        // a blank items box keeps the items
        {d.pitems[1], "4", 4, 100, 0},
        {d.plength[1], "", 4, 0, 0},         // a blank length is 0
        {d.pweight[1], "12.5kg", 4, 0, 12500},
        {d.pweight[1], "500g", 4, 0, 500},
    };
    for (const Step &s : steps) {
        s.box->setText(QString::fromLatin1(s.text));
        // LineExit is told which box was left and takes over that box's text; the line's other
        // values must survive, which is why each step checks all three.
        d.LineExit(1, s.box);
        EXPECT_EQ(d.cubics[1].items, s.items) << s.text;
        EXPECT_EQ(d.cubics[1].length, s.length) << s.text;
        EXPECT_DOUBLE_EQ(d.cubics[1].weight, s.weight) << s.text;
    }
    EXPECT_EQ(d.pitems[1]->text(), QStringLiteral("4"));
    // LineExit refreshes the totals itself; CalculateTotals is not called in this test.
    EXPECT_EQ(d.totalPieces->text(), QStringLiteral("4"));
}

// A note gives its dimensions in metres as height x width x length, and the line stores whole
// centimetres. A weight without a unit is grams here, so 900 stays 900, while 15 kg becomes 15000.
// Fields absent from the note end up 0 or empty.
TEST(CubicDimensions, DimNotes)
{
    struct Case {
        const char *note;
        bool used;
        int position;
        qint64 items, height, width, length, conv;
        double grams;
        const char *description, *dgClass;
    };
    // 0.29 and 0.57 are values that binary floating point puts just under 29 and 57 once
    // multiplied by 100, so plain truncation would store 28 and 56. Position 10 is refused because
    // positions count from 0 and the dialog has ten lines.
    const Case cases[] = {
        {"Position: 2\nItems: 4\nDimensions: 1.20 x 0.80 x 0.50\nWeight: 15 kg\nDescription: Crated pumps\nDG Class: 3",
         true, 2, 4, 120, 80, 50, 0, 15000, "Crated pumps", "3"},
        {"Items: 1\nWeight: 900\nCubic Conversion: 333", true, 0, 1, 0, 0, 0, 333, 900, "", ""},
        {"Items: 2\nDimensions: 0.29 x 0.57", true, 0, 2, 29, 57, 0, 0, 0, "", ""},
        {"Position: 10\nItems: 5", false, 10, 0, 0, 0, 0, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        TCubic line;
        // Starting at -1 proves that the parser writes the position in each case: 0 when the note
        // has none, and the number read even when the note is refused.
        int position = -1;
        EXPECT_EQ(TFCubicDimentions::ParseDIMNote(QString::fromLatin1(c.note), line, &position), c.used) << c.note;
        EXPECT_EQ(position, c.position) << c.note;
        if (!c.used)
            continue;
        EXPECT_EQ(line.items, c.items) << c.note;
        EXPECT_EQ(line.height, c.height) << c.note;
        EXPECT_EQ(line.width, c.width) << c.note;
        EXPECT_EQ(line.length, c.length) << c.note;
        EXPECT_EQ(line.conv, c.conv) << c.note;
        EXPECT_DOUBLE_EQ(line.weight, c.grams) << c.note;
        EXPECT_EQ(line.description, QString::fromLatin1(c.description)) << c.note;
        EXPECT_EQ(line.dgClass, QString::fromLatin1(c.dgClass)) << c.note;
    }
}

// Without a link the look-up fails: the dialog says so and still shows the
// lines it holds (notes or the caller's), computed with their own factors.
class CubicWithoutLink : public ::testing::Test {
protected:
    // Clearing the global link makes the look-up fail. The fallback answer closes the resulting
    // message box, which would otherwise wait for a user.
    void SetUp() override
    {
        saved = FQivP;
        FQivP = nullptr;
        answers.fallback = MsgResult::Ok;
    }
    // The link is a global shared with other tests, so the previous value has to be put back.
    void TearDown() override { FQivP = saved; }
    TFQivP *saved = nullptr;
    ScriptedMessageAnswerer answers;
};

TEST_F(CubicWithoutLink, NotesAtScatteredPositionsShowUpToTheLastLine)
{
    auto a = Note(QStringLiteral("Position: 0\nItems: 1\nWeight: 1 kg"));
    auto b = Note(QStringLiteral("Position: 1\nItems: 2\nWeight: 2 kg"));
    auto c = Note(QStringLiteral("Position: 5\nItems: 3\nWeight: 3 kg"));
    TFCubicDimentions d;
    // The notes are declared before the dialog, so they are destroyed after it and these raw
    // pointers stay valid throughout.
    d.anote = {a.get(), b.get(), c.get()};
    d.FormShow();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to Get Cubic Info")});
    for (int n : {1, 2, 6})
        EXPECT_FALSE(d.pitems[n]->text().isEmpty()) << n;
    EXPECT_EQ(d.pitems[7]->text(), QString());
    EXPECT_EQ(d._totalPieces, 6);
    EXPECT_DOUBLE_EQ(d._totalWeight, 6000);
}

TEST_F(CubicWithoutLink, EntryReturnsItsLinesAndKeepsThoseBeyondTheTenth)
{
    std::vector<TCubic> lines;
    // Each line carries its own factor, since no server factor arrives. Its cubic weight is 0.001
    // x 250 = 0.25 kg, below even the lightest dead weight of 1 kg, so the dead weights are what
    // gets totalled.
    for (int i = 1; i <= 11; ++i)
        lines.push_back(Line(1, 10, 10, 10, 1000.0 * i, 250));
    int weight = -1, pieces = -1;
    {
        DialogRun<TFCubicDimentions> run([](TFCubicDimentions &d) {
            QTRY_COMPARE_WITH_TIMEOUT(d.pitems[10]->text(), QStringLiteral("1"), 3000);
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        ASSERT_TRUE(ShowCubicDimensions({}, QStringLiteral("ACME"), QStringLiteral("STD"), lines, weight, pieces));
    }
    EXPECT_EQ(pieces, 10);
    EXPECT_EQ(weight, 55); // 1 + 2 + ... + 10 kg, the lines' dead weights
    ASSERT_EQ(lines.size(), 11u);
    // The dialog has room for ten lines. The eleventh is neither counted in the totals nor
    // dropped: it comes back at the end with its 11 kg.
    EXPECT_DOUBLE_EQ(lines.back().weight, 11000);
}

TEST(SuburbPicker, PostcodeModeFollowsTheText)
{
    // The whole text has to read as a number, with a leading plus allowed. One letter, a lone plus
    // or an empty text means a search by name.
    const std::pair<const char *, bool> cases[] = {{"3000", true}, {"+3000", true}, {"Rich", false},
                                                   {"30a", false}, {"+", false},    {"", false}};
    for (const auto &[text, postcode] : cases)
        EXPECT_EQ(TFJobModSetSuburb::IsPostcodeText(QString::fromLatin1(text)), postcode) << text;
}

TEST(FrequentAddresses, BothReplyFormsAndOthers)
{
    struct Case {
        const char *what;
        const char *reply;
        QStringList names;
    };
    // Addresses sit either inside an outer COMMON element or directly under customer. Element
    // names match in any case, other elements are passed over, and the reply's order is kept (B
    // before A). A missing or empty customer gives an empty list, not an error.
    const Case cases[] = {
        {"wrapped", "<qiv><customer><COMMON><COMMON name=\"B\"/><COMMON name=\"A\" addr1=\"1 St\" postcode=\"3000\"/>"
                    "</COMMON></customer></qiv>",
         {"B", "A"}},
        {"flat", "<qiv><customer><COMMON name=\"B\"/><COMMON name=\"A\"/></customer></qiv>", {"B", "A"}},
        {"flat after another element", "<qiv><customer><status/><COMMON name=\"C\"/><other name=\"X\"/>"
                                       "<common name=\"D\"/></customer></qiv>",
         {"C", "D"}},
        {"no customer", "<qiv><other/></qiv>", {}},
        {"empty customer", "<qiv><customer/></qiv>", {}},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.reply)) << c.what;
        QStringList names;
        for (const TAddress &a : TFAddressSearch::ReadAddresses(doc.document_element()))
            names << a.name;
        EXPECT_EQ(names, c.names) << c.what;
    }
    pugi::xml_document doc;
    doc.load_string("<qiv><customer><COMMON><COMMON name=\"A\" addr1=\"1 St\" addr4=\"x\" subname=\"Melbourne\""
                    " postcode=\"3000\" subno=\"abc\"/></COMMON></customer></qiv>");
    const auto read = TFAddressSearch::ReadAddresses(doc.document_element());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].addr1, QStringLiteral("1 St"));
    EXPECT_EQ(read[0].addr4, QStringLiteral("x"));
    EXPECT_EQ(read[0].suburb, QStringLiteral("Melbourne"));
    EXPECT_EQ(read[0].postcode, 3000);
    // A number attribute that does not parse, here "abc", reads as 0.
    EXPECT_EQ(read[0].subno, 0);
}

TEST(FrequentAddresses, TypingLocatesTheLastNameAtOrBeforeTheText)
{
    std::vector<TAddress> list(3);
    list[0].name = QStringLiteral("ABC");
    list[1].name = QStringLiteral("ABD");
    list[2].name = QStringLiteral("XYZ");
    // Names compare as if cut to the typed length, ignoring case. "AB" matches both ABC and ABD
    // and the last one wins, row 1; "B" sorts after both and before XYZ, so also row 1. Text
    // before every name, like an empty text, gives row 0. The list has to be sorted by name.
    const std::pair<const char *, int> cases[] = {{"", 0},    {"AB", 1},  {"ABC", 0}, {"ABD", 1}, {"B", 1},
                                                  {"AAA", 0}, {"abd", 1}, {"XYZ", 2}, {"ZZ", 2}};
    for (const auto &[typed, row] : cases)
        EXPECT_EQ(TFAddressSearch::LocateRow(list, QString::fromLatin1(typed)), row) << typed;
    // An empty list has no row to select, hence -1.
    EXPECT_EQ(TFAddressSearch::LocateRow({}, QStringLiteral("A")), -1);
}

class PickupNote : public ::testing::Test {
protected:
    // The default locale is process-wide, so leaving German set would change number and date texts
    // in later tests.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(PickupNote, RewritesTheFirstStopWithANoteInFixedEnglish)
{
    // German abbreviates March differently, so a month name taken from the default locale would
    // show up in the expected texts.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TDateTime t = EncodeDateTime(2026, 3, 3, 14, 5);
    struct Case {
        bool usa;
        const char *first, *second;
        int stop;
        const char *after;
    };
    // Only the old note is replaced; the text around it stays. The usa setting puts the month
    // before the day. The result is the index of the stop rewritten, or -1 when no stop holds a
    // note.
    const Case cases[] = {
        {false, "Acme\n*** P/U 09:00 01 Jan 26 *** rear", "Depot", 0, "Acme\n*** P/U 14:05 03 Mar 26 *** rear"},
        {true, "Acme", "Depot *** P/U 09:00 Jan 01 26 ***", 1, "Depot *** P/U 14:05 Mar 03 26 ***"},
        {false, "Acme", "Depot", -1, nullptr},
    };
    for (const Case &c : cases) {
        JobModSettings settings;
        settings.usa = c.usa;
        JobEditSession session(settings);
        session.MakeBlankJob();
        session.StopAt(0)->SAddress = QString::fromLatin1(c.first);
        session.StopAt(1)->SAddress = QString::fromLatin1(c.second);
        // Both date orders give the same length: 4 for the opening stars and blank, 4 for "P/U ",
        // 6 for the time, 9 for the date and 4 for the close make 27.
        EXPECT_EQ(JobEditSession::PickupNoteText(t, c.usa).length(), 27);
        EXPECT_EQ(session.RewritePickupNote(t), c.stop) << c.first;
        // With -1 there is no stop to read and the expected text is null.
        if (c.stop >= 0) {
            EXPECT_EQ(session.StopAt(c.stop)->SAddress, QString::fromLatin1(c.after));
        }
    }
}

TEST(CubicRequest, SentOnlyWithLinesInMetres)
{
    JobModSettings settings;
    JobEditSession session(settings);
    session.MakeBlankJob();
    session.myJob->book = 1004;
    session.myJob->bday = EncodeDate(2026, 12, 12);
    pugi::xml_document none;
    session.BuildCubicRequest(none.append_child("qiv"));
    // Without cubic lines nothing is added to the request, not even an empty job element.
    EXPECT_FALSE(none.document_element().first_child());

    // Centimetres go out as metres without trailing zeros, 120 as 1.2 and 100 as 1, while the
    // weight stays in grams. The blanks around the description are trimmed.
    TCubic c = Line(2, 120, 80, 100, 15000, 250);
    c.description = QStringLiteral(" Pumps ");
    c.dgClass = QStringLiteral("3");
    session.cubics.push_back(c);
    pugi::xml_document doc;
    session.BuildCubicRequest(doc.append_child("qiv"));
    const pugi::xml_node job = doc.document_element().child("job");
    EXPECT_STREQ(job.attribute("command").value(), "cubic");
    EXPECT_STREQ(job.attribute("bday").value(), "12122026");
    const pugi::xml_node line = job.child("cubic");
    EXPECT_STREQ(line.attribute("items").value(), "2");
    EXPECT_STREQ(line.attribute("length").value(), "1.2");
    EXPECT_STREQ(line.attribute("width").value(), "0.8");
    EXPECT_STREQ(line.attribute("height").value(), "1");
    EXPECT_STREQ(line.attribute("weight").value(), "15000");
    EXPECT_STREQ(line.attribute("cconv").value(), "250");
    EXPECT_STREQ(line.attribute("description").value(), "Pumps");
    EXPECT_STREQ(line.attribute("dgclass").value(), "3");
}

TEST(CubicLines, FromTheJobsDimensionLines)
{
    struct Case {
        const char *goods;
        qint64 items, length, width, height;
        double grams, area;
    };
    // Sizes are cut to whole centimetres, 120.7 to 120. A weight per item is multiplied by the
    // count, 4 x 50 kg = 200000 g, while kg is taken as it stands. The area comes from the volume
    // attribute rather than from the sizes, and an unreadable volume gives 0.
    const Case cases[] = {
        {"<goodsdetail count=\"4\" x=\"120.7\" y=\"80\" z=\"60\" itemkg=\"50\" volume=\"0.576\"/>", 4, 120, 80, 60,
         200000, 0.576},
        {"<goodsdetail count=\"1\" x=\"40\" y=\"30\" z=\"20\" kg=\"5\" volume=\"abc\"/>", 1, 40, 30, 20, 5000, 0},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.goods));
        const TDimensions d(doc.document_element());
        const TCubic line = JobEditSession::CubicOf(d);
        EXPECT_EQ(line.items, c.items) << c.goods;
        EXPECT_EQ(line.length, c.length) << c.goods;
        EXPECT_EQ(line.width, c.width) << c.goods;
        EXPECT_EQ(line.height, c.height) << c.goods;
        EXPECT_DOUBLE_EQ(line.weight, c.grams) << c.goods;
        EXPECT_DOUBLE_EQ(line.area, c.area) << c.goods;
    }
}

} // namespace
