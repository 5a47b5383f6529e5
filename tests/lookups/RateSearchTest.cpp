// The rate pop-up: its order, the walk of the selection while the despatcher
// types, placement at the desktop's edges, picks and an empty list.
#include "screens/lookups/TFRateSearch.h"

#include "GuiWait.h"
#include "Readability.h"
#include "model/TRate.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

TOwnedList<TRate> MakeRates(const QStringList &codes)
{
    TOwnedList<TRate> rates;
    int n = 0;
    for (const QString &c : codes) {
        auto r = std::make_unique<TRate>();
        r->code = c;
        r->desc = QStringLiteral("Rate %1").arg(c);
        r->rateno = ++n;
        rates.push_back(std::move(r));
    }
    return rates;
}

QStringList Codes(const std::vector<const TRate *> &rates)
{
    QStringList out;
    for (const TRate *r : rates)
        out << r->code.str();
    return out;
}

QStringList Codes(const TOwnedList<TRate> &rates)
{
    QStringList out;
    for (const auto &r : rates)
        out << r->code.str();
    return out;
}

// Every shown window of these tests passes through here: shown, at its size.
void CheckShownWindow(QWidget *w)
{
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(288, 141));
    ExpectReadable(w, QStringLiteral("rate-search"));
}

// A host window with the code edit, the pop-up made as the dialogs make it.
struct Host {
    explicit Host(const QStringList &codes) : rates(MakeRates(codes))
    {
        window.resize(300, 80);
        edit = new QLineEdit(&window);
        edit->setGeometry(10, 10, 80, 22);
        window.show();
        window.activateWindow();
        popup = std::make_unique<TFRateSearch>();
        popup->InitSearch(true, rates, [this](QLineEdit *e, const TRate &r) {
            picks << QStringLiteral("%1:%2").arg(e == edit ? "code" : "other", r.code.str());
        });
    }
    // Types the text as the host does: each change runs the search.
    void type(const QString &text)
    {
        edit->setText(text);
        popup->RunSearch(edit);
    }

    TOwnedList<TRate> rates;
    QWidget window;
    QLineEdit *edit = nullptr;
    std::unique_ptr<TFRateSearch> popup;
    QStringList picks;
};

TEST(RateSearch, ListsByCodeIgnoringCaseAndLeavesTheCustomersListAlone)
{
    Host h({"b1", "AC", "ab", "x", "X"});
    EXPECT_EQ(Codes(h.popup->rates()), (QStringList{"ab", "AC", "b1", "x", "X"}));
    EXPECT_EQ(Codes(h.rates), (QStringList{"b1", "AC", "ab", "x", "X"}));
    ASSERT_EQ(h.popup->grid()->rowCount(), 5);
    EXPECT_EQ(h.popup->grid()->item(1, 0)->text(), "AC");
    EXPECT_EQ(h.popup->grid()->item(1, 1)->text(), "Rate AC");
    // Equal codes keep the customer's order (the first is the one found by code).
    EXPECT_EQ(h.popup->rates()[3]->rateno, 4);
}

struct WalkCase {
    const char *name;
    QStringList codes;
    int selected;      // row selected before the change
    const char *text;  // the edit's new text
    int expected;      // row selected after it
};

class RateWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RateWalkTest, SelectionFollowsTheText)
{
    const WalkCase &c = GetParam();
    Host h(c.codes);
    h.type(QStringLiteral("x"));  // the first change only shows the list
    ASSERT_TRUE(h.popup->isVisible());
    ASSERT_EQ(h.popup->SelectedRow(), 0);
    h.popup->grid()->setCurrentCell(c.selected, 0);
    h.type(QString::fromLatin1(c.text));
    EXPECT_EQ(h.popup->SelectedRow(), c.expected) << c.name;
}

const QStringList kAtoE{"A", "B", "C", "D", "E"};

INSTANTIATE_TEST_SUITE_P(
    Walks, RateWalkTest,
    ::testing::Values(
        WalkCase{"from D back to B", kAtoE, 3, "B", 1},
        WalkCase{"from A forward to C", kAtoE, 0, "C", 2},
        WalkCase{"Z past every code: the selection stays", kAtoE, 0, "Z", 0},
        WalkCase{"lower case finds upper case", kAtoE, 4, "c", 2},
        WalkCase{"before every code: the top row", {"B", "C", "D"}, 2, "A", 0},
        WalkCase{"a longer text than a code", {"EX", "EXP", "EXP2", "STD"}, 0, "EXP", 1},
        WalkCase{"a blank counts in the length", {" B", "A", "B"}, 2, " B", 0},
        WalkCase{"a blank-only text changes nothing", kAtoE, 3, "  ", 3},
        WalkCase{"one rate never moves", {"STD"}, 0, "A", 0}),
    [](const ::testing::TestParamInfo<WalkCase> &info) { return "Case" + std::to_string(info.index); });

TEST(RateSearch, FirstChangeShowsTheListWithoutSearchingAndLeavesTheFocusInTheEdit)
{
    Host h({"A", "B", "C"});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    h.edit->setFocus();
    h.type(QStringLiteral("C"));
    CheckShownWindow(h.popup.get());
    EXPECT_EQ(h.popup->SelectedRow(), 0);
    EXPECT_TRUE(WaitFor([&] { return h.edit->hasFocus(); }));
    // Translucent while the edit has the focus.
    EXPECT_NEAR(h.popup->windowOpacity(), 210.0 / 255.0, 0.01);
    h.type(QStringLiteral("C"));
    EXPECT_EQ(h.popup->SelectedRow(), 2);
    // The columns share the grid's width less 10.
    const int w = h.popup->grid()->width() - 10;
    EXPECT_EQ(h.popup->grid()->columnWidth(0), int(w * 0.15));
    EXPECT_EQ(h.popup->grid()->columnWidth(1), int(w * 0.85));
}

TEST(RateSearch, EnterAndDoubleClickPickEscapeHidesUntilTheNextChange)
{
    Host h({"EXP", "STD", "KG"});
    h.type(QStringLiteral("S"));
    h.type(QStringLiteral("S"));
    ASSERT_EQ(h.popup->SelectedRate()->code.str(), "STD");
    QTest::keyClick(h.popup->grid(), Qt::Key_Return);
    EXPECT_EQ(h.picks, QStringList{"code:STD"});
    EXPECT_TRUE(h.popup->isVisible()); // its host hides it

    const QRect cell = h.popup->grid()->visualItemRect(h.popup->grid()->item(0, 1));
    QTest::mouseClick(h.popup->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(h.popup->SelectedRow(), 0) << cell.x() << "," << cell.y();
    QTest::mouseDClick(h.popup->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(h.picks, (QStringList{"code:STD", "code:EXP"}));

    QTest::keyClick(h.popup->grid(), Qt::Key_Escape);
    EXPECT_FALSE(h.popup->isVisible());
    h.type(QStringLiteral("K"));
    EXPECT_TRUE(h.popup->isVisible());
    EXPECT_EQ(h.popup->SelectedRow(), 0);

    h.popup->HideSearch();
    EXPECT_FALSE(h.popup->isVisible());
}

TEST(RateSearch, EmptyListShowsOneBlankRowAndAcceptsNothing)
{
    Host h({});
    EXPECT_EQ(h.popup->grid()->rowCount(), 1);
    h.type(QStringLiteral("A"));
    h.type(QStringLiteral("AB"));
    EXPECT_EQ(h.popup->SelectedRate(), nullptr);
    QTest::keyClick(h.popup->grid(), Qt::Key_Return);
    h.popup->AcceptSelection();
    EXPECT_TRUE(h.picks.isEmpty());

    // Without a callback an accept hides the list.
    TOwnedList<TRate> none;
    h.popup->InitSearch(false, none, nullptr);
    h.popup->AcceptSelection();
    EXPECT_FALSE(h.popup->isVisible());
}

TEST(RateSearch, KeepsToTheDesktopAtItsEdges)
{
    Host h({"A", "B"});
    const QRect desk = h.window.screen()->virtualGeometry();
    const int deskRight = desk.x() + desk.width();
    const int deskBottom = desk.y() + desk.height();

    // An ordinary place: just under the edit's bottom-left corner.
    h.window.move(desk.x() + 20, desk.y() + 20);
    QCoreApplication::processEvents();
    h.type(QStringLiteral("A"));
    const QPoint under = h.edit->mapToGlobal(QPoint(0, h.edit->height()));
    EXPECT_EQ(h.popup->pos(), QPoint(under.x(), under.y() - 1));

    // Near the right edge: the list's right edge lines up with the desktop's.
    h.popup->HideSearch();
    h.window.move(deskRight - 120, desk.y() + 20);
    QCoreApplication::processEvents();
    h.type(QStringLiteral("A"));
    EXPECT_EQ(h.popup->x() + h.popup->width(), deskRight);

    // Near the bottom edge: the list opens above the edit.
    h.popup->HideSearch();
    h.window.move(desk.x() + 20, deskBottom - 60);
    QCoreApplication::processEvents();
    h.type(QStringLiteral("A"));
    const QPoint bottomLeft = h.edit->mapToGlobal(QPoint(0, h.edit->height()));
    EXPECT_EQ(h.popup->y(), bottomLeft.y() - h.edit->height() - h.popup->height() - 2);
    EXPECT_LE(h.popup->y() + h.popup->height(), h.edit->mapToGlobal(QPoint(0, 0)).y());

    // The host moved: Move(false) follows it while shown, nothing while hidden.
    h.window.move(desk.x() + 40, desk.y() + 40);
    QCoreApplication::processEvents();
    h.popup->Move(false);
    const QPoint moved = h.edit->mapToGlobal(QPoint(0, h.edit->height()));
    EXPECT_EQ(h.popup->pos(), QPoint(moved.x(), moved.y() - 1));
    h.popup->HideSearch();
    const QPoint kept = h.popup->pos();
    h.window.move(desk.x() + 60, desk.y() + 60);
    h.popup->Move(false);
    EXPECT_EQ(h.popup->pos(), kept);
}

} // namespace
