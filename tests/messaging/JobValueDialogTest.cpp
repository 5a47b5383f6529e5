// The despatch-note and vehicle-type dialogs against the demo site: the job
// panel, the limits of the boxes, Enter pressing OK, the new value stored by
// the server and pushed back into the job list, a refusal keeping the dialog
// open with the server's reason, and the placement near the screen's bottom.
#include "DialogDriver.h"
#include "GuiWait.h"
#include "JobListsFixture.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "screens/jobstatus/TFDespatchNote.h"
#include "screens/jobstatus/TFVehicle.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Day number from ServerToday(), used with the booking number as the key for both the list lookup
// and the SQL query, so the two always address the same job.
int Today()
{
    return DayNumber(ServerToday());
}

// Each test works on one of today's jobs, chosen in SetUp and named by its booking number. Row()
// gives the client's view of that job and Stored() the server's, so a change can be checked at
// both ends.
class JobValueDialogTest : public JobListsServerTest
{
protected:
    // The order matters: the lists must have been pushed before a job can be picked, and the
    // request log is cleared last so that it holds nothing from start-up. ASSERT_NO_FATAL_FAILURE
    // is needed because a fatal failure in the base SetUp returns only from that function.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists();
        ASSERT_TRUE(WaitForPushedLists());
        // The !book guard keeps the first match, a job of today with drno 0. With no match book
        // stays 0 and the assertion below stops the test.
        for (const auto &r : JobListHandler->_activeJobList)
            if (!book && r->bday == Today() && r->drno == 0)
                book = r->book;
        ASSERT_GT(book, 0);
        ASSERT_TRUE(WaitFor([this] { return Row() != nullptr; }));
        server->clearRequests();
    }
    // Looks the job up on every call instead of keeping a pointer, so the waits that poll it see
    // what the list holds at that moment. Null without a handler or a matching job.
    TListJob *Row() const { return JobListHandler ? JobListHandler->GetJob(book, Today()) : nullptr; }
    QString Stored(const char *attr)
    {
        const auto r = server->query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2")
                                         .arg(book)
                                         .arg(Today()));
        pugi::xml_document doc;
        if (r.isEmpty() || !doc.load_string(r[0][0].toUtf8().constData()))
            return QStringLiteral("<none>");
        return QString::fromUtf8(doc.document_element().attribute(attr).value());
    }

    int book = 0;
};

TEST_F(JobValueDialogTest, DespatchNoteTypedAndEnteredReachesTheServerAndTheList)
{
    const QString note = QStringLiteral("Ring the bell twice, then wait at the loading dock for the fo");   // 61
    // One character more than the box accepts: the final "o" must be dropped, leaving text that
    // ends in "for the f".
    ASSERT_EQ(note.size(), 61);
    {
        // The driver is set up before the call that opens the dialog, and its callback does the
        // typing and closing. The braces end its life before the results are checked.
        DialogRun<TFDespatchNote> drive([&](TFDespatchNote &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Despatch Note"));
            EXPECT_EQ(d.JobNumber->text(), QString::number(book));
            EXPECT_EQ(d.CustomerName->text(), QString(Row()->CustName));
            EXPECT_EQ(d.DespatchNote->text(), QString(Row()->despnote));
            // Typing then replaces the old note; otherwise its characters would count towards the
            // 60.
            d.DespatchNote->selectAll();
            QTest::keyClicks(d.DespatchNote, note);
            EXPECT_EQ(d.DespatchNote->text(), note.left(60));
            ExpectReadable(&d, QStringLiteral("despatch-note"));
            SaveGrab(&d, QStringLiteral("despatch-note"));
            QTest::keyClick(d.DespatchNote, Qt::Key_Return);
        });
        EditDespatchNote(QPoint(40, 60), Row());
    }
    EXPECT_EQ(Stored("despnote"), note.left(60));
    // The server's copy is read at once, but the list changes only when the push arrives, so this
    // check has to wait.
    EXPECT_TRUE(WaitFor([&] { return Row() && QString(Row()->despnote) == note.left(60); }));
}

TEST_F(JobValueDialogTest, VehicleTypeStartsEmptyAndARefusalKeepsTheDialogOpen)
{
    ScriptedMessages boxes;
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"vehicle\" reason=\"No such vehicle\"/>")));
    const QString before = Stored("vehicle");
    // Copied now, since the row's vehicle will have changed to VAN by the time it is compared.
    const QString rowVehicle = Row()->vehicle;
    QString current;
    {
        DialogRun<TFVehicle> drive([&](TFVehicle &d) {
            current = d.CurrentVehicleCode->text();
            EXPECT_TRUE(d.VehicleCode->text().isEmpty());
            // Fifteen characters typed, of which the box keeps the first ten.
            QTest::keyClicks(d.VehicleCode, QStringLiteral("1TONNEVAN-EXTRA"));
            EXPECT_EQ(d.VehicleCode->text(), QStringLiteral("1TONNEVAN-"));
            QTest::keyClick(d.VehicleCode, Qt::Key_Return);   // refused
            EXPECT_TRUE(d.isVisible());
            d.VehicleCode->setText(QStringLiteral("VAN"));
            ExpectReadable(&d, QStringLiteral("vehicle-type"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        ChangeVehicleType(QPoint(40, 60), Row());
    }
    EXPECT_EQ(current, rowVehicle);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Failed to change the vehicle type\rNo such vehicle"));
    // Shows that VAN is a real change; had the job carried it already, the next check would prove
    // nothing.
    EXPECT_NE(before, QStringLiteral("VAN"));
    EXPECT_EQ(Stored("vehicle"), QStringLiteral("VAN"));
    EXPECT_TRUE(WaitFor([&] { return Row() && QString(Row()->vehicle) == QStringLiteral("VAN"); }));

    // Opened again: the code box is empty once more; Cancel sends nothing.
    server->clearRequests();
    {
        DialogRun<TFVehicle> drive([&](TFVehicle &d) {
            EXPECT_TRUE(d.VehicleCode->text().isEmpty());
            QTest::keyClick(d.VehicleCode, Qt::Key_Escape);
        });
        ChangeVehicleType(QPoint(40, 60), Row());
    }
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
}

// The job panel's texts whole in both dialogs: a client's name as long as
// the list keeps it, a long suburb.
TEST_F(JobValueDialogTest, TheJobsTextsShowWholeInBothDialogs)
{
    // Set only on the client's row, which is enough because the dialogs are opened from it.
    Row()->CustName = QStringLiteral("Acme Engineering Pty");
    Row()->fromsub = QStringLiteral("Dandenong South Industrial");
    // Returns name and text of each label whose text, measured in its own font, is wider in pixels
    // than the space inside it.
    auto cut = [](const QList<QLabel *> &labels) {
        QStringList out;
        for (const QLabel *l : labels)
            if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
                out << l->objectName() + QStringLiteral(": ") + l->text();
        return out;
    };
    QStringList vehicle, note;
    {
        DialogRun<TFVehicle> drive([&](TFVehicle &d) {
            vehicle = cut({d.JobNumber, d.CustomerName, d.ServiceCode, d.CurrentVehicleCode, d.PickupSuburb,
                           d.DeliverySuburb});
            d.reject();
        });
        ChangeVehicleType(QPoint(40, 60), Row());
    }
    {
        DialogRun<TFDespatchNote> drive([&](TFDespatchNote &d) {
            note = cut({d.JobNumber, d.CustomerName, d.ServiceCode, d.PickupSuburb, d.DeliverySuburb});
            d.reject();
        });
        EditDespatchNote(QPoint(40, 60), Row());
    }
    // Comparing the joined list with an empty string makes a failure print the labels that were
    // cut.
    EXPECT_EQ(vehicle.join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_EQ(note.join(QStringLiteral("; ")).toStdString(), "");
}

TEST_F(JobValueDialogTest, OpenedNearTheBottomTheDialogIsLiftedOntoTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect placed;
    {
        DialogRun<TFDespatchNote> drive([&](TFDespatchNote &d) {
            placed = d.frameGeometry();
            d.reject();
        });
        // Only 20 pixels above the bottom edge, so the dialog must move up while its left edge
        // stays at the requested 30.
        EditDespatchNote(QPoint(screen.left() + 30, screen.bottom() - 20), Row());
    }
    EXPECT_EQ(placed.left(), screen.left() + 30);
    // At the bottom edge, with room for a window manager's border (wider
    // than the offscreen screen's).
    EXPECT_LE(placed.bottom(), screen.bottom());
    // On a screen 800 pixels high starting at 0, bottom() is 799, so the frame must end between
    // 795 and 799.
    EXPECT_GE(placed.bottom(), screen.bottom() - 4);
}

TEST_F(JobValueDialogTest, DespatchNoteOfAJobRecordShowsItsStopsSuburbs)
{
    std::unique_ptr<TQivJob> job = Row()->CreateQivJob();
    // Guards the Stops[0] and Stops[1] reads in the callback. The test owns the record, and the
    // dialog call only borrows it.
    ASSERT_GE(job->Stops.size(), 2u);
    {
        DialogRun<TFDespatchNote> drive([&](TFDespatchNote &d) {
            EXPECT_EQ(d.PickupSuburb->text(), job->Stops[0]->SSuburb);
            EXPECT_EQ(d.DeliverySuburb->text(), job->Stops[1]->SSuburb);
            d.DespatchNote->setText(QStringLiteral("Side gate"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        EditDespatchNoteForJob(QPoint(40, 60), job.get());
    }
    EXPECT_EQ(Stored("despnote"), QStringLiteral("Side gate"));
}

} // namespace
