// The driver details window against the test server after a demo log-in,
// with the main window and its pushed lists: opening and re-targeting, the
// driver panel's commands, completed work live and from dockets with its job
// actions, the work order, the message history and the paperwork check.
#include <functional>
#include "DemoSeeds.h"
#include "DayNumbers.h"
#include "DriverDetailsFixture.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "MouseSteps.h"
#include "Readability.h"

#include "commands/CommandServices.h"
#include "commands/CommandSupport.h"
#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/TFQivP.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/joblist/ElidedLabel.h"
#include "core/CellInks.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/Colour.h"
#include "screens/driverdetails/DriverDetailsRules.h"
#include "screens/checklists/TFDespatcherCheckList.h"
#include "screens/checklists/TFviewChecklist.h"
#include "screens/driverdetails/TFDriverDetails.h"
#include "screens/jobstatus/JobStatusEntries.h"
#include "screens/jobstatus/TFCancelJob.h"
#include "screens/jobtimes/TStopDetailsPanel.h"
#include "screens/preferences/PrefFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTableView>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>


// Moves one window between drivers by three routes: ShowDriverDetails, a selection in the main
// window and SetDriver. The blocks build on each other, because the page and the driver left by
// one step are the start of the next.
TEST_F(DriverDetailsServerTest, OneWindowFollowsTheSelectedDriver)
{
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->DriverNumber->text(), QStringLiteral("0001"));
    EXPECT_EQ(w->ActivePage(), TFDriverDetails::pgActive);
    EXPECT_EQ(w->globalAllocated->runningInDriverDetails, true);
    EXPECT_FALSE(w->globalAllocated->ShowAllDrivers->isChecked());
    // A second opening re-targets the same window.
    ShowDriverDetails(7);
    EXPECT_EQ(FDriverDetails.data(), w);
    EXPECT_EQ(w->DriverNumber->text(), QStringLiteral("0007"));
    EXPECT_EQ(w->DespatchNumber->text(), QStringLiteral("007 0"));
    EXPECT_TRUE(w->DespatchNumber->isVisibleTo(w));
    // Comparing FDriverDetails with w would miss a stray second window, so the top-level widgets
    // are counted by type as well.
    int windows = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        windows += qobject_cast<TFDriverDetails *>(top) ? 1 : 0;
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(window->IsOnMainScreen(w->CompletedJobList));

    // The main window's selection re-targets it; the message page gives way
    // to the active jobs, the completed page reloads 10 ms later.
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgMessages], Qt::LeftButton);
    // The message page has to be current before the selection moves. Otherwise the later check for
    // pgActive would pass without any page change.
    EXPECT_EQ(w->ActivePage(), TFDriverDetails::pgMessages);
    window->SelectDriver(1);
    EXPECT_EQ(w->currentDriver, 1);
    EXPECT_EQ(w->ActivePage(), TFDriverDetails::pgActive);
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgCompleted], Qt::LeftButton);
    const int driver = DriverWithCompletedWork();
    ASSERT_GT(driver, 0);
    window->SelectDriver(driver);
    EXPECT_EQ(w->ActivePage(), TFDriverDetails::pgCompleted);
    EXPECT_EQ(w->runOption, 2);
    // The page is right at once but the rows come later, so the row count is waited for instead of
    // being read straight after the selection.
    EXPECT_TRUE(WaitFor([&] { return w->CompletedJobList->topLevelItemCount() == CompletedCount(driver); }));

    // Unknown driver: four digits, no values.
    w->SetDriver(9876);
    EXPECT_EQ(w->DriverNumber->text(), QStringLiteral("9876"));
    EXPECT_EQ(w->DriverName->text(), QStringLiteral("Unknown Driver"));
    // Showing a driver selects his colour and vehicle without telling the server.
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("drivervehicle")).isEmpty());
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("mapcolour")).isEmpty());
}

// Runs the panel's commands on driver 2, checking each where it leaves a trace: the dialogs shown,
// the requests sent, the client's record or the server's tables. A refusal is set up just before
// the command that is to meet it.
TEST_F(DriverDetailsServerTest, PanelCommandsReachTheServer)
{
    TFDriverDetails *w = Open(2);
    ASSERT_TRUE(w);
    ASSERT_GT(w->VehicleType->count(), 1);
    // Collects the messages shown during the whole test. The count grows until clear() is called,
    // so each block either clears it or reckons with what came before.
    ScriptedMessageAnswerer answers;
    // Vehicle type: accepted, stored, the record follows.
    const int last = w->VehicleType->count() - 1;
    const QString code = VehicleTypeList.object(0)->code;
    // Setting the index from code does not make a QComboBox emit activated(), so the handler is
    // called by hand with the same index, as a user's choice would do.
    w->VehicleType->setCurrentIndex(0);
    w->VehicleTypeActivated(0);
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(QString(DriverListHandler->GetDriverDetails(2)->drclass), code);
    const auto stored = server->query(QStringLiteral("SELECT vehicle FROM drivers WHERE number = 2"));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.first().first(), code);
    // The "   --" entry sends an empty code; a refusal keeps the driver's class.
    server->control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"drivervehicle\" reason=\"no\"/>"));
    w->VehicleType->setCurrentIndex(last);
    w->VehicleTypeActivated(last);
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("vehicle=\"\"")).size() == 1);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Could not update driver vehicle type on server\r\nno"));
    EXPECT_EQ(QString(DriverListHandler->GetDriverDetails(2)->drclass), code);
    // The box stood on the last entry when the refusal came, so index 0 here shows that the panel
    // went back to the class in the driver's record.
    EXPECT_EQ(w->VehicleType->currentIndex(), 0);

    // Map colour: "- none -" sends an empty colour.
    w->mapOverrideColourActivated(2);
    w->mapOverrideColourActivated(0);
    // Both requests are read together, in the order they were sent: entry 2 gave Yellow and entry
    // 0 gave the empty colour.
    const auto colours = Sent(QStringLiteral("despatch"), QStringLiteral("mapcolour"));
    ASSERT_EQ(colours.size(), 2);
    EXPECT_TRUE(colours[0].text.contains(QStringLiteral("colour=\"Yellow\"")));
    EXPECT_TRUE(colours[1].text.contains(QStringLiteral("colour=\"\"")));

    // Pallet spaces: "12a" refused, "" stores 0.
    PrefShowDriverPalletSpaces = true;
    // Drops the vehicle refusal, so the counts below start from zero: 1 after "12a", and still 1
    // after the empty text, which is accepted without a message.
    answers.clear();
    {
        ScriptedInputAnswerer input({QStringLiteral("12a")});
        w->SpeedButton8Click();
    }
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Please enter a valid integer value"));
    EXPECT_TRUE(w->SpeedButton8->isEnabled());
    {
        // An empty text, unlike "12a", is taken as a number. It is scripted in a block of its own,
        // after the first scripted input has gone out of scope.
        ScriptedInputAnswerer input({QString()});
        w->SpeedButton8Click();
    }
    EXPECT_EQ(answers.count(), 1);
    EXPECT_EQ(w->DriverPalletSpaces->text(), QStringLiteral("0"));
    EXPECT_EQ(DriverListHandler->GetDriverDetails(2)->palletSpaces, 0);
    // The preference is a global that outlives the window, so it is switched off again for
    // whatever runs next.
    PrefShowDriverPalletSpaces = false;

    // Query PDA: sent, then refused.
    answers.clear();
    w->Button11Click();
    // The refusal is set between the two clicks, so the first query goes through and the second
    // one fails.
    server->control(QStringLiteral("<refuse module=\"zenkmobile\" element=\"sendmessage\" reason=\"offline\"/>"));
    w->Button11Click();
    EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("Query has been sent to driver 2's PDA"),
                                            QStringLiteral("Query could not be sent to driver 2's PDA\r\noffline")}));
    // One row for two clicks: the refused query must leave nothing in the driver's messages.
    EXPECT_EQ(server->query(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 2 AND message = 'QUERYPDA'"))
                  .first()
                  .first(),
              QStringLiteral("1"));

    // Log off then on again as the pushed driver row changes.
    TdriverDetails *d = DriverListHandler->GetDriverDetails(2);
    // The record takes the value 4 after a log-off, as the wait below shows. The test needs a
    // driver in neither this state nor -1, or the button would not start as "Log Off".
    ASSERT_NE(d->drloggedon, 4);
    ASSERT_NE(d->drloggedon, -1);
    EXPECT_EQ(w->LoggOnOff->text(), QStringLiteral("Log Off"));
    QTest::mouseClick(w->LoggOnOff, Qt::LeftButton);
    EXPECT_EQ(w->LoggOnOff->text(), QStringLiteral("Log On"));
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("onoff=\"off\"")).size() == 1);
    EXPECT_TRUE(WaitFor([] { return DriverListHandler->GetDriverDetails(2)->drloggedon == 4; }));
    // The caption changed on the click itself, before the server's row came back. Setting the
    // driver again fills the panel from the record, so the next check proves that the record
    // agrees with the button.
    w->SetDriver(2);
    EXPECT_EQ(w->LoggOnOff->text(), QStringLiteral("Log On"));
    QTest::mouseClick(w->LoggOnOff, Qt::LeftButton);
    EXPECT_EQ(w->LoggOnOff->text(), QStringLiteral("Log Off"));
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("onoff=\"on\"")).size() == 1);
}

// One button serves both ways: the first press opens the list for editing and the next one saves
// it. The test goes through edit, cancel, edit, save, so the presses must stay in this order.
TEST_F(DriverDetailsServerTest, EquipmentEditAddsTheSiteNamesAndSaves)
{
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    // Driver 1 is equipped with a trolley and load straps; only the trolley is site equipment.
    EXPECT_EQ(Column(w->equipmentlist, 0), QStringList{QStringLiteral("Trolley")});
    QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
    // While editing, the driver's own item is joined by the site's other names, unticked. The
    // positions matter further down, where the tail lift is reached as item 2.
    EXPECT_EQ(Column(w->equipmentlist, 0),
              (QStringList{QStringLiteral("Trolley"), QStringLiteral("Pallet jack"), QStringLiteral("Tail lift")}));
    EXPECT_EQ(w->equipmentlist->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(w->equipmentlist->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(w->CancelEditEquipment->isVisibleTo(w));
    // Cancel restores the panel; a second edit ticks the tail lift and saves.
    QTest::mouseClick(w->CancelEditEquipment, Qt::LeftButton);
    EXPECT_EQ(Column(w->equipmentlist, 0), QStringList{QStringLiteral("Trolley")});
    QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
    // Item 2 is the tail lift; the trolley is item 0 and the pallet jack item 1. The pallet jack
    // stays unticked and so is gone from the list after the save.
    w->equipmentlist->topLevelItem(2)->setCheckState(0, Qt::Checked);
    // Forgets what was sent while opening and cancelling, so the file found below comes from this
    // save.
    server->clearRequests();
    ScriptedMessageAnswerer answers;
    QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(Column(w->equipmentlist, 0), (QStringList{QStringLiteral("Trolley"), QStringLiteral("Tail lift")}));
    EXPECT_FALSE(w->CancelEditEquipment->isVisibleTo(w));
    const auto saved = Sent(QStringLiteral("qivpsmallfiles"), QStringLiteral("despatchDriverEquipment.xml"));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(saved.last().text.contains(QStringLiteral("equipmentName=\"Tail lift\" equipped=\"True\"")))
        << saved.last().text.toStdString();
    // The file sent is one half of a save. The client's own record must follow too, or the panel
    // would show the old equipment when the driver is shown again.
    bool tailLift = false;
    for (const auto &e : DriverListHandler->GetDriverDetails(1)->equipmentList)
        tailLift = tailLift || (e->equipment == QStringLiteral("Tail lift") && e->equipped);
    EXPECT_TRUE(tailLift);
    // The load straps, which the site's list does not name, are kept.
    EXPECT_TRUE(saved.last().text.contains(QStringLiteral("equipmentName=\"Load straps\" equipped=\"True\"")));
}

TEST_F(DriverDetailsServerTest, TheAlternativePanelServesOneClient)
{
    // The code is a global that decides which panel is shown. It is set before the window opens
    // and cleared at the end, so later tests get the usual panel.
    ClientCode = QStringLiteral("VORTA");
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->Panel10->isVisibleTo(w));
    EXPECT_FALSE(w->PanelMiddle->isVisibleTo(w));
    EXPECT_EQ(w->DriverMake_vorta->text(), QStringLiteral("Toyota"));
    // The figures hang together: 3000 less 1800 leaves the payload of 1200 checked on the next
    // line.
    EXPECT_EQ(w->DriverGVMTare_vorta->text(), QStringLiteral("3000 / 1800"));
    EXPECT_EQ(w->DriverPayload_vorta->text(), QStringLiteral("1200 kgs"));
    // Driver 1 does have a trolley, which the usual panel lists. With this panel the equipment
    // list stays empty.
    EXPECT_EQ(w->equipmentlist->topLevelItemCount(), 0);
    ExpectReadable(w, QStringLiteral("driver-details-vorta"));
    ClientCode.clear();
}

// Follows one page through its two sources: today's work from the live list, then the dockets of a
// chosen day. The altered row in "moved" is used in both parts, first to show that live changes
// arrive and later that they are ignored.
TEST_F(DriverDetailsServerTest, CompletedWorkLiveAndFromDockets)
{
    const int driver = DriverWithCompletedWork();
    ASSERT_GT(driver, 0);
    TFDriverDetails *w = Open(driver);
    ASSERT_TRUE(w);
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgCompleted], Qt::LeftButton);
    EXPECT_EQ(w->DocketDate->text(), QStringLiteral("Todays Work"));
    EXPECT_EQ(w->CompletedJobList->topLevelItemCount(), CompletedCount(driver));
    EXPECT_TRUE(Sent(QStringLiteral("qivpisam"), QStringLiteral("docket")).isEmpty());
    // The client and the companies whole: in today's work, in a row the
    // live list changes, in a day's dockets.
    auto cutNames = [&] {
        QStringList cut;
        for (int c : {ccClient, ccFromCompany, ccToCompany})
            cut += CutCells(w->CompletedJobList, c);
        return cut;
    };
    // The cut names are joined into one string, so a failure prints the names themselves and not
    // just a count.
    EXPECT_EQ(cutNames().join(QStringLiteral("; ")).toStdString(), "");

    // A completed row moved to another driver leaves the list.
    QTreeWidgetItem *first = w->CompletedJobList->topLevelItem(0);
    ASSERT_TRUE(first);
    TListJob moved;
    // Works on a copy, so that changing the driver or the company does not touch the row the live
    // list owns.
    moved.Assign(*w->RowOf(first));
    moved.drno = driver + 1;
    // The callback is static and gets its window as the second argument. Calling it directly tests
    // how the page reacts to a change without waiting for the server to push one.
    TFDriverDetails::CompletedListEvent(5, w, moved.book, moved.bday, &moved);
    EXPECT_EQ(w->CompletedJobList->topLevelItemCount(), CompletedCount(driver) - 1);
    // Giving the row back to its driver brings the count from one less to the full number again.
    // The long company name goes in with the same change, so the column has to make room for it.
    moved.drno = driver;
    moved.tname = QStringLiteral("Westgate Logistics Warehousing Co");
    TFDriverDetails::CompletedListEvent(0, w, moved.book, moved.bday, &moved);
    EXPECT_EQ(w->CompletedJobList->topLevelItemCount(), CompletedCount(driver));
    EXPECT_EQ(cutNames().join(QStringLiteral("; ")).toStdString(), "");

    // Yesterday: dockets over two pages (one linked, not listed), live
    // changes leave it alone.
    ASSERT_TRUE(server->control(
        QStringLiteral("<driverdockets drno=\"%1\" daysago=\"1\" count=\"320\" blink=\"1\"/>").arg(driver)));
    server->clearRequests();
    w->DocketDate->setDate(QDate::currentDate().addDays(-1));
    EXPECT_NE(w->DocketDate->text(), QStringLiteral("Todays Work"));
    QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);
    const auto pages = server->requests(QStringLiteral("qivpisam"));
    // 320 dockets do not fit a request for 300 results, so at least two requests are needed.
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("key=\"d_driv\"")));
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("resultcount=\"300\"")));
    // The driver number is padded to four digits in the search value: driver 7 is asked for as
    // "0007".
    EXPECT_TRUE(pages[0].text.contains(
        QStringLiteral("<d_driv value=\"%1\"").arg(QString::asprintf("%.4d", driver))));
    EXPECT_TRUE(pages[1].text.contains(QStringLiteral("key=\"d_alloc\"")));
    // Counts the job numbers from 70001 up, so that other dockets of that day cannot disturb the
    // figure. Of the 320 asked for, one is linked and not listed, which leaves 319.
    int seeded = 0;
    for (int i = 0; i < w->CompletedJobList->topLevelItemCount(); ++i)
        seeded += w->CompletedJobList->topLevelItem(i)->text(ccJobNo).toInt() >= 70001 ? 1 : 0;
    EXPECT_EQ(seeded, 319);
    EXPECT_EQ(cutNames().join(QStringLiteral("; ")).toStdString(), "");
    const int listed = w->CompletedJobList->topLevelItemCount();
    TFDriverDetails::CompletedListEvent(0, w, moved.book, moved.bday, &moved);
    EXPECT_EQ(w->CompletedJobList->topLevelItemCount(), listed);
    // An empty "Success" page ends the search.
    server->control(QStringLiteral("<docketpage empty=\"1\"/>"));
    // The empty page answers this one load. The same call further down finds dockets again, and
    // the note part depends on that for its row.
    w->LoadCompletedDate();
    EXPECT_EQ(w->CompletedJobList->topLevelItemCount(), 0);

    // Add Note reaches the server on the driver link.
    w->LoadCompletedDate();
    w->CompletedJobList->setCurrentItem(w->CompletedJobList->topLevelItem(0));
    TListJob *row = w->SelectedRow();
    ASSERT_TRUE(row);
    const int book = row->book;
    // Takes the place of the note entry and hands back a finished note. The unique_ptr passes
    // ownership to the command that asked for it.
    CommandServices.onAddJobNote = [](int, const QString &, const QString &) {
        auto n = std::make_unique<TNote>();
        n->code = QStringLiteral("GEN");
        n->note = QStringLiteral("Paperwork checked");
        n->optr = OperatorName;
        return n;
    };
    ScriptedMessageAnswerer answers;
    w->btnAddNoteClick();
    EXPECT_EQ(answers.count(), 0);
    EXPECT_FALSE(Sent(QStringLiteral("notes"), QStringLiteral("Paperwork checked")).isEmpty());
    (void)book;
}

// Runs the job buttons of the completed page one after another. A job that is uncompleted leaves
// the list, so each later part chooses a row again instead of keeping the earlier one.
TEST_F(DriverDetailsServerTest, CompletedJobActions)
{
    const int driver = DriverWithCompletedWork();
    ASSERT_GT(driver, 0);
    TFDriverDetails *w = Open(driver);
    ASSERT_TRUE(w);
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgCompleted], Qt::LeftButton);
    ASSERT_GT(w->CompletedJobList->topLevelItemCount(), 0);
    QTreeWidgetItem *li = w->CompletedJobList->topLevelItem(0);
    w->CompletedJobList->setCurrentItem(li);
    TListJob *row = w->SelectedRow();
    ASSERT_TRUE(row);
    // Number and day are copied out first, because the row itself is expected to leave the
    // completed list and must not be read after that.
    const TJobKey key{row->book, row->bday};

    // Uncomplete: No sends nothing; Yes puts the job back on the live list.
    {
        ScriptedMessageAnswerer answers({MsgResult::No});
        w->Button2Click();
        EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Are you sure you want to uncomplete Job %1\r")
                                                       .arg(key.book)));
    }
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("uncomplete")).isEmpty());
    {
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        w->Button2Click();
        // One message means that the question was asked and no error followed it.
        EXPECT_EQ(answers.count(), 1);
    }
    EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("uncomplete")).size(), 1);
    // Two things are waited for separately: the job turning up on the active list and its row
    // leaving this page. Both the book number and the day are compared to tell the job apart.
    EXPECT_TRUE(WaitFor([&] {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->book == key.book && r->bday == key.bday)
                return true;
        return false;
    }));
    EXPECT_TRUE(WaitFor([&] { return !w->FindCompletedItem(key.book, key.bday); }));

    // Delete: a remote job is refused before any dialog; a refused cancel says so.
    ASSERT_GT(w->CompletedJobList->topLevelItemCount(), 0);
    w->CompletedJobList->setCurrentItem(w->CompletedJobList->topLevelItem(0));
    row = w->SelectedRow();
    ASSERT_TRUE(row);
    // The refusal is tested with both conditions in place: this preference switched on and a
    // remote id on the row.
    PrefNoModifyRemoteJobs = true;
    row->remoteId = QStringLiteral("R55");
    // The cancel dialog of the program, for the row.
    RegisterJobTimeAndStatusDialogs();
    int dialogs = 0;
    {
        ScriptedMessageAnswerer answers;
        w->btnDeleteJobClick();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Job booked by remote system. You can not delete")));
    }
    // With the id "0" the row no longer counts as remote. The preference is still on, yet the
    // cancel dialog now opens.
    row->remoteId = QStringLiteral("0");
    // The dialog shows the date of the row's booking time, not the job day.
    const TDateTime booked = DayNumberToDate(row->bday) - 3 + EncodeTime(7, 15, 0, 0);
    // Three days before the job day, at 07:15: a job for the 10th reads as booked on the 7th. A
    // dialog that took its date from the job day would therefore show the wrong text.
    row->time_b = booked;
    const int cancelledBook = row->book;
    server->control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"cancel\" reason=\"locked\"/>"));
    {
        ScriptedMessageAnswerer answers({MsgResult::Ok, MsgResult::Ok, MsgResult::Ok});
        // The steps in the lambda run while the modal dialog is open, so they have to be set up
        // before the click that opens it. Pressing Button1 ends the dialog and lets the click
        // return.
        DialogRun<TFCancelJob> run([&](TFCancelJob &d) {
            ++dialogs;
            EXPECT_EQ(d.Panel->JobNumber->text(), QString::number(cancelledBook));
            EXPECT_EQ(d.Panel->JobDate->text(), DateTextBlank(booked));
            ExpectReadable(&d, QStringLiteral("driver details cancel"));
            QTest::keyClicks(d.Reason, QStringLiteral("Customer"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        w->btnDeleteJobClick();
        // If the dialog had not opened, the checks inside the lambda would have been skipped
        // without a sound. The counter turns that into a failure.
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(answers.texts().join(QLatin1Char('|')).contains(QStringLiteral("Failed to cancel Job")))
            << answers.texts().join(QLatin1Char('|')).toStdString();
    }
    // The request went out with the reason typed in the dialog, although the server refused it.
    EXPECT_FALSE(Sent(QStringLiteral("despatch"), QStringLiteral("reason=\"Customer\"")).isEmpty());
    PrefNoModifyRemoteJobs = false;

    // Edit POD of a two-stop job: drop 0 without a menu.
    w->CompletedJobList->setCurrentItem(w->CompletedJobList->topLevelItem(0));
    row = w->SelectedRow();
    ASSERT_TRUE(row);
    int podDrop = -1;
    // Takes the place of the POD dialog: it fills in time and name through the references and
    // returns true, as if confirmed. podDrop starts at -1, a value that tells "not called" from
    // drop 0.
    ScreenServices.onGetPodDetails = [&](TListJob *, int drop, TDateTime &t, QString &name) {
        podDrop = drop;
        t = ServerNow();
        name = QStringLiteral("J SMITH");
        return true;
    };
    // A job with more stops would open a menu first, so this part runs for up to two stops. The
    // menu has its own test, EditPodOffersTheDropsOfAMultiStopJob.
    if (row->CreateQivJob()->Stops.size() <= 2) {
        ScriptedMessageAnswerer answers;
        w->Button20Click();
        EXPECT_EQ(podDrop, 0);
        EXPECT_FALSE(Sent(QStringLiteral("despatch"), QStringLiteral("podname=\"J SMITH\"")).isEmpty());
    }

    // Modify reloads after a save, on a copy of the row.
    bool sawFlags = false;
    // The flag is set inside the hook, so it proves both that the hook was called and that its
    // arguments were right. Comparing the pointers shows whether the row itself or a copy was
    // handed over.
    ScreenServices.onModifyListJob = [&](TListJob *job, bool fromCompleted, bool fromDocket) {
        sawFlags = fromCompleted && !fromDocket && job != w->SelectedRow();
        return true;
    };
    w->Button7Click();
    EXPECT_TRUE(sawFlags);
}

namespace {
// The driver details of a driver with a completed job of more (or not more)
// than two stops, open on its Completed page with that job chosen.
TFDriverDetails *OpenOnACompletedJob(bool moreThanTwoStops,
                                     const std::function<TFDriverDetails *(int)> &open)
{
    // Takes the first completed job that has an allocation time, a driver the client knows and the
    // wanted kind of stop count. Comparing the two booleans covers both kinds: with true a job of
    // three stops fits, with false one of two stops does.
    for (const auto &r : JobListHandler->_completedJobList)
        if (r->time_a != 0 && DriverListHandler->GetDriverDetails(r->drno)
            && (r->CreateQivJob()->Stops.size() > 2) == moreThanTwoStops) {
            // The key is copied because r refers to an entry of the handler's list, and opening
            // the window may let changes to that list in.
            const TJobKey key{r->book, r->bday};
            // Open belongs to the test fixture and cannot be reached from a free function, so each
            // test passes it in as a lambda.
            TFDriverDetails *w = open(r->drno);
            if (!w)
                return nullptr;
            QTest::mouseClick(w->pageButtons[TFDriverDetails::pgCompleted], Qt::LeftButton);
            QTreeWidgetItem *li = w->FindCompletedItem(key.book, key.bday);
            if (!li)
                return nullptr;
            w->CompletedJobList->setCurrentItem(li);
            return w;
        }
    // Null stands for three cases: no job fits, the window did not open, or the job is not on the
    // page. The search does not go on to another job after the last two, so callers must check the
    // result before using it.
    return nullptr;
}
} // namespace

// A proof of delivery the server refuses is said with its reason.
TEST_F(DriverDetailsServerTest, ARefusedPodIsSaidWithTheServersReason)
{
    // A job of at most two stops is needed here: for it the POD button goes straight to the dialog
    // hook without offering a menu.
    TFDriverDetails *w = OpenOnACompletedJob(false, [this](int d) { return Open(d); });
    ASSERT_TRUE(w);
    ScreenServices.onGetPodDetails = [&](TListJob *, int, TDateTime &t, QString &name) {
        t = ServerNow();
        name = QStringLiteral("J SMITH");
        return true;
    };
    // The refusal names the pod command, so other job commands are not affected. Comparing the
    // whole list of messages below also shows that nothing else was said.
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"pod\" reason=\"Job is invoiced\"/>")));
    ScriptedMessageAnswerer answers;
    w->Button20Click();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to set POD\r\nJob is invoiced")});
}

// Uncomplete says the docket is being modified only when the server says it
// is locked; another refusal, or no reply, says why the docket could not be
// checked. Either way nothing is uncompleted.
TEST_F(DriverDetailsServerTest, UncompleteSaysBeingModifiedOnlyForALockedDocket)
{
    TFDriverDetails *w = OpenOnACompletedJob(false, [this](int d) { return Open(d); });
    ASSERT_TRUE(w);
    const TListJob *row = w->SelectedRow();
    ASSERT_TRUE(row);
    const TJobKey key{row->book, row->bday};
    // The two arg() calls fill %1 and %2 and leave %3 open. lock.arg(1) then gives the command
    // that locks the docket and lock.arg(0) the one that frees it.
    const QString lock = QStringLiteral("<docketlock book=\"%1\" bday=\"%2\" locked=\"%3\"/>").arg(key.book).arg(key.bday);
    const QString modified = QStringLiteral("Docket is currently being modified so cannot be uncompleted\r\n");
    const QString unchecked = QStringLiteral("Docket could not be checked so cannot be uncompleted\r\n");
    // Two cases say "being modified" and two say "could not be checked". The second and third send
    // much the same refusal; the status LOCKED is what moves the text from one sentence to the
    // other.
    const struct {
        const char *name;
        QString control;
        QString said;
    } cases[] = {
        {"locked on the server", lock.arg(1), modified + QStringLiteral("Docket of job %1 is locked").arg(key.book)},
        {"LOCKED with a reason",
         "<refuse module=\"despatch\" element=\"docketlock\" status=\"LOCKED\" reason=\"Being invoiced\"/>",
         modified + "Being invoiced"},
        {"refused", "<refuse module=\"despatch\" element=\"docketlock\" reason=\"Docket store offline\"/>",
         unchecked + "Docket store offline"},
        {"no reply", "<close module=\"despatch\"/>", unchecked + "no reply from the server"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, requests of the previous case would still be found and the checks on
        // docketlock and uncomplete below would mean nothing.
        server->clearRequests();
        ASSERT_TRUE(server->control(c.control));
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        // The first message is the question, answered with Yes, and the second says why the job
        // stays completed. The text is therefore read at index 1.
        ASSERT_EQ(answers.count(), 2);
        EXPECT_EQ(answers.texts().value(1).toStdString(), c.said.toStdString());
        EXPECT_FALSE(Sent(QStringLiteral("despatch"), QStringLiteral("docketlock")).isEmpty());
        EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("uncomplete")).isEmpty());
        EXPECT_TRUE(w->FindCompletedItem(key.book, key.bday));
        // Frees the docket after each case. The first case really locks it, and without this the
        // following ones would meet that lock instead of their own answer.
        ASSERT_TRUE(server->control(lock.arg(0)));
    }
    // The server still holds the job completed.
    const QString held = server->query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2")
                                           .arg(key.book)
                                           .arg(key.bday))
                             .value(0)
                             .value(0);
    // The blank before ctime keeps the pattern from matching a longer attribute name that ends the
    // same way. If nothing matches, the captured text is empty and converts to 0, so a missing
    // time fails the check just as a zero one does.
    static const QRegularExpression completed(QStringLiteral(" ctime=\"([0-9]{8,})\""));
    EXPECT_GT(completed.match(held).captured(1).toLongLong(), 0) << held.toStdString();
    ExpectReadable(w, QStringLiteral("driver-details-docket-lock"));
}

TEST_F(DriverDetailsServerTest, EditPodOffersTheDropsOfAMultiStopJob)
{
    // A completed job of more than two stops.
    TFDriverDetails *w = OpenOnACompletedJob(true, [this](int d) { return Open(d); });
    ASSERT_TRUE(w);
    // Builds the job from the row to have the stops to compare with. Stop 0 gets no menu item, so
    // a job of four stops gives three items.
    const auto stops = w->SelectedRow()->CreateQivJob();
    w->Button20Click();
    const QList<QAction *> items = w->PickupMenu->actions();
    ASSERT_EQ(items.size(), int(stops->Stops.size()) - 1);
    for (int i = 0; i < items.size(); ++i) {
        // Item i belongs to stop i + 1, while its tooltip carries the drop number i: item 0 shows
        // the suburb of stop 1 and the tooltip "0".
        const TStop &s = *stops->Stops[size_t(i + 1)];
        // The postcode is added after a blank when it is above zero; otherwise the caption is the
        // suburb alone.
        const QString caption = s.SPostcode > 0 ? s.SSuburb + QLatin1Char(' ') + QString::number(s.SPostcode) : s.SSuburb;
        EXPECT_EQ(items[i]->text(), caption);
        EXPECT_EQ(items[i]->toolTip(), QString::number(i));
    }
    w->PickupMenu->hide();
    // The last drop's item opens the reference dialog for a job flagged "r".
    int drop = -1;
    bool reference = false;
    // Both hooks note the drop, but this one alone sets the reference flag, so a call to the wrong
    // dialog is noticed even when the drop is right. Returning false means cancelled, which is why
    // no pod command may be sent.
    ScreenServices.onGetPodReference = [&](TListJob *, int d, TDateTime &, QString &) {
        drop = d;
        reference = true;
        return false;
    };
    ScreenServices.onGetPodDetails = [&](TListJob *, int d, TDateTime &, QString &) {
        drop = d;
        return false;
    };
    // The flag is set after the menu was built, so it has to be read when an item is chosen.
    w->SelectedRow()->bflags = QStringLiteral("r");
    items.last()->trigger();
    // Drops count from 0: with three items the last one is drop 2.
    EXPECT_EQ(drop, items.size() - 1);
    EXPECT_TRUE(reference);
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("command=\"pod\"")).isEmpty());
}

// A demo driver's device sends his pre-start check list as he logs on: his
// message history names it, the demo layout shows "View Checklist", and the
// viewer shows the lines the server answers for it.
TEST_F(DriverDetailsServerTest, ADemoDriversPreStartCheckOpensFromHisMessageHistory)
{
    EXPECT_TRUE(ViewChecklistBtn) << "the demo layout shows the driver details' \"View Checklist\"";
    // Picks today's check messages by their exact text, in which the number is 90000 plus the
    // driver number: driver 12 must have sent 90012.
    const QList<QStringList> checks = server->query(
        QStringLiteral("SELECT drno, message FROM mobmess WHERE day = %1"
                       " AND message = 'Pre-start check done. Checklist ID: ' || (90000 + drno) ORDER BY drno")
            .arg(TodayDayNumber()));
    if (checks.isEmpty())
        GTEST_SKIP() << "no demo driver has been on for four minutes yet today";
    // Every driver who logged on four minutes ago or more has one.
    const QList<QStringList> logons = server->query(
        QStringLiteral("SELECT COUNT(*) FROM mobmess WHERE day = %1 AND message = 'Logged on, ready for work'")
            .arg(TodayDayNumber()));
    ASSERT_EQ(logons.size(), 1);
    // The log-on count includes drivers who came on less than four minutes ago and have no check
    // yet, so three may be missing: 10 log-ons need at least 7 checks.
    EXPECT_GE(checks.size(), logons[0][0].toInt() - 3);
    int drno = 0;
    QString text;
    // Takes the first sender that the client's driver list also knows. If there is none, drno
    // stays 0 and the assertion below stops the test.
    for (const QStringList &c : checks)
        if (DriverListHandler->GetDriverDetails(c[0].toInt())) {
            drno = c[0].toInt();
            text = c[1];
            break;
        }
    ASSERT_GT(drno, 0);
    EXPECT_EQ(text, QStringLiteral("Pre-start check done. Checklist ID: %1").arg(90000 + drno));

    TFDriverDetails *w = Open(drno);
    ASSERT_TRUE(w);
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgMessages], Qt::LeftButton);
    EXPECT_TRUE(w->viewChecklistBtn->isVisibleTo(w));
    // Column 5 holds the message text. indexOf gives -1 when the text is missing, which the next
    // line catches before the row is used.
    const int row = int(Column(w->HistView, 5).indexOf(text));
    ASSERT_GE(row, 0);
    w->HistView->setCurrentItem(w->HistView->topLevelItem(row));
    EXPECT_TRUE(w->viewChecklistBtn->isEnabled());

    RegisterCheckListScreens();
    ScriptedMessageAnswerer answers;
    // Messages that come up unexpectedly are answered with Ok, so they cannot hold up the test.
    // The check after the dialog then fails if there were any.
    answers.fallback = MsgResult::Ok;
    // The counts at the end expect exactly one request of each sort, so earlier traffic has to be
    // dropped here, before the viewer opens.
    server->clearRequests();
    const TdriverDetails *dd = DriverListHandler->GetDriverDetails(drno);
    ASSERT_TRUE(dd);
    int shown = 0;
    {
        DialogRun<TFviewChecklist> run([&](TFviewChecklist &d) {
            ++shown;
            EXPECT_EQ(d.checklistID->text(), QString::number(90000 + drno));
            EXPECT_EQ(d.checklistDriver->text(), QString::number(drno));
            ASSERT_EQ(d.ChecklistAnswers->count(), 5);
            // Each answer line is a widget set on its list item. The labels are found by object
            // name inside that widget, as the same names occur in several lines.
            auto label = [&](int item, const char *name) {
                return d.ChecklistAnswers->itemWidget(d.ChecklistAnswers->item(item))
                    ->findChild<QLabel *>(QString::fromLatin1(name));
            };
            EXPECT_EQ(label(0, "question")->text(), QStringLiteral("Tyres, lights and mirrors checked?"));
            EXPECT_EQ(label(0, "Answer")->text(), QStringLiteral("Yes, all working"));
            EXPECT_EQ(label(3, "question")->text(), QStringLiteral("Photo of the odometer"));
            EXPECT_TRUE(label(3, "linePhoto")->isVisible());
            // The signature line: signed by the driver.
            EXPECT_EQ(label(4, "Answer")->text(), dd->drfname.str().trimmed() + QLatin1Char(' ') + dd->drsname.str().trimmed());
            EXPECT_TRUE(label(4, "linePhoto")->isVisible());
            // Closes the modal viewer. The mouse click that opened it returns after this, and the
            // checks below can run.
            d.accept();
        });
        QTest::mouseClick(w->viewChecklistBtn, Qt::LeftButton);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
    const auto sent = Sent(QStringLiteral("despatch"), QStringLiteral("<driverchecklist"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<driverchecklist driver=\"%1\" id=\"%2\"/>").arg(drno).arg(90000 + drno)))
        << sent[0].text.toStdString();
    EXPECT_EQ(server->requests(QStringLiteral("photo")).size(), 1);
    EXPECT_EQ(server->requests(QStringLiteral("signature")).size(), 1);
}

TEST_F(DriverDetailsServerTest, MessageHistoryAndPaperwork)
{
    // Both switches are globals. They are set before the window opens, so that the check list
    // button and the paperwork page are there, and are set back at the end.
    ViewChecklistBtn = true;
    PrefReturnPaperwork = true;
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->pageButtons[TFDriverDetails::pgPaperwork]->isVisibleTo(w));
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgMessages], Qt::LeftButton);
    const QStringList details = Column(w->HistView, 1);
    EXPECT_TRUE(details.contains(QStringLiteral("Dr Query")));
    EXPECT_TRUE(details.contains(QStringLiteral("Dr Message")));
    EXPECT_TRUE(details.contains(QStringLiteral("Message Sent")));
    EXPECT_TRUE(details.contains(QStringLiteral("Job Sent")));
    // The history of driver 1 holds one deleted message. Hiding takes the count down by one, and a
    // second press on the same button brings it back.
    const int all = w->HistView->topLevelItemCount();
    QTest::mouseClick(w->histViewHideDeleted, Qt::LeftButton);
    EXPECT_EQ(w->HistView->topLevelItemCount(), all - 1);
    QTest::mouseClick(w->histViewHideDeleted, Qt::LeftButton);
    EXPECT_EQ(w->HistView->topLevelItemCount(), all);

    // The signature is fetched into the private folder and deleted after loading.
    const QStringList texts = Column(w->HistView, 5);
    // indexOf with a regular expression has to match the whole string, hence the ".*" on both
    // sides of the marker.
    const int sig = int(texts.indexOf(QRegularExpression(QStringLiteral(".*Signature ID: 7001.*"))));
    ASSERT_GE(sig, 0);
    server->clearRequests();
    w->HistView->setCurrentItem(w->HistView->topLevelItem(sig));
    EXPECT_EQ(w->Memo1->toPlainText(), texts[sig]);
    EXPECT_EQ(Sent(QStringLiteral("signature"), QStringLiteral("id=\"7001\"")).size(), 1);
    EXPECT_TRUE(w->Image2->isVisibleTo(w));
    EXPECT_FALSE(QFile::exists(FQivPDriver->globalFilename));
    // Check lists: the viewer gets number, driver and date.
    const int check = int(texts.indexOf(QRegularExpression(QStringLiteral(".*Checklist ID: 45.*"))));
    ASSERT_GE(check, 0);
    w->HistView->setCurrentItem(w->HistView->topLevelItem(check));
    EXPECT_FALSE(w->Image2->isVisibleTo(w));
    EXPECT_TRUE(w->viewChecklistBtn->isEnabled());
    int checklist = 0;
    ScreenServices.onShowDriverChecklist = [&](int id, int drno, TDateTime) {
        // Packs both arguments into one number for a single comparison: check list 45 and driver 1
        // give 45 * 100 + 1 = 4501.
        checklist = id * 100 + drno;
        return true;
    };
    QTest::mouseClick(w->viewChecklistBtn, Qt::LeftButton);
    EXPECT_EQ(checklist, 4501);
    // A message without a usable number says so and leaves the button off.
    {
        ScriptedMessageAnswerer answers;
        // The handler takes the number from the text in Memo1, so the two bad texts are put there
        // by hand: one without the marker, one with the marker but no number. It is called
        // directly, since the button may be disabled after the first failure.
        w->Memo1->setPlainText(QStringLiteral("no marker here"));
        w->viewChecklistBtnClick();
        w->Memo1->setPlainText(QStringLiteral("Checklist ID: none"));
        w->viewChecklistBtnClick();
        ASSERT_EQ(answers.count(), 2);
        EXPECT_TRUE(answers.texts().at(0).startsWith(QStringLiteral("Selected message does not contain a checklist")));
        EXPECT_TRUE(answers.texts().at(1).startsWith(QStringLiteral("Cannot find a valid checklist ID")));
        EXPECT_FALSE(w->viewChecklistBtn->isEnabled());
    }

    // Paperwork: No sends nothing; Yes marks the job; a second mark is refused.
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgPaperwork], Qt::LeftButton);
    ASSERT_EQ(w->lstPaperwork->topLevelItemCount(), 3);
    w->lstPaperwork->setCurrentItem(w->lstPaperwork->topLevelItem(1));
    {
        ScriptedMessageAnswerer answers({MsgResult::No});
        w->Button6Click();
        EXPECT_TRUE(answers.last().text.contains(QStringLiteral("Booking 90012 BLUEGUMF           \r")));
    }
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("setpaperwork")).isEmpty());
    // Copied before the job is marked, because the row leaves the list then. The copy is used
    // below to put the same job back and mark it a second time.
    const TPODJob marked = w->podJobs.at(1);
    {
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        w->Button6Click();
        EXPECT_EQ(answers.count(), 1);
    }
    EXPECT_EQ(w->lstPaperwork->topLevelItemCount(), 2);
    EXPECT_EQ(server->query(QStringLiteral("SELECT received FROM paperwork WHERE doc = 90012")).first().first(),
              OperatorName);
    w->podJobs.push_back(marked);
    auto *again = new QTreeWidgetItem(w->lstPaperwork, marked.Texts());
    // A list row finds its job through the index stored under UserRole. The copy was just added at
    // the end of podJobs, so its index is the size less one.
    again->setData(0, Qt::UserRole, int(w->podJobs.size()) - 1);
    w->lstPaperwork->setCurrentItem(again);
    // Each refusal is a sentence, with the server's description or other
    // reason when it gives one; the row stays.
    const QString notMarked = QStringLiteral("The paperwork of job 90012 was not marked as returned.");
    // A null control sends nothing: the server refuses by itself, as job 90012 is already marked.
    // The last case gives an empty reason, and the sentence must then stand alone, without a line
    // break after it.
    const struct {
        const char *name;
        const char *control;
        QString said;
    } refusals[] = {
        {"its description", nullptr, notMarked + QStringLiteral("\r\nNo paperwork outstanding for job 90012")},
        {"another reason", "<refuse element=\"paperwork\" command=\"setpaperwork\" reason=\"Docket closed\"/>",
         notMarked + QStringLiteral("\r\nDocket closed")},
        {"no reason", "<refuse element=\"paperwork\" command=\"setpaperwork\" status=\"LOCKED\" reason=\"\"/>", notMarked},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        if (c.control) {
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        }
        // Yes answers the question and Ok closes the error message. The list still has three rows
        // afterwards: the two left over and the one put back by hand.
        ScriptedMessageAnswerer answers({MsgResult::Yes, MsgResult::Ok});
        w->Button6Click();
        ASSERT_EQ(answers.count(), 2);
        EXPECT_EQ(answers.last().text, c.said);
        EXPECT_EQ(answers.last().kind, MsgKind::Error);
        EXPECT_EQ(w->lstPaperwork->topLevelItemCount(), 3);
    }
    PrefReturnPaperwork = false;
    ViewChecklistBtn = false;
}

// A job the despatcher allocates goes to the driver's device, so the
// driver's Message History of the day lists it as sent, at its allocation
// time, by the operator, with its job number and day.
TEST_F(DriverDetailsServerTest, MessageHistoryListsAJobAllocatedFromTheConsole)
{
    // Looks the row up by number each time it is needed. The pointer belongs to the handler's list
    // and should not be kept while pushed changes come in. Null means that the job is not on the
    // active list.
    const auto row = [](int book) -> TListJob * {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->book == book)
                return r.get();
        return nullptr;
    };
    int book = 0;
    // Looks for a job of the server's current day that has no driver and whose time_a and time_p
    // are still zero, so that the allocation below is its first.
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno <= 0 && r->time_a == 0 && r->time_p == 0 && r->bday == ServerTodayDayNumber()) {
            book = r->book;
            break;
        }
    ASSERT_GT(book, 0);
    const int drno = 1;
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Yes;
        // The driver is set on a copy. The handler's own row then changes when the server's answer
        // arrives, and this makes the wait below a real proof of the allocation.
        const auto held = CopyRow(row(book));
        held->drno = drno;
        ASSERT_TRUE(DCConfirm(held.get(), true));
    }
    // The null test comes first because the row may be missing for a moment. A time_a other than
    // zero is required too, since the next line turns it into the expected text.
    ASSERT_TRUE(WaitFor([&] { return row(book) && row(book)->drno == drno && row(book)->time_a != 0; }));
    const QString allocated = ToQTime(row(book)->time_a).toString(QStringLiteral("hh:mm"));

    TFDriverDetails *w = Open(drno);
    ASSERT_TRUE(w);
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgMessages], Qt::LeftButton);
    const int at = int(Column(w->HistView, 3).indexOf(QString::number(book)));
    ASSERT_GE(at, 0) << Column(w->HistView, 3).join('|').toStdString();
    const QTreeWidgetItem *item = w->HistView->topLevelItem(at);
    EXPECT_EQ(item->text(1), QStringLiteral("Job Sent"));
    // Compares hours and minutes; whatever follows the first five characters is left out of the
    // check.
    EXPECT_EQ(item->text(0).left(5), allocated);
    EXPECT_EQ(item->text(2), OperatorName);
    const QDate today = QDate::currentDate();
    // Day and month are written without a leading zero and the year with two digits: 5 March 2007
    // is 5/3/07.
    EXPECT_EQ(item->text(4), QStringLiteral("%1/%2/%3").arg(today.day()).arg(today.month()).arg(today.year() % 100, 2, 10,
                                                                                                   QLatin1Char('0')));
    EXPECT_TRUE(item->text(5).startsWith(QStringLiteral("Job %1: ").arg(book))) << item->text(5).toStdString();
    // The day's other messages are still there.
    EXPECT_TRUE(Column(w->HistView, 1).contains(QStringLiteral("Dr Message")));
}

// Changes settings, closes the window, reads the stored values and opens a new window to see them
// come back. The size goes another way: the main window keeps it, in detailsWidth and
// detailsHeight.
TEST_F(DriverDetailsServerTest, SettingsSizeAndClosing)
{
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    w->CompWorkTextSize->setValue(13);
    w->MessageHistTextSize->setValue(11);
    w->LocationsExportCSV->setChecked(true);
    w->compWorkBGColour->setColour(0x00FFFF);
    w->resize(1300, 720);
    // Closing waits while a long load runs.
    w->busy = true;
    // This close is refused. FDriverDetails still being set after the events have run shows that
    // the window was not deleted either.
    w->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(FDriverDetails);
    w->busy = false;
    w->close();
    // The closed window is deleted through a posted DeferredDelete event. Sending those events
    // here makes the deletion happen now, so the pointer can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FDriverDetails);
    EXPECT_EQ(window->detailsWidth, 1300);
    EXPECT_EQ(window->detailsHeight, 720);
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(TFDriverDetails::RegistryKey(), false));
    // A value missing from the registry reads as 0 here and fails, since no size in this test is
    // 0.
    EXPECT_EQ(reg.TryReadInteger(QStringLiteral("compworktextsize")).value_or(0), 13);
    EXPECT_EQ(reg.TryReadInteger(QStringLiteral("messagehistsize")).value_or(0), 11);
    EXPECT_EQ(reg.TryReadInteger(QStringLiteral("compworkbgcolor")).value_or(0), 0x00FFFF);
    EXPECT_EQ(reg.TryReadInteger(QStringLiteral("messagehisttextcolor")).value_or(0), int(clNone));
    EXPECT_TRUE(reg.TryReadBool(QStringLiteral("locationsexportcsv")).value_or(false));
    // The fallback is the opposite of the expected value, so a setting that was not written fails
    // instead of passing as false.
    EXPECT_FALSE(reg.TryReadBool(QStringLiteral("locationsexportincludedistancecalc")).value_or(true));
    reg.CloseKey();
    // A new window reads them back and takes the remembered size.
    w = Open(1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->CompWorkTextSize->value(), 13);
    EXPECT_EQ(w->CompletedJobList->font().pointSize(), 13);
    EXPECT_EQ(w->compWorkBGColour->colour(), TColor(0x00FFFF));
    EXPECT_EQ(w->size(), QSize(1300, 720));
}

// The panel keeps its width: a value cut there (Jack O'Brien's e-mail
// address) ends in an ellipsis and shows whole in its tooltip; a value shown
// whole has no tooltip, also after a driver with a long value was shown.
TEST_F(DriverDetailsServerTest, PanelValuesCutShowWholeInTheirTooltips)
{
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    ASSERT_TRUE(DriverListHandler);
    // Goes through the drivers in one window and collects the wrong labels instead of failing at
    // each. One run then reports the first five and the total.
    int cutSeen = 0;
    QStringList wrong;
    for (const auto &d : DriverListHandler->driverList) {
        if (!d)
            continue;
        w->SetDriver(d->drNumber);
        for (QLabel *l : w->Panel1->findChildren<QLabel *>()) {
            auto *value = dynamic_cast<TElidedLabel *>(l);
            if (!value || !l->property(ElidesTextProperty).toBool() || !l->isVisible())
                continue;
            // repaint() paints at once, so IsCut() and the tooltip are read after the label has
            // been drawn with this driver's text.
            l->repaint();
            const bool cut = value->IsCut();
            cutSeen += cut;
            // A cut label must carry its full text as tooltip and an uncut one an empty tooltip.
            // The second half catches a tooltip left behind by the previous driver.
            if (l->toolTip() != (cut ? l->text() : QString()))
                wrong << QStringLiteral("driver %1, %2 \"%3\": tooltip \"%4\"")
                             .arg(d->drNumber)
                             .arg(l->objectName(), l->text(), l->toolTip());
        }
    }
    // If no value were cut, the loop would have tested empty tooltips alone, so at least one cut
    // label is required.
    EXPECT_GT(cutSeen, 0) << "a demo driver has a value longer than the panel";
    EXPECT_EQ(wrong.mid(0, 5).join(QStringLiteral("; ")).toStdString(), "") << wrong.size() << " labels";
    w->SetDriver(18);
    w->DriverEmail->repaint();
    EXPECT_EQ(w->DriverEmail->toolTip().toStdString(), "jack.obrien@drivers.example");
}

TEST_F(DriverDetailsServerTest, PagesAreReadableOnTheDemoSite)
{
    PrefReturnPaperwork = true;
    const int driver = DriverWithCompletedWork();
    ASSERT_GT(driver, 0);
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    w->SetDriver(driver);
    ExpectReadable(w, QStringLiteral("driver-details-active"));
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgCompleted], Qt::LeftButton);
    // An empty list would pass the readability check without testing much, so rows are required
    // first. The message and paperwork pages below do the same.
    ASSERT_GT(w->CompletedJobList->topLevelItemCount(), 0);
    ExpectReadable(w, QStringLiteral("driver-details-completed"));
    // Goes back to driver 1 for the message and paperwork pages, which need rows of their own to
    // be worth checking.
    w->SetDriver(1);
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgMessages], Qt::LeftButton);
    ASSERT_GT(w->HistView->topLevelItemCount(), 0);
    ExpectReadable(w, QStringLiteral("driver-details-messages"));
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgPaperwork], Qt::LeftButton);
    ASSERT_GT(w->lstPaperwork->topLevelItemCount(), 0);
    ExpectReadable(w, QStringLiteral("driver-details-paperwork"));
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgWorkOrder], Qt::LeftButton);
    ExpectReadable(w, QStringLiteral("driver-details-workorder"));
    PrefReturnPaperwork = false;
}

// The work order writes each time as the local wall-clock time of the job
// event it lists, with no time-zone name after it.
TEST_F(DriverDetailsServerTest, WorkOrderTimesAreLocalWithoutAZone)
{
    const int driver = DriverWithCompletedWork();
    ASSERT_GT(driver, 0);
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    w->SetDriver(driver);
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgWorkOrder], Qt::LeftButton);
    ASSERT_GT(w->WorkOrderList->topLevelItemCount(), 0);
    const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
    for (int i = 0; i < w->WorkOrderList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = w->WorkOrderList->topLevelItem(i);
        const QString shown = item->text(0);
        // The row keeps the time of its event as a number under UserRole + 2. It is the reference
        // for the text shown in column 0.
        const QTime event = ToQTime(item->data(0, Qt::UserRole + 2).toDouble());
        // The same wall-clock time, hours included (no shift to another zone).
        bool same = false;
        // The text may be in 12-hour or 24-hour form, so one fitting format is enough. A format
        // that does not fit gives an invalid time, which differs from a real one. A time moved to
        // another zone fits a format but has the wrong hour.
        for (const char *f : {"h:mm:ss AP", "h:mm:ss ap", "hh:mm:ss", "H:mm:ss"})
            same = same || QTime::fromString(shown, QLatin1String(f)) == event;
        EXPECT_TRUE(same) << shown.toStdString() << " for " << event.toString().toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("UTC"))) << shown.toStdString();
        // The zone name can be empty, and each string contains the empty string. The test for it
        // comes first to keep such a machine from failing here.
        EXPECT_FALSE(!zone.isEmpty() && shown.contains(zone)) << shown.toStdString();
        EXPECT_EQ(shown, shown.trimmed());
    }
    ExpectReadable(w, QStringLiteral("driver-details-workorder-times"));
}

// The Active Jobs page: the driver's grid fills its page and its job number
// and client columns show their texts whole.
TEST_F(DriverDetailsServerTest, ActiveJobsGridFillsItsPageAndFitsJobsAndClients)
{
    // The driver with the most active jobs.
    std::map<int, int> n;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->time_a != 0 && DriverListHandler->GetDriverDetails(r->drno))
            ++n[r->drno];
    int driver = 0;
    // The map runs in order of driver number and the comparison is strict, so with equal counts
    // the lower number wins: 5 jobs for driver 3 and 5 for driver 8 give driver 3.
    for (auto [d, c] : n)
        if (driver == 0 || c > n[driver])
            driver = d;
    ASSERT_GT(driver, 0);
    TFDriverDetails *w = Open(driver);
    ASSERT_TRUE(w);
    w->resize(1240, 800);
    // The new size has to reach the layout before the driver is set again, because the column
    // widths are measured against it below.
    QCoreApplication::processEvents();
    w->SetDriver(driver);
    QTableView *grid = w->globalAllocated->JobList;
    ASSERT_GT(grid->model()->rowCount(), 0);
    int used = 0;
    // Hidden columns count as zero. The sum may fall two pixels short of the viewport and still
    // pass as filling the page.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        used += grid->isColumnHidden(c) ? 0 : grid->columnWidth(c);
    EXPECT_GE(used, grid->viewport()->width() - 2);
    // Texts are measured in bold, the wider case, so a column that passes also has room for the
    // same text in the normal weight.
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    for (const char *caption : {"Job No", "Client"}) {
        // The column is found by its caption, not by a fixed position. The -1 stays if no header
        // has that caption and stops the test.
        int column = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String(caption))
                column = c;
        ASSERT_GE(column, 0) << caption;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString text = grid->model()->index(r, column).data().toString();
            EXPECT_GT(grid->columnWidth(column), fm.horizontalAdvance(text)) << caption << " " << text.toStdString();
        }
    }
    ExpectReadable(w, QStringLiteral("driver-details-active-fitted"));
}

// Completed work's row rules in either theme: a site's white row shows the
// theme's list colour in Dark Mode and white in Classic, read at each paint so
// a theme switch shows at once; a rule colour that tells something (an
// invoiced job's red) stays, with a text that reads on it.
TEST_F(DriverDetailsServerTest, CompletedRowRulesFollowTheTheme)
{
    const int driver = DriverWithCompletedWork();
    ASSERT_GT(driver, 0);
    // These point at the handler's own rows, which the test changes in place. Rows that are
    // invoiced, paid or flagged "f" are passed over, so the rules set up below start from rows
    // without those marks.
    std::vector<TListJob *> rows;
    for (const auto &r : JobListHandler->_completedJobList)
        if (r->drno == driver && !r->invoiced && !r->paid && !QString(r->bflags).contains(QLatin1Char('f')))
            rows.push_back(r.get());
    ASSERT_GE(rows.size(), 2u);
    TListJob *white = rows[0], *invoiced = rows[1];
    // Put back whatever happens below.
    struct Restore {
        // The old values are read when the object is made, so it must stand before the changes
        // below. The destructor also runs when an assertion leaves the test early. The two
        // pointers are declared first because members are initialised in that order and dg reads
        // through white.
        TListJob *white, *invoiced;
        TColor dgColour = PrefDangerousGoodsColour;
        TShortString<20> dg = white->dg;
        int theme = CurrentTheme;
        ~Restore()
        {
            CurrentTheme = theme;
            invoiced->invoiced = false;
            white->dg = dg;
            PrefDangerousGoodsColour = dgColour;
        }
    } restore{white, invoiced};
    PrefDangerousGoodsColour = TColor(0xFFFFFF);
    // Together with the white preference set just above, this gives the first row a white rule
    // colour. The second row gets the invoiced red instead.
    white->dg = "UN1203";
    invoiced->invoiced = true;

    CurrentTheme = 1;
    TFDriverDetails *w = Open(driver);
    ASSERT_TRUE(w);
    QTest::mouseClick(w->pageButtons[TFDriverDetails::pgCompleted], Qt::LeftButton);
    QTreeWidgetItem *whiteItem = w->FindCompletedItem(white->book, white->bday);
    QTreeWidgetItem *invoicedItem = w->FindCompletedItem(invoiced->book, invoiced->bday);
    ASSERT_TRUE(whiteItem && invoicedItem);
    const QColor red = ColorToQColor(InvoicedRowColour);
    // Goes from theme 1 to theme 0 and back, so a colour that was stored at the first paint would
    // show up in the second case or the third. The invoiced row keeps its red with black text in
    // all three.
    const struct {
        int theme;
        QColor whiteBack, whiteInk;
    } cases[] = {
        {1, Qt::white, Qt::black},
        {0, QColor(0x2D, 0x2F, 0x32), Qt::white},
        {1, Qt::white, Qt::black},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        CurrentTheme = c.theme;   // switched with the rows on screen, not loaded again
        for (int col : {0, 5}) {
            EXPECT_EQ(whiteItem->data(col, Qt::BackgroundRole).value<QColor>(), c.whiteBack);
            EXPECT_EQ(whiteItem->data(col, Qt::ForegroundRole).value<QColor>(), c.whiteInk);
            EXPECT_EQ(invoicedItem->data(col, Qt::BackgroundRole).value<QColor>(), red);
            EXPECT_EQ(invoicedItem->data(col, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        }
    }
    ExpectReadable(w, QStringLiteral("driver-details-completed-rules"));
}

// The main window with its driver list, as a despatcher has it.
class DriverDetailsFromTheDriverListTest : public DriverDetailsServerTest
{
protected:
    void RegisterFrames() override
    {
        TFrameDriverList::Register();
        SetAllChannels(true);
    }
    // Returns the first driver list among the window's frames, or null if the layout has none, so
    // callers check it before use.
    TFrameDriverList *DriverListFrame()
    {
        for (QWidget *f : window->frameList)
            if (auto *d = qobject_cast<TFrameDriverList *>(f))
                return d;
        return nullptr;
    }
};

// Closed from its title bar (the window manager's close reaches the window
// as a close event) or by close(), the window opens again for the next
// double click on a driver row, on the tiles and on the list.
TEST_F(DriverDetailsFromTheDriverListTest, ClosedWindowOpensAgainFromTheDriverList)
{
    TFrameDriverList *f = DriverListFrame();
    ASSERT_TRUE(f) << "no driver list in the demo layout";
    // The refresh is inside the condition, so the list is built again at each try until two
    // drivers are there. The rounds below use rows 0 and 1.
    ASSERT_TRUE(WaitFor([f] {
        f->RefreshDrivers();
        return f->drivers.size() >= 2;
    }));
    struct Case {
        const char *name;
        int view;
        bool windowManager;
    };
    for (const Case &c : {Case{"buttons, title bar", 0, true}, Case{"buttons, close()", 0, false},
                          Case{"tiles, title bar", 1, true}, Case{"tiles, close()", 1, false},
                          Case{"list, title bar", 2, true}, Case{"list, close()", 2, false}}) {
        SCOPED_TRACE(c.name);
        f->SetPage(c.view);
        f->RefreshDrivers();
        QCoreApplication::processEvents();
        // The casts give both branches one common type. For view 0 this points at the grid but is
        // not used, since the buttons are reached through the drivers themselves.
        QAbstractItemView *view = c.view == 2 ? static_cast<QAbstractItemView *>(f->DriverList)
                                              : static_cast<QAbstractItemView *>(f->DriverGrid);
        ASSERT_TRUE(c.view == 0 ? f->ScrollBox1->isVisible() : view->isVisible());
        // The driver's button, tile or row and the point on it.
        const auto spot = [&](int row) -> std::pair<QWidget *, QPoint> {
            if (c.view == 0)
                return {f->drivers[size_t(row)]->btn, f->drivers[size_t(row)]->btn->rect().center()};
            // The tiles fill the grid row by row, so the position is split by the number of
            // columns: with 3 columns, driver 1 is at row 0, column 1. visualRect() is in viewport
            // coordinates, hence the click goes to the viewport.
            const QModelIndex i = c.view == 2 ? f->rowModel->index(row, 0)
                                              : f->tileModel->index(row / f->tileModel->cols, row % f->tileModel->cols);
            return {view->viewport(), view->visualRect(i).center()};
        };
        // The rounds use rows 0, 1 and 0 again, so the third one opens a driver whose window has
        // already been closed once.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const int row = round % 2;
            ASSERT_TRUE(f->drivers[size_t(row)]->drv);
            const int drno = f->drivers[size_t(row)]->drv->drNumber;
            ASSERT_FALSE(FDriverDetails);
            const auto [on, at] = spot(row);
            ASSERT_TRUE(on && on->isVisible());
            DoubleClickAt(on, at);
            ASSERT_TRUE(FDriverDetails);
            EXPECT_TRUE(FDriverDetails->isVisible());
            EXPECT_EQ(FDriverDetails->currentDriver, drno);
            // A QPointer turns null when the window is deleted. A plain pointer would be left
            // dangling and could not be tested afterwards.
            QPointer<TFDriverDetails> w = FDriverDetails.data();
            if (c.windowManager) {
                ASSERT_TRUE(w->windowHandle());
                QCloseEvent close;
                // Sent to the QWindow and not to the widget, so the close takes the way it has
                // from the title bar instead of the one through QWidget::close().
                QApplication::sendEvent(w->windowHandle(), &close);
                EXPECT_TRUE(close.isAccepted());
            } else {
                EXPECT_TRUE(w->close());
            }
            QCoreApplication::processEvents();
            // Forces the deletion that the close has posted. Both pointers must be null before the
            // next round, which begins by requiring that no window is open.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(w);
            EXPECT_FALSE(FDriverDetails);
        }
    }
}
