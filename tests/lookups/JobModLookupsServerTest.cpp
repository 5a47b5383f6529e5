// The job-modify look-ups and job fields against the demo site: the customer
// search, the frequent address search, the stop suburb picker and the cubic
// calculator through their entries and from the job-modify dialog, the ready
// time with its pick-up note, the reference exits, the despatcher's note and
// the change of customer.
#include "DemoSeeds.h"
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TFCubicDimentions.h"
#include "screens/jobmodify/TFJobModSetSuburb.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/jobmodify/TStopAddress.h"
#include "screens/lookups/JobModLookups.h"
#include "screens/lookups/TFAddressSearch.h"
#include "screens/lookups/TFQivSearchCustomer.h"
#include "screens/notes/TFNote.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include "JobModifyFixture.h"
#include "GuiWait.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "platform/WindowShowing.h"
#include <QGuiApplication>

#include <QLineEdit>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using JobDialogDriver = JobModDialogDriver;

// Opens the look-up dialogs of job-modify against a demo server and checks what the user sees,
// what the caller gets back and what was sent. The opening calls are modal, so a test first
// declares a DialogRun or JobDialogDriver whose lambda acts on the dialog while the call blocks,
// and checks the results once it returns. Look-ups reached from the job dialog nest one run inside
// another. Tests share global state: the service hooks, the preferences, the default locale and
// the server's request log, so what they change there has to be put back or cleared before counts
// are compared.
class JobModLookupsServerTest : public JobModifyServerTest {
protected:
    // Stops here if the base set-up failed, since the server would not be usable. The request log
    // is cleared last, so that the counts in the tests start at zero and leave out whatever the
    // set-up itself sent.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobModifyServerTest::SetUp());
        RegisterJobModLookups();
        server->clearRequests();
    }
    // The default locale is process-wide, and the ready time test switches it to German. Putting
    // it back here covers a test that ends early as well, so later tests do not format dates in
    // German.
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        JobModifyServerTest::TearDown();
    }
    // A job can be priced again by a booking QUOTE or by a despatch pricepay, so both are added
    // up. The total covers the whole log; callers take it before and after an action and compare
    // the difference.
    int Reprices() const
    {
        return int(Sent(QStringLiteral("booking"), QStringLiteral("QUOTE")).size() +
                   Sent(QStringLiteral("despatch"), QStringLiteral("pricepay")).size());
    }
    // Answers the message boxes and keeps their kind and text for checking. The count runs on
    // through a test, so tests that loop over cases clear it at the start of each case.
    ScriptedMessageAnswerer answers;
};

// Reads one grid column from top to bottom as text. A cell without an item reads as an empty
// string, so a grid left with one blank row gives a list of one empty string, not an empty list.
QStringList Column(const QTableWidget *grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
    return out;
}

// ---- Customer search ----

TEST_F(JobModLookupsServerTest, CustomerSearchKeysOutsideF5ToF7OpenNothing)
{
    // 115 and 119 lie just outside the accepted key codes 116 to 118, and 0 stands for no key at
    // all. The search must return false, leave both strings as they were and send nothing to the
    // server.
    for (int key : {115, 119, 0}) {
        QString clno = QStringLiteral("ACME"), name = QStringLiteral("Acme");
        EXPECT_FALSE(SearchCustomer(nullptr, clno, name, key)) << key;
        EXPECT_EQ(clno, QStringLiteral("ACME"));
        EXPECT_EQ(name, QStringLiteral("Acme"));
    }
    EXPECT_TRUE(Sent(QStringLiteral("search")).isEmpty());
}

// Follows a search from a filled field: the text "acm" goes out at once as the upper-case value
// "ACM", the first row found is already selected, and Enter takes it. The code then goes both to
// the caller's string and into the field the search came from.
TEST_F(JobModLookupsServerTest, CustomerSearchFromAFieldByNameChoosesWithEnter)
{
    QLineEdit field;
    field.setText(QStringLiteral("acm"));
    QString clno, name;
    DialogRun<TFQivSearchCustomer> run([&](TFQivSearchCustomer &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Customer Search"));
        // The reply has to be in before the grid is read: searchesSent counts requests, so the
        // busy flag is needed as well to know that the answer has arrived.
        ASSERT_TRUE(WaitFor([&] { return d.searchesSent() == 1 && !FQivP->busy; }));
        EXPECT_EQ(d.CustomerName->text(), QStringLiteral("ACM"));
        EXPECT_EQ(Column(d.SearchList, 0), (QStringList{"ACME", "ACP"}));
        // The selected row is copied into the boxes not being typed in.
        EXPECT_EQ(d.CustomerCode->text(), QStringLiteral("ACME"));
        EXPECT_EQ(d.CustomerPhone->text(), QStringLiteral("03 9624 1100"));
        EXPECT_EQ(d.CustomerName->text(), QStringLiteral("ACM"));
        SaveGrab(&d, QStringLiteral("customer-search"));
        ExpectReadable(&d, QStringLiteral("customer-search"));
        QTest::keyClick(d.CustomerName, Qt::Key_Return);
    });
    // 117 asks for a search by name, as the field="name" in the request below shows; 116 searches
    // by code and 118 by phone.
    ASSERT_TRUE(SearchCustomer(&field, clno, name, 117));
    const QStringList sent = Sent(QStringLiteral("search"));
    // One request in all: Enter chose from the rows already shown and did not search again.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral(
        "<SEARCH type=\"customer\" field=\"name\" value=\"ACM\" kind=\"partial\" limit=\"10\"")))
        << sent[0].toStdString();
    EXPECT_EQ(clno, QStringLiteral("ACME"));
    EXPECT_EQ(name, QStringLiteral("Acme Engineering Pty Ltd"));
    EXPECT_EQ(field.text(), QStringLiteral("ACME"));
}

// The customers found show whole (codes, names, suburbs, phones), the
// dialog wide enough for every column on the screen.
TEST_F(JobModLookupsServerTest, CustomerSearchShowsTheCustomersWhole)
{
    QLineEdit field;
    field.setText(QStringLiteral("a"));
    // These are filled inside the dialog's lambda but checked after it has closed, because the
    // grid can be measured only while the dialog is open. fits starts false, so a lambda that
    // stops early fails the test.
    QString clno, name, cut;
    bool fits = false;
    DialogRun<TFQivSearchCustomer> run([&](TFQivSearchCustomer &d) {
        ASSERT_TRUE(WaitFor([&] { return d.searchesSent() == 1 && !FQivP->busy; }));
        // More than one row is wanted, so that the widths are measured on real customers and not
        // on a blank row.
        ASSERT_GT(d.SearchList->rowCount(), 1);
        cut = CutCells(d.SearchList).join(QStringLiteral("; "));
        int columns = 0;
        for (int c = 0; c < d.SearchList->columnCount(); ++c)
            columns += d.SearchList->columnWidth(c);
        // The columns together must fit the visible part of the grid, so that nothing has to be
        // scrolled sideways, and the dialog with its frame must still fit the usable part of the
        // screen.
        fits = columns <= d.SearchList->viewport()->width()
               && d.frameGeometry().width() <= d.screen()->availableGeometry().width();
        d.reject();
    });
    SearchCustomer(&field, clno, name, 117);
    EXPECT_EQ(cut.toStdString(), "");
    EXPECT_TRUE(fits);
}

// Widened to its customers after its first search, the dialog stays centred
// on the window it was opened from, and on the screen: opened from a window
// off to the right, and from one at the screen's right edge.
TEST_F(JobModLookupsServerTest, CustomerSearchWidensAboutItsMiddle)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The second owner ends at the screen's right edge, so a dialog wider than it cannot be
    // centred there and has to be pushed back. QRect::right() is left + width - 1: on an area 1920
    // wide it is 1919, so the owner runs from 1479 to 1918.
    const struct {
        const char *what;
        QRect owner;
    } cases[] = {
        {"off to the right", QRect(area.topLeft() + QPoint(700, 200), QSize(600, 500))},
        {"at the screen's right edge", QRect(area.right() - 440, area.top() + 200, 440, 500)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.setGeometry(c.owner);
        owner.show();
        owner.activateWindow();
        // The field has no parent and the call names no owner, so the window the dialog belongs to
        // can only be told from what is active. The test waits for that before it opens the
        // search.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
        QLineEdit field;
        field.setText(QStringLiteral("a"));
        QString clno, name;
        QRect before, after;
        DialogRun<TFQivSearchCustomer> run([&](TFQivSearchCustomer &d) {
            // Taken before the wait for the first search, so this is the size the dialog opened
            // with; the second reading comes after the rows have arrived and the dialog has
            // widened.
            before = d.frameGeometry();
            ASSERT_TRUE(WaitFor([&] { return d.searchesSent() == 1 && !FQivP->busy; }));
            after = d.frameGeometry();
            d.reject();
        });
        SearchCustomer(&field, clno, name, 117);
        // Without a change of width the position check below would prove nothing about widening.
        ASSERT_GT(after.width(), before.width()) << "the search widened nothing";
        // Where centring on the owner puts it, kept on the screen.
        QRect centred(QPoint(), after.size());
        // An expected rectangle is built from the widened size, centred on the owner's frame and
        // then brought inside the usable screen area, the same two steps the dialog should show.
        centred.moveCenter(owner.frameGeometry().center());
        const QRect expected = FittedInside(centred, QSize(), area);
        // Two pixels of difference are allowed, across and down together, because the centre of a
        // rectangle is rounded to whole pixels and an even and an odd width cannot share one
        // exactly.
        EXPECT_LE((after.center() - expected.center()).manhattanLength(), 2)
            << after.x() << "," << after.y() << " " << after.width() << "x" << after.height() << ", expected at "
            << expected.x() << "," << expected.y();
        EXPECT_TRUE(area.contains(after)) << after.x() << "," << after.y() << " " << after.width();
    }
}

// Runs one typing session per case. The dialog searches once on opening and once more for the
// typed text, and then Enter or Escape ends it. The caller's strings start as "OLD" and "Old
// name", so an unchanged value can be told from a chosen one.
TEST_F(JobModLookupsServerTest, CustomerSearchTyping)
{
    struct Case {
        const char *what;
        int key;
        const char *typed;     // typed in the opened box after the first search
        QStringList codes;     // the grid's codes afterwards
        bool choose;           // Enter (else Escape)
        int messages;          // "No Customer selected" boxes before the end
        const char *value;     // the last search's value
        const char *clno, *name;
    };
    // In the first case "nor" is typed by name, goes out as "NOR" and finds NSB and NSF; Enter
    // takes the first row, so the caller gets NSB. With "zzz" the grid keeps one blank row, which
    // Column returns as one empty string.
    const Case cases[] = {
        {"a burst of keys is one upper-case search", 117, "nor", {"NSB", "NSF"}, true, 0, "NOR", "NSB",
         "Northside Bakery"},
        {"a name in capitals comes back in proper case", 117, "north s", {"NSF"}, true, 0, "NORTH S", "NSF",
         "North Star Freight"},
        {"by code", 116, "ko", {"KORU"}, true, 0, "KO", "KORU", "Koru Freight Forwarding"},
        {"by phone digits", 118, "8338", {"KORU"}, true, 0, "8338", "KORU", "Koru Freight Forwarding"},
        {"no match, then Enter, then Escape", 117, "zzz", {""}, false, 1, "ZZZ", "OLD", "Old name"},
        {"Escape keeps the caller's values", 117, "ko", {"KORU"}, false, 0, "KO", "OLD", "Old name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The log is emptied for each case because the checks below expect exactly two searches,
        // the opening one and the typed one.
        server->clearRequests();
        answers.clear();
        QString clno = QStringLiteral("OLD"), name = QStringLiteral("Old name");
        bool ok = false;
        {
            // The run lives in its own block, so it is gone before the results are checked and
            // before the next case starts another one.
            DialogRun<TFQivSearchCustomer> run([&](TFQivSearchCustomer &d) {
                ASSERT_TRUE(WaitFor([&] { return d.searchesSent() == 1 && !FQivP->busy; }));
                // The key decides which box the typing goes to, and that box must have the focus
                // as soon as the dialog is open.
                QLineEdit *box = c.key == 116 ? d.CustomerCode : c.key == 117 ? d.CustomerName : d.CustomerPhone;
                EXPECT_TRUE(box->hasFocus());
                QTest::keyClicks(box, QString::fromLatin1(c.typed));
                ASSERT_TRUE(WaitFor([&] { return d.searchesSent() == 2 && !FQivP->busy; }));
                // Waits a little longer to catch a late search. Keys typed in one burst must lead
                // to a single request, so the count has to stay at two.
                QTest::qWait(300);
                EXPECT_EQ(d.searchesSent(), 2);
                EXPECT_EQ(Column(d.SearchList, 0), c.codes);
                // Enter with nothing found shows the message and leaves the dialog open; the
                // Escape sent below then closes it. Cases without messages go straight to their
                // closing key.
                if (c.messages) {
                    QTest::keyClick(box, Qt::Key_Return);
                    EXPECT_TRUE(d.isVisible());
                    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("No Customer selected")});
                }
                QTest::keyClick(box, c.choose ? Qt::Key_Return : Qt::Key_Escape);
            });
            ok = SearchCustomer(nullptr, clno, name, c.key);
        }
        EXPECT_EQ(ok, c.choose);
        const QStringList sent = Sent(QStringLiteral("search"));
        ASSERT_EQ(sent.size(), 2);
        // The second request is the one for the typed text, and its value must be in capitals
        // whatever was typed.
        EXPECT_TRUE(sent[1].contains(QStringLiteral("value=\"%1\"").arg(QString::fromLatin1(c.value))))
            << sent[1].toStdString();
        EXPECT_EQ(clno, QString::fromLatin1(c.clno));
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(int(answers.count()), c.messages);
    }
}

// A search the server refuses shows the server's own reason as an error and leaves the earlier
// rows in place. The user can still leave with Escape, and the caller then gets false.
TEST_F(JobModLookupsServerTest, CustomerSearchRefusalIsShownAndKeepsTheRows)
{
    DialogRun<TFQivSearchCustomer> run([&](TFQivSearchCustomer &d) {
        ASSERT_TRUE(WaitFor([&] { return d.searchesSent() == 1 && !FQivP->busy; }));
        const QStringList before = Column(d.SearchList, 0);
        // Several rows are needed first, otherwise "unchanged" could just mean that the grid was
        // empty before and after.
        EXPECT_GE(before.size(), 5);
        // The refusal is set only after the opening search has been answered; set earlier, it
        // would hit that search and there would be no rows to keep.
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"search\" reason=\"Search is offline\"/>")));
        QTest::keyClicks(d.CustomerCode, QStringLiteral("a"));
        ASSERT_TRUE(WaitFor([&] { return answers.count() == 1; }));
        EXPECT_EQ(answers.last().kind, MsgKind::Error);
        EXPECT_EQ(answers.last().text, QStringLiteral("Search is offline"));
        EXPECT_EQ(Column(d.SearchList, 0), before);
        QTest::keyClick(d.CustomerCode, Qt::Key_Escape);
    });
    QString clno, name;
    EXPECT_FALSE(SearchCustomer(nullptr, clno, name, 116));
}

// A new booking without a customer goes through the customer search before its job dialog can be
// filled. Both runs are therefore declared before BookNewJob, which brings up the two dialogs one
// after the other within the same call.
TEST_F(JobModLookupsServerTest, BlankBookingFindsItsCustomerThroughTheSearch)
{
    int book = 0, bday = 0;
    {
        DialogRun<TFQivSearchCustomer> search([&](TFQivSearchCustomer &d) {
            ASSERT_TRUE(WaitFor([&] { return d.searchesSent() == 1 && !FQivP->busy; }));
            QTest::keyClicks(d.CustomerName, QStringLiteral("north star"));
            ASSERT_TRUE(WaitFor([&] { return d.searchesSent() == 2 && !FQivP->busy; }));
            // visualRect gives positions within the viewport, so the clicks go to the viewport and
            // not to the grid widget, whose headers would shift them.
            const QPoint cell = d.SearchList->visualRect(d.SearchList->model()->index(0, 1)).center();
            QTest::mouseClick(d.SearchList->viewport(), Qt::LeftButton, {}, cell);
            // The double-click takes the row in place of Enter and ends the search, after which
            // the job dialog shows the customer's code and name.
            QTest::mouseDClick(d.SearchList->viewport(), Qt::LeftButton, {}, cell);
        });
        JobDialogDriver driver([&](TFJobMod &d) {
            ASSERT_TRUE(WaitFor([&] { return d.CustomerCode->text() == QStringLiteral("NSF"); }));
            EXPECT_EQ(d.CustomerName->text(), QStringLiteral("North Star Freight"));
            d.reject();
        });
        // False because the job dialog was rejected: a customer was chosen, but no booking was
        // made.
        EXPECT_FALSE(ScreenServices.BookNewJob(book, bday));
    }
}

// ---- Frequent addresses ----

TEST_F(JobModLookupsServerTest, FrequentAddressesSortLocateToggleAndSelect)
{
    // Starts with the customer's own addresses, switches to the global list with F5 and back
    // again, then finds a row by its first letter and takes it with Enter.
    DialogRun<TFAddressSearch> run([&](TFAddressSearch &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Frequent Address Search"));
        ASSERT_TRUE(WaitFor([&] { return d.addresses.size() == 4; }));
        // The order ignores case: "acme Head Office" comes before "Acme Warehouse" because H comes
        // before W. A plain character sort would put the lower-case name at the very end.
        EXPECT_EQ(Column(d.StringGrid1, 0), (QStringList{"acme Head Office", "Acme Warehouse", "Bayside Fabrication",
                                                         "Zenith Tools"}));
        EXPECT_EQ(Column(d.StringGrid1, 2)[1], QStringLiteral("Laverton North"));
        SaveGrab(&d, QStringLiteral("frequent-addresses"));
        ExpectReadable(&d, QStringLiteral("frequent-addresses"));
        QTest::keyClick(d.companyName, Qt::Key_F5);
        EXPECT_TRUE(d.showGlobal->isChecked());
        EXPECT_EQ(Column(d.StringGrid1, 0),
                  (QStringList{"Airport Freight Terminal", "City Post Depot", "Port Container Yard"}));
        QTest::keyClick(d.companyName, Qt::Key_F5);
        EXPECT_FALSE(d.showGlobal->isChecked());
        EXPECT_EQ(d.addresses.size(), 4u);
        // The letter is shown in capitals and moves the selection to the first name that starts
        // with it. Rows count from 0, so row 2 is "Bayside Fabrication".
        QTest::keyClicks(d.companyName, QStringLiteral("b"));
        EXPECT_EQ(d.companyName->text(), QStringLiteral("B"));
        EXPECT_EQ(d.StringGrid1->currentRow(), 2);
        QTest::keyClick(d.companyName, Qt::Key_Return);
    });
    const auto chosen = SearchFrequentAddress(QStringLiteral("ACME"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, QStringLiteral("Bayside Fabrication"));
    EXPECT_EQ(chosen->addr1, QStringLiteral("77 Wharf Road"));
    EXPECT_EQ(chosen->suburb, QStringLiteral("Port Melbourne"));
    EXPECT_EQ(chosen->postcode, 3207);
    EXPECT_EQ(chosen->subno, 9);
    const QStringList sent = Sent(QStringLiteral("customer"), QStringLiteral("type=\"common\""));
    // Three requests: the opening list, the global list and the customer's list again, so each
    // press of F5 loads afresh. The global request must carry no customer code.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("<customer type=\"common\" clno=\"ACME\"")));
    EXPECT_TRUE(sent[1].contains(QStringLiteral("<customer type=\"common\" global=\"true\"")));
    EXPECT_FALSE(sent[1].contains(QStringLiteral("clno=")));
}

TEST_F(JobModLookupsServerTest, FrequentAddressRepliesAndFailures)
{
    struct Case {
        const char *what;
        const char *control;
        bool select;
        const char *name;     // the chosen address, empty for none
        const char *message;  // the error box, empty for none
    };
    // The list may come with its entries inside an outer COMMON or directly under customer, and
    // both must load. "Flat B" is sent first, yet "Flat A" is chosen, because the rows are sorted
    // and the first one is selected. A customer with no addresses still opens the dialog but gives
    // no address and no message.
    const Case cases[] = {
        {"wrapped form", "<reply module=\"customer\"><qiv><customer><COMMON><COMMON name=\"Wrapped\"/></COMMON>"
                         "</customer></qiv></reply>",
         true, "Wrapped", ""},
        {"flat form", "<reply module=\"customer\"><qiv><customer><COMMON name=\"Flat B\"/><COMMON name=\"Flat A\"/>"
                      "</customer></qiv></reply>",
         true, "Flat A", ""},
        {"a customer without addresses", "<reply module=\"customer\"><qiv><customer/></qiv></reply>", true, "", ""},
        {"no reply", "<close module=\"customer\" when=\"before\"/>", false, "", "Unknown Customer Code"},
        {"a reply that is not XML", "<nonxml module=\"customer\" body=\"oops\"/>", false, "",
         "Error in loading addresses"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        std::optional<TAddress> chosen;
        // In the cases that fail to load, the call reports the error and returns by itself, so no
        // run is set up to wait for a dialog.
        if (c.select) {
            DialogRun<TFAddressSearch> run([&](TFAddressSearch &d) {
                QTest::qWait(100);
                QTest::mouseClick(d.Button2, Qt::LeftButton);
            });
            chosen = SearchFrequentAddress(QStringLiteral("ACME"));
        } else {
            chosen = SearchFrequentAddress(QStringLiteral("ACME"));
        }
        EXPECT_EQ(chosen ? chosen->name : QString(), QString::fromLatin1(c.name));
        // All texts are joined before comparing, so an extra message fails the check just as a
        // missing one does.
        EXPECT_EQ(answers.texts().join(QLatin1Char('|')), QString::fromLatin1(c.message));
    }
}

// Adds one stop's address to the frequent list and then finds it from the other stop's search. The
// job itself is rejected at the end, so the new address reaches the list without the job being
// saved.
TEST_F(JobModLookupsServerTest, AnAddressAddedToTheFrequentListIsFoundByTheSearch)
{
    auto row = Row(1002);
    JobDialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        TStopAddress *box = d.stopBoxes()[1].get();
        box->SetLines({QStringLiteral("Aardvark Florals"), QStringLiteral("3 Petal Lane")});
        // Calls the handler directly with the box as its argument. Two messages come up on the
        // way, and the last one reports success.
        box->onAddToFrequent(box);
        ASSERT_EQ(answers.count(), 2);
        EXPECT_EQ(answers.last().text, QStringLiteral("Add to Frequent Addresses successful"));
        answers.clear();
        // Declared only now, just before the search that needs it, while the outer run is still
        // inside the job dialog. The new name sorts to the front of the list.
        DialogRun<TFAddressSearch> run([&](TFAddressSearch &s) {
            ASSERT_TRUE(WaitFor([&] { return !s.addresses.empty(); }));
            EXPECT_EQ(s.addresses.front().name, QStringLiteral("Aardvark Florals"));
            QTest::keyClicks(s.companyName, QStringLiteral("aard"));
            QTest::mouseClick(s.Button2, Qt::LeftButton);
        });
        TStopAddress *other = d.stopBoxes()[0].get();
        // Blocks until the inner dialog is closed, so the chosen address is already in the stop's
        // lines when the call returns.
        other->onFrequentSearch(other);
        EXPECT_EQ(other->Lines().value(0), QStringLiteral("Aardvark Florals"));
        EXPECT_EQ(other->Lines().value(1), QStringLiteral("3 Petal Lane"));
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
}

// ---- Stop suburb picker ----

TEST_F(JobModLookupsServerTest, SuburbPickerClosesAndWrites)
{
    // An empty typed text means that nothing is typed and the suburb search is not looked at;
    // postcode tells whether the typed text must put that search into postcode mode.
    struct Case {
        const char *what;
        const char *typed;
        bool postcode;
        std::function<void(TFJobModSetSuburb &)> finish;
        bool picked;
        const char *suburb;
    };
    // Only a row taken by Enter or by OK after typing counts as a pick. OK without typing and
    // Cancel with a row selected both leave Melbourne. "3121" and "+3121" must each search by
    // postcode and lead to Richmond.
    const Case cases[] = {
        {"OK without typing", "", false, [](TFJobModSetSuburb &d) { QTest::mouseClick(d.Button1, Qt::LeftButton); },
         false, "Melbourne"},
        {"Cancel with a row selected", "Rich", false,
         [](TFJobModSetSuburb &d) { QTest::mouseClick(d.Button2, Qt::LeftButton); }, false, "Melbourne"},
        {"Enter on a row", "Rich", false,
         [](TFJobModSetSuburb &d) {
             // Down goes from the text box to the list below it, so the Enter that follows is sent
             // to the grid and not to the box.
             QTest::keyClick(d.SuburbName, Qt::Key_Down);
             QTest::keyClick(d.subsearch->StringGrid, Qt::Key_Return);
         },
         true, "Richmond"},
        {"typed then OK", "3121", true, [](TFJobModSetSuburb &d) { QTest::mouseClick(d.Button1, Qt::LeftButton); },
         true, "Richmond"},
        {"widened postcode", "+3121", true,
         [](TFJobModSetSuburb &d) { QTest::mouseClick(d.Button1, Qt::LeftButton); }, true, "Richmond"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TQivJob job;
        job.book = 1002;
        job.bday = EncodeDate(2026, 12, 12);
        TStop stop;
        stop.SAddress = QStringLiteral("St Patricks Cathedral\nCathedral Place");
        stop.SSuburb = QStringLiteral("Melbourne");
        stop.SCode = 1;
        stop.SPostcode = 3000;
        DialogRun<TFJobModSetSuburb> run([&](TFJobModSetSuburb &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Suburb"));
            EXPECT_EQ(d.JobNumber->text(), QStringLiteral("1002"));
            EXPECT_EQ(d.StopAddress->text(), stop.SAddress);
            EXPECT_EQ(d.SuburbName->text(), QStringLiteral("Melbourne"));
            // The dialog must open at the position passed to PickStopSuburb below.
            EXPECT_EQ(d.pos(), QPoint(120, 140));
            if (*c.typed) {
                d.SuburbName->selectAll();
                QTest::keyClicks(d.SuburbName, QString::fromLatin1(c.typed));
                // Typing is what brings up the suburb list, so the pointer is checked before it is
                // used.
                ASSERT_TRUE(d.subsearch);
                EXPECT_EQ(d.subsearch->postcodeSearch, c.postcode);
                EXPECT_TRUE(d.subsearch->isVisible());
            }
            c.finish(d);
        });
        EXPECT_EQ(PickStopSuburb(&job, &stop, 120, 140), c.picked);
        EXPECT_EQ(stop.SSuburb, QString::fromLatin1(c.suburb));
        // Suburb, code and postcode belong together: a pick changes all three, here to Richmond, 6
        // and 3121, and anything else leaves all three at Melbourne, 1 and 3000.
        EXPECT_EQ(stop.SCode, c.picked ? 6 : 1);
        EXPECT_EQ(stop.SPostcode, c.picked ? 3121 : 3000);
    }
}

// A stop of a booking not yet made: Set Suburb names the job as the booking
// dialog does ("NEW JOB"), not by the placeholder number it holds until the
// server numbers it; the suburb chosen goes into the booking's stop.
TEST_F(JobModLookupsServerTest, SuburbPickerOfANewBookingNamesItNewJob)
{
    // Replaces the search dialog with a fixed answer, so the booking gets its customer at once and
    // the test can go straight to the stop.
    ScreenServices.onSearchCustomer = [](QLineEdit *, QString &clno, QString &name, int) {
        clno = QStringLiteral("KORU");
        name = QStringLiteral("Koru Freight Forwarding");
        return true;
    };
    int book = 0, bday = 0;
    JobDialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitFor([&] { return d.CustomerCode->text() == QStringLiteral("KORU"); }));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.JobNumber->text(), QStringLiteral("NEW JOB"));
        TStopAddress *drop = d.stopBoxes()[1].get();
        ASSERT_TRUE(drop->suburb->isVisible());
        DialogRun<TFJobModSetSuburb> run([&](TFJobModSetSuburb &p) {
            EXPECT_EQ(p.JobNumber->text(), QStringLiteral("NEW JOB"));
            EXPECT_EQ(p.JobDate->text(), DateTextBlank(d.session.myJob->bday));
            ExpectReadable(&p, QStringLiteral("set-suburb-new-job"));
            QTest::keyClicks(p.SuburbName, QStringLiteral("3182"));
            QTest::mouseClick(p.Button1, Qt::LeftButton);
        });
        // The click opens the picker and returns only when it has closed, so the title can be read
        // on the next line.
        QTest::mouseClick(drop->suburb, Qt::LeftButton);
        EXPECT_EQ(drop->Title(), QStringLiteral("St Kilda"));
        // Choosing a suburb can set off requests, so the dialog is left to settle before it is
        // closed.
        ASSERT_TRUE(WaitIdle(d));
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.BookNewJob(book, bday));
}

// Checks the whole path of a suburb change: from the picker to the stop's box, to the stop in the
// session, to exactly one new price, and after saving to the job stored on the server.
TEST_F(JobModLookupsServerTest, SuburbByPostcodeFromTheJobRepricesIt)
{
    auto row = Row(1002);
    JobDialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        // Opening the job may already have asked for a price, so only what is added after this
        // point counts.
        const int before = Reprices();
        DialogRun<TFJobModSetSuburb> run([&](TFJobModSetSuburb &p) {
            p.SuburbName->selectAll();
            QTest::keyClicks(p.SuburbName, QStringLiteral("3182"));
            SaveGrab(&p, QStringLiteral("set-suburb"));
            ExpectReadable(&p, QStringLiteral("set-suburb"));
            QTest::mouseClick(p.Button1, Qt::LeftButton);
        });
        TStopAddress *box = d.stopBoxes()[1].get();
        box->onSuburbClick(box);
        EXPECT_EQ(box->Title(), QStringLiteral("St Kilda"));
        // Box 1 and StopAt(1) are the same stop, so the box's title and the stop's suburb code
        // must change together.
        EXPECT_EQ(d.session.StopAt(1)->SCode, 8);
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(Reprices(), before + 1);
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_TRUE(Stored(1002).contains(QStringLiteral("suburb=\"St Kilda\""))) << Stored(1002).toStdString();
}

// ---- Cubic calculator ----

TEST_F(JobModLookupsServerTest, CubicCalculatorOnADemoJobIsSavedWithIt)
{
    auto row = Row(1004);
    JobDialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        DialogRun<TFCubicDimentions> run([&](TFCubicDimentions &c) {
            // The existing lines are filled in after the dialog opens. The first line has index 1
            // in these arrays, and typing before it is filled would be overwritten or mixed with
            // the old values.
            ASSERT_TRUE(WaitFor([&] { return !c.pitems[1]->text().isEmpty(); }));
            EXPECT_EQ(c.windowTitle(), QStringLiteral("Cubic Dimensions"));
            // KORU's per-kilo rate converts at 333 kg per cubic metre.
            EXPECT_EQ(c.pconv[1]->text(), QStringLiteral("333"));
            EXPECT_EQ(c.plength[1]->text(), QStringLiteral("120"));
            EXPECT_EQ(c.pdesc[1]->text(), QStringLiteral("Crated pumps"));
            SaveGrab(&c, QStringLiteral("cubic-dimensions"));
            ExpectReadable(&c, QStringLiteral("cubic-dimensions"));
            TypeAndLeaveSettled(c.pitems[1], QStringLiteral("5"));
            // The unit typed after the number is accepted: the request below carries 300 kg as
            // 300000.
            TypeAndLeaveSettled(c.pweight[1], QStringLiteral("300 kg"));
            c.pdesc[1]->setText(QStringLiteral("Crated pumps, five"));
            QTest::mouseClick(c.Button1, Qt::LeftButton);
        });
        QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
        // Line 1: 5 items of 120 x 80 x 60 cm at 333 = 959.04 kg cubic; line 2:
        // 2 of 50 x 40 x 30 at 333 = 39.96 kg cubic, under its 50 kg.
        EXPECT_EQ(d.Pieces->text(), QStringLiteral("7"));
        // Each line counts with the larger of its real and its cubic weight: 959.04 against 300
        // for the first and 50 against 39.96 for the second. Together that is 1009.04, shown as
        // 1009, and the pieces are 5 + 2 = 7.
        EXPECT_EQ(d.Weight->text(), QStringLiteral("1009"));
        // The customer asks for its references and own number on every drop.
        TypeAndLeaveSettled(d.REF1, QStringLiteral("AWB 081-1234 5675"));
        TypeAndLeaveSettled(d.REF2, QStringLiteral("Harbour Imports"));
        TypeAndLeaveSettled(d.OWNNO, QStringLiteral("K-55"));
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    const QStringList sent = Sent(QStringLiteral("despatch"), QStringLiteral("command=\"cubic\""));
    // Saving the job must send the dimensions once, not once for each line or field changed.
    ASSERT_EQ(sent.size(), 1);
    // The request uses metres and grams where the dialog uses centimetres and kilograms: 120 cm
    // goes out as 1.2 and 300 kg as 300000.
    EXPECT_TRUE(sent[0].contains(QStringLiteral("items=\"5\" length=\"1.2\" width=\"0.8\" height=\"0.6\""
                                                 " weight=\"300000\" cconv=\"333\"")))
        << sent[0].toStdString();

    // The job's status shows the new lines and the stop's weight and pieces.
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node b = FQivP->xml.document_element().append_child("booking");
    b.append_attribute("command") = "STATUS";
    b.append_attribute("book") = 1004;
    b.append_attribute("bday") = DateToAttr(DayNumberToDate(TodayDayNumber())).toUtf8().constData();
    ASSERT_TRUE(FQivP->MessageQiv(QStringLiteral("booking"), 1, 1, 10));
    const QString status = FQivP->XmlText();
    // Asking the server again shows that the values survive the change of units: they come back as
    // 120, 80 and 60 with 300 kg, as typed.
    EXPECT_TRUE(status.contains(QStringLiteral("count=\"5\" x=\"120\" y=\"80\" z=\"60\" kg=\"300\"")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("description=\"Crated pumps, five\"")));
    EXPECT_TRUE(status.contains(QStringLiteral("pieces=\"7\" weight=\"1009\""))) << status.toStdString();
}

// ---- Job fields ----

TEST_F(JobModLookupsServerTest, ChangeReadyTimeRewritesThePickupNoteOrChangesNothing)
{
    // With a German default locale the month would be written "Mai". The note must still say "07
    // May 26", so its text may not depend on the user's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TDateTime newTime = EncodeDateTime(2026, 5, 7, 14, 5);
    struct Case {
        TDateTime returned;
        const char *noteLine;
        int reprices;
    };
    // A returned time of 0 means that no new time was chosen: the note, the ready time and the
    // price must all stay as they were, although the hook fills in a reason in both cases.
    const Case cases[] = {{newTime, "*** P/U 14:05 07 May 26 ***", 1}, {0, "*** P/U 09:00 01 Jan 26 ***", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.noteLine);
        QPoint at;
        // Stands in for the time dialog, and notes the position it was asked to open at, which
        // must be the top left corner of the button on the screen.
        ScreenServices.onChangeReadyTime = [&](int left, int top, TQivJob *, QString &reason) {
            at = QPoint(left, top);
            reason = QStringLiteral("Customer asked");
            return c.returned;
        };
        auto row = Row(1002);
        JobDialogDriver driver([&](TFJobMod &d) {
            ASSERT_TRUE(WaitIdle(d));
            TStopAddress *box = d.stopBoxes()[0].get();
            QStringList lines = box->Lines();
            // Puts an old pick-up note on the third line, so the test can see that exactly this
            // line is replaced and the address above it is kept.
            lines[2] = QStringLiteral("*** P/U 09:00 01 Jan 26 ***");
            box->SetLines(lines);
            const QString readyBefore = d.ReadyTime->text();
            const int before = Reprices();
            QTest::mouseClick(d.Button10, Qt::LeftButton);
            ASSERT_TRUE(WaitIdle(d));
            EXPECT_EQ(at, d.Button10->mapToGlobal(QPoint(0, 0)));
            EXPECT_EQ(box->Lines().value(2), QString::fromLatin1(c.noteLine));
            EXPECT_EQ(box->Lines().value(0), lines[0]);
            EXPECT_EQ(Reprices(), before + c.reprices);
            if (c.returned > 0) {
                EXPECT_EQ(d.ReadyTime->text(), TimeStampText(newTime));
                // In red: a shade of red that reads on the panel under it.
                const QColor red(d.ReadyTime->styleSheet().section(QLatin1Char(':'), 1).remove(QLatin1Char(';')).trimmed());
                // The colour is whatever follows the first colon of the style sheet, without the
                // semicolon; "color: #c00000;", for instance, would give "#c00000". Hue 0 is pure
                // red, and the saturation limit keeps out greyish shades.
                EXPECT_TRUE(red.isValid() && red.hue() == 0 && red.saturation() > 200) << d.ReadyTime->styleSheet().toStdString();
                // The new time goes to the job twice, as its ready time and as the requested
                // change, and the reason is kept beside it.
                EXPECT_DOUBLE_EQ(d.session.myJob->timeR, newTime);
                EXPECT_DOUBLE_EQ(d.session.myJob->reqTimeChanged, newTime);
                EXPECT_EQ(d.session.myJob->reqTimeChangeReason, QStringLiteral("Customer asked"));
            } else {
                EXPECT_EQ(d.ReadyTime->text(), readyBefore);
            }
            d.reject();
        });
        EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    }
}

// The drop of leg 0 is stop 1 and the drop of leg 1 is stop 2. References typed on the first leg
// go to its drop and to the job as well; those of the second leg go to its drop only.
TEST_F(JobModLookupsServerTest, ReferenceExitsWriteTheLegsDrop)
{
    auto row = Row(1016);
    JobDialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        TypeAndLeaveSettled(d.REF1, QStringLiteral("LEG0-REF"));
        TypeAndLeaveSettled(d.OWNNO, QStringLiteral("OWN-0"));
        EXPECT_EQ(QString(d.session.StopAt(1)->ref1), QStringLiteral("LEG0-REF"));
        EXPECT_EQ(QString(d.session.myJob->ref1), QStringLiteral("LEG0-REF"));
        EXPECT_EQ(QString(d.session.myJob->ownno), QStringLiteral("OWN-0"));
        // Moves on to the next leg, so the same reference box now writes to another stop.
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        TypeAndLeaveSettled(d.REF1, QStringLiteral("LEG1-REF"));
        EXPECT_EQ(QString(d.session.StopAt(2)->ref1), QStringLiteral("LEG1-REF"));
        // The second leg's reference must not run back into the first leg's drop or into the job.
        EXPECT_EQ(QString(d.session.StopAt(1)->ref1), QStringLiteral("LEG0-REF"));
        EXPECT_EQ(QString(d.session.myJob->ref1), QStringLiteral("LEG0-REF"));
        // Texts longer than the job's field are cut to it.
        TypeAndLeaveSettled(d.Caller, QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
        // The 19 letters A to S are cut to the first 16, which end at P.
        EXPECT_EQ(QString(d.session.myJob->caller), QStringLiteral("ABCDEFGHIJKLMNOP"));
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
}

TEST_F(JobModLookupsServerTest, ChangeCustomer)
{
    struct Case {
        const char *chosen;
        const char *name;
        const char *code;       // shown afterwards
        const char *message;    // error box, empty for none
    };
    // A closed account is refused with a message and the job keeps BLUE; an open one is taken
    // over. In the first case the search hands back the name "Bluegum", but because the code is
    // the same the name on the dialog must not change either.
    const Case cases[] = {
        {"blue", "Bluegum", "BLUE", ""},  // the same code in other case changes nothing
        {"SHUT", "Shutters Closed Pty Ltd", "BLUE", "You can not book jobs for this account\rThis account has been closed"},
        {"KORU", "Koru Freight Forwarding", "KORU", ""},
    };
    // The preference is global, so it is switched on only for these cases and set back to false
    // after the loop.
    PrefChangeCustomerCode = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        answers.clear();
        // Also checks what the dialog passes in: the job's present code as the starting value, and
        // the key for a search by name.
        ScreenServices.onSearchCustomer = [&](QLineEdit *, QString &clno, QString &name, int key) {
            EXPECT_EQ(key, 117);
            EXPECT_EQ(clno, QStringLiteral("BLUE"));
            clno = QString::fromLatin1(c.chosen);
            name = QString::fromLatin1(c.name);
            return true;
        };
        auto row = Row(1002);
        JobDialogDriver driver([&](TFJobMod &d) {
            ASSERT_TRUE(WaitIdle(d));
            const QString nameBefore = d.CustomerName->text();
            QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
            EXPECT_EQ(d.CustomerCode->text(), QString::fromLatin1(c.code));
            EXPECT_EQ(QString(d.session.myJob->clno), QString::fromLatin1(c.code));
            // The customer loaded in the session must follow the job's code. Without one, the
            // comparison sees an empty string and fails instead of reading through a null pointer.
            EXPECT_EQ(d.session.customer ? QString(d.session.customer->clno) : QString(), QString::fromLatin1(c.code));
            if (QString::fromLatin1(c.code) == QStringLiteral("KORU"))
                EXPECT_EQ(QString(d.session.myJob->cname), QStringLiteral("Koru Freight Forwarding"));
            else
                EXPECT_EQ(d.CustomerName->text(), nameBefore);
            EXPECT_EQ(answers.texts().join(QLatin1Char('|')), QString::fromLatin1(c.message));
            d.reject();
        });
        EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    }
    PrefChangeCustomerCode = false;
}

// The first click on the button makes a note through the hook, the second opens that same note for
// editing. The hook must therefore run once, and the edited text must be what is saved with the
// job.
TEST_F(JobModLookupsServerTest, AddANoteTwiceEditsTheSameNoteAndSavesIt)
{
    int made = 0;
    CommandServices.onAddJobNote = [&](int book, const QString &customer, const QString &heading) {
        ++made;
        EXPECT_EQ(book, 1002);
        EXPECT_EQ(customer, QStringLiteral("Bluegum Florists"));
        EXPECT_TRUE(heading.isEmpty());
        auto n = std::make_unique<TNote>();
        n->code = QStringLiteral("GEN");
        n->optr = QStringLiteral("sarah");
        n->note = QStringLiteral("First text");
        return n;
    };
    auto row = Row(1002);
    JobDialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.Button12, Qt::LeftButton);
        ASSERT_TRUE(d.session.usernote);
        // The session owns the note; this plain pointer is kept only to show after the second
        // click that the note was edited in place and not replaced by a new one.
        TNote *note = d.session.usernote.get();
        // Set up after the first click, because only the second one opens the note dialog.
        DialogRun<TFNote> edit([](TFNote &n) {
            EXPECT_EQ(n.Note->toPlainText(), QStringLiteral("First text"));
            n.Note->setPlainText(QStringLiteral("Second text"));
            QTest::mouseClick(n.Button1, Qt::LeftButton);
        });
        QTest::mouseClick(d.Button12, Qt::LeftButton);
        EXPECT_EQ(d.session.usernote.get(), note);
        EXPECT_EQ(d.session.usernote->note, QStringLiteral("Second text"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(Stored(1002).contains(QStringLiteral("Second text")));
}

} // namespace

namespace {

// Ticks advanced booking on, off and on again, then edits the time. Ticking sets the ready time to
// 08:00 tomorrow and shows the time box; unticking sets it to 0 and hides the box.
TEST_F(JobModLookupsServerTest, AdvancedBookingSetsAndClearsTheReadyTime)
{
    ScreenServices.onSearchCustomer = [](QLineEdit *, QString &clno, QString &name, int) {
        clno = QStringLiteral("NSF");
        name = QStringLiteral("North Star Freight");
        return true;
    };
    // Kept so that the global preference can be put back at the end to what it was, whichever
    // value that is.
    const bool saved = PrefBookAdvancedTomorrow;
    PrefBookAdvancedTomorrow = true;
    int book = 0, bday = 0;
    JobDialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitFor([&] { return d.CustomerCode->text() == QStringLiteral("NSF"); }));
        ASSERT_TRUE(d.advancedBooking->isVisible());
        EXPECT_FALSE(d.newReadyTime->isVisible());
        // Dates count in days with the time as a fraction, so + 1 is the next day and 08:00 adds a
        // third of a day. The day is taken from the server's clock, not from this computer's.
        const TDateTime tomorrow8 = DateOf(ServerNow()) + 1 + EncodeTime(8, 0);
        struct Step {
            bool ticked;
            TDateTime ready;
        };
        // The third step repeats the first to show that clearing leaves nothing behind that would
        // stop the time from being set again.
        for (const Step &s : {Step{true, tomorrow8}, Step{false, 0}, Step{true, tomorrow8}}) {
            QTest::mouseClick(d.advancedBooking, Qt::LeftButton);
            EXPECT_EQ(d.advancedBooking->isChecked(), s.ticked);
            EXPECT_EQ(d.newReadyTime->isVisible(), s.ticked);
            EXPECT_DOUBLE_EQ(d.session.myJob->timeR, s.ready);
            EXPECT_DOUBLE_EQ(d.session.myJob->reqTimeChanged, s.ready);
        }
        EXPECT_EQ(d.newReadyTime->text(), QStringLiteral("08:00"));
        // A new time on the chosen day; a time that does not read keeps the focus.
        TypeAndLeaveSettled(d.newReadyTime, QStringLiteral("09:30"));
        // Only the time of day changes: 09:30 is added to the day already chosen, which stays
        // tomorrow.
        EXPECT_DOUBLE_EQ(d.session.myJob->timeR, DateOf(tomorrow8) + EncodeTime(9, 30));
        TypeAndLeaveSettled(d.newReadyTime, QStringLiteral("xx"));
        // The focus may come back only after the field has been left, hence the wait. The last
        // good time, 09:30, stays in the job.
        EXPECT_TRUE(WaitFor([&] { return d.newReadyTime->hasFocus(); }));
        EXPECT_DOUBLE_EQ(d.session.myJob->timeR, DateOf(tomorrow8) + EncodeTime(9, 30));
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.BookNewJob(book, bday));
    PrefBookAdvancedTomorrow = saved;
    EXPECT_GE(answers.count(), 1); // the time parser's message
}

} // namespace
