/*
 * Drives the suburb popup through a real line edit against a small fixed table, checking which row
 * it lands on, what it hands back and where it places itself. The fixture fills the table, builds
 * the popup, opens it on the edit and installs a callback that records the accepted suburb. Tests
 * then set the edit's text and call RunSearch themselves, because the row reached depends on both
 * the text and the row selected before. The suburb table, SuburbList and the Desktop hook outlive
 * a single test, so the fixture refills or restores them.
 */
#include "core/Globals.h"
#include "core/Suburbs.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds two separate TSuburb objects from the same XML node, so the index and the store do not
// share an instance.
void Add(int code, const char *name, int postcode, int site)
{
    pugi::xml_document doc;
    auto n = doc.append_child("suburb");
    n.append_attribute("code") = code;
    n.append_attribute("name") = name;
    n.append_attribute("postcode") = postcode;
    n.append_attribute("siteid") = site;
    AddSuburbToIndex(0, std::make_shared<TSuburb>(n));
    StoreSuburb(0, std::make_shared<TSuburb>(n));
}

// Own site, by name: Abbotsford, Albert Park, Brighton, Brunswick, Carlton,
// Collingwood, Melbourne, Richmond, Southbank, Yarra Bend; two of site 1.
void FillDemoTable()
{
    // Starting from a fresh table with no list keeps an earlier test's suburbs out of the row
    // counts of 10 and 12.
    InitSuburbTable();
    SuburbList.reset();
    Add(1, "Richmond", 3121, 0);
    Add(2, "Melbourne", 3000, 0);
    Add(3, "Carlton", 3053, 0);
    Add(4, "Brunswick", 3056, 0);
    Add(5, "abbotsford", 3067, 0);
    Add(6, "Albert Park", 3206, 0);
    Add(7, "Brighton", 3186, 0);
    Add(8, "Collingwood", 3066, 0);
    Add(9, "Southbank", 3006, 0);
    Add(10, "Yarra Bend", 0, 0);
    Add(11, "Bendigo", 3550, 1);
    Add(12, "Geelong", 3220, 1);
}

class SuburbSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UsaSettings = false;
        FillDemoTable();
        host.resize(300, 60);
        edit = new QLineEdit(&host);
        edit->setGeometry(10, 10, 150, 22);
        host.move(100, 100);
        host.show();
        pop = new TFSuburbSearch(&host);
        pop->RunSearch(edit);
        // The callback writes into this fixture, so the popup must not outlive it; the edit may be
        // null and is checked before use.
        pop->InitSearch(0, false, [this](QLineEdit *e, const TSuburbPtr &s) {
            ++calls;
            accepted = s;
            if (e)
                e->setText(s->name.str());
        });
    }
    void TearDown() override
    {
        // Desktop is static: a replacement left in place would reach the tests that run later.
        TFSuburbSearch::Desktop = saved;
        delete pop;
    }
    // Types the text as the calling window does on each change.
    void Type(const QString &text)
    {
        edit->setText(text);
        pop->RunSearch(edit);
    }
    // An empty string stands for no selected suburb, so a comparison fails instead of
    // dereferencing null.
    QString Selected() const { return pop->currentSuburb() ? pop->currentSuburb()->name.str() : QString(); }

    // Copied while the fixture is constructed, before a test body can replace the hook.
    std::function<QRect()> saved = TFSuburbSearch::Desktop;
    QWidget host;
    QLineEdit *edit = nullptr;
    TFSuburbSearch *pop = nullptr;
    int calls = 0;
    TSuburbPtr accepted;
};

TEST_F(SuburbSearchTest, NameWalksFollowTheTyping)
{
    ASSERT_TRUE(pop->isVisible());
    ASSERT_EQ(SuburbList->size(), 10);
    EXPECT_EQ(pop->StringGrid->model()->rowCount(), 10);
    // Names sort without regard to case, so abbotsford is row 0 and Melbourne row 6.
    EXPECT_EQ(pop->StringGrid->model()->index(6, 0).data().toString(), QStringLiteral("Melbourne"));
    EXPECT_EQ(pop->StringGrid->model()->index(6, 1).data().toString(), QStringLiteral("3000"));
    EXPECT_EQ(pop->StringGrid->model()->index(9, 1).data().toString(), QString());  // postcode 0

    struct Case { const char *typed; const char *selected; };
    const Case cases[] = {
        {"c", "Carlton"},
        {"co", "Collingwood"},
        {"Ri", "Richmond"},
        {"ABB", "abbotsford"},       // case ignored both ways
        {"Bz", "Carlton"},           // nothing matches: the first after it
    };
    for (const Case &c : cases) {
        // Restarting at the top makes each case a forward walk; from a lower row the walk could go
        // backwards and stop elsewhere.
        pop->selectRow(0);
        Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(Selected(), QString::fromLatin1(c.selected)) << c.typed;
    }
    // Past the end of the list the row stays.
    pop->selectRow(7);
    Type(QStringLiteral("zz"));
    EXPECT_EQ(Selected(), QStringLiteral("Richmond"));
}

TEST_F(SuburbSearchTest, BackwardWalkSelectsOneBeforeAndTheNextCallTheMatch)
{
    // Brighton is row 2. Walking back from row 7 stops at row 1, Albert Park; the same text again
    // then walks forward from row 1 to row 2.
    pop->selectRow(7);  // Richmond
    Type(QStringLiteral("br"));
    EXPECT_EQ(Selected(), QStringLiteral("Albert Park"));
    Type(QStringLiteral("br"));
    EXPECT_EQ(Selected(), QStringLiteral("Brighton"));
}

TEST_F(SuburbSearchTest, PlusWidensToEverySiteAndBack)
{
    // The plus is not part of the name sought: "Be" finds Bendigo, a suburb of site 1, among 10 +
    // 2 = 12 rows.
    Type(QStringLiteral("+Be"));
    EXPECT_TRUE(pop->allSuburbs);
    EXPECT_EQ(SuburbList->size(), 12);
    EXPECT_EQ(pop->StringGrid->model()->rowCount(), 12);
    EXPECT_EQ(Selected(), QStringLiteral("Bendigo"));
    Type(QStringLiteral("Be"));
    EXPECT_FALSE(pop->allSuburbs);
    EXPECT_EQ(SuburbList->size(), 10);
    EXPECT_EQ(pop->StringGrid->model()->rowCount(), 10);
    // a blank text also goes back to the own site
    Type(QStringLiteral("+"));
    EXPECT_EQ(SuburbList->size(), 12);
    Type(QString());
    EXPECT_EQ(SuburbList->size(), 10);
}

TEST_F(SuburbSearchTest, PostcodeSearch)
{
    // Rows are now in postcode order: Yarra Bend 0, Melbourne 3000, Southbank 3006, up to Albert
    // Park 3206 in row 9.
    pop->SetPostcodeSearch();
    ASSERT_EQ(SuburbList->first()->postcode, 0);
    struct Case { int startRow; const char *typed; const char *selected; };
    const Case cases[] = {
        {0, "3000", "Melbourne"},
        {0, "3060", "Collingwood"},     // the first at or above
        {0, "abc", "Yarra Bend"},       // not a number: 0
        {9, "3000", "Yarra Bend"},      // backwards: one below, then the match
    };
    for (const Case &c : cases) {
        pop->selectRow(c.startRow);
        Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(Selected(), QString::fromLatin1(c.selected)) << c.typed << " from " << c.startRow;
    }
    // The last case left row 0 selected, so this second call walks forward to row 1.
    Type(QStringLiteral("3000"));
    EXPECT_EQ(Selected(), QStringLiteral("Melbourne"));
    pop->SetNameSearch();
    EXPECT_EQ(SuburbList->first()->name.str(), QStringLiteral("abbotsford"));
}

TEST_F(SuburbSearchTest, ForceValidReentryKeepsAMatchingRow)
{
    pop->InitSearch(0, true, pop->scallback);
    Type(QStringLiteral("Carl"));
    ASSERT_EQ(Selected(), QStringLiteral("Carlton"));
    // Hiding first makes the next RunSearch a reopening, with Carlton, row 4, still selected.
    pop->HideSearch();
    // "C" also matches Carlton: re-entering must not walk on to the first "C".
    pop->selectRow(4);
    edit->setText(QStringLiteral("C"));
    pop->RunSearch(edit);
    EXPECT_TRUE(pop->isVisible());
    EXPECT_EQ(Selected(), QStringLiteral("Carlton"));
}

TEST_F(SuburbSearchTest, AcceptAndKeys)
{
    Type(QStringLiteral("Sou"));
    QTest::keyClick(pop->StringGrid, Qt::Key_Return);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->code, 9);
    EXPECT_EQ(edit->text(), QStringLiteral("Southbank"));
    EXPECT_FALSE(pop->isVisible());

    pop->RunSearch(edit);
    ASSERT_TRUE(pop->isVisible());
    // Escape closes without calling back, so the count stays at the 1 from Return.
    QTest::keyClick(pop->StringGrid, Qt::Key_Escape);
    EXPECT_FALSE(pop->isVisible());
    EXPECT_EQ(calls, 1);

    // Nothing to hand back from an empty list.
    InitSuburbTable();
    pop->InitSearch(0, false, pop->scallback);
    pop->RunSearch(edit);
    pop->AcceptSelection();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(pop->isVisible());
}

TEST_F(SuburbSearchTest, MoveKeepsThePopupOnTheDesktop)
{
    pop->HideSearch();
    // The global point just below the edit's lower left corner, from which the expected positions
    // are worked out.
    const QPoint under = edit->mapToGlobal(QPoint(0, edit->height()));
    struct Case { QRect desktop; int x; int y; };
    const int w = pop->width(), h = pop->height();
    // With a desktop 40 pixels too narrow, x drops by 40 so the right edges meet. In the last case
    // y + h is the edit's top less 2, leaving the edit uncovered.
    const Case cases[] = {
        {QRect(0, 0, 2000, 2000), under.x(), under.y() - 1},
        // reaching the right edge exactly pulls it left
        {QRect(0, 0, under.x() + w, 2000), under.x(), under.y() - 1},
        {QRect(0, 0, under.x() + w - 40, 2000), under.x() - 40, under.y() - 1},
        // reaching the bottom puts it above the edit
        {QRect(0, 0, 2000, under.y() + h), under.x(), under.y() - edit->height() - h - 1 - 1},
    };
    for (const Case &c : cases) {
        // The case is captured by copy, so the hook stays valid after the loop variable is gone.
        TFSuburbSearch::Desktop = [c] { return c.desktop; };
        pop->Move(true);
        EXPECT_EQ(pop->pos(), QPoint(c.x, c.y))
            << c.desktop.width() << "x" << c.desktop.height();
    }
}

} // namespace
