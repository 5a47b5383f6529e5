// The manifest builder's current manifest on the demo site after a demo
// log-in: New, Modify and Delete Manifest, its grid and totals, drags that
// re-order it and drop available jobs on it, its stops, many jobs at once,
// delivery windows and marks, and what the server refuses of it.
#include "ManifestBuilderFixture.h"
#include "GuiWait.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/manifest/CurrentManifest.h"
#include "screens/manifest/ManifestSuburbField.h"
#include "screens/manifest/TFNewAutoManifest.h"
#include "screens/manifest/TFNewManifest.h"
#include "screens/manifest/TFNewManifestStop.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Puts the first available job on the manifest through the server's push.
bool PutFirstJobOn(TFManifestBuilder &w, int manid)
{
    // With no job shown, element 0 below would be out of range. The false goes straight to the
    // caller's ASSERT_TRUE.
    if (w.lists.visibleManifestJobs.empty())
        return false;
    // The manifest must be chosen before Return is pressed, since the key press itself names none.
    // It is looked up by the id stored with the row, not by its caption.
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findData(manid));
    w.ComboBox1Select();
    // The key is copied out first: once the job has moved, element 0 of the visible list is
    // another job, and the wait below would look for the wrong one.
    const int book = w.lists.visibleManifestJobs[0]->book, bday = w.lists.visibleManifestJobs[0]->bday;
    w.AvailableJobs->setFocus();
    // Row 0 of the grid is taken to be visibleManifestJobs[0]. If model and list ever differed in
    // order, another job would move and the wait would run out.
    w.AvailableJobs->setCurrentIndex(w.availableModel->index(0, 1));
    QTest::keyClick(w.AvailableJobs, Qt::Key_Return);
    // The job arrives with the server's push, so the manifest is looked up afresh at each turn and
    // a null one counts as not there yet. Book and day together identify the job.
    return WaitFor([&] {
        const TListManifest *m = w.lists.FindManifest(manid);
        return m && m->IndexOf(book, bday) >= 0;
    });
}

// Answers a test's message boxes and keeps their texts in order. A box that offers Yes gets
// confirm, which a test may change between actions; any other gets Ok. The installed answerer
// captures this, so an object must not be copied or moved, and its destructor takes the answerer
// out again.
struct Answers {
    QStringList shown;
    MsgResult confirm = MsgResult::Yes;
    Answers()
    {
        SetMessageAnswerer([this](const MessageRequest &r) {
            shown << r.text;
            return MessageButtonsInclude(r.buttons, MsgResult::Yes) ? confirm : MsgResult::Ok;
        });
    }
    ~Answers() { SetMessageAnswerer(nullptr); }
};

} // namespace

// Takes one manifest through its life: made, changed (first refused, then accepted) and deleted.
// The id read from the new manifest ties the steps together, so each step needs the ones before it
// to have worked.
TEST_F(ManifestBuilderServerTest, NewModifyAndDeleteManifest)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    Answers answers;
    // Empties the log so that requests made while the window opened cannot be mistaken for those
    // of the actions below.
    server->clearRequests();
    // A site of one company: the list is hidden and the manifest has no company.
    const int companies = CompanyCount;
    // Set before the dialog is built, which decides there whether the company list shows, and put
    // back as soon as the dialog is gone, because the count is a global that later tests share.
    CompanyCount = 1;
    {
        // An empty name is refused and the dialog stays open.
        DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("New Manifest"));
            EXPECT_FALSE(d.Company->isVisible());
            QTest::mouseClick(d.OK, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            QTest::keyClicks(d.ManifestName, QStringLiteral("Harbour run"));
            // Not a whole number. The attributes checked below show billingdoc as 0, with no 12
            // taken from the front of the text.
            d.ChargeJobNumber->setText(QStringLiteral("12a"));
            d.dontbill->setChecked(true);
            d.additionalInfo->setPlainText(QStringLiteral("back by four"));
            ExpectReadable(&d, QStringLiteral("new-manifest"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        // The dialog's steps are handed to DialogRun before this call, because the call comes back
        // only when the dialog has closed. What was sent can therefore be checked straight after
        // it.
        w->RunAction(QStringLiteral("New Manifest"));
    }
    CompanyCount = companies;
    // Comparing the whole list, not just its first text, also shows that the second OK raised no
    // message.
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("You must specify a Manifest name")});
    const QString sent = LastSent(QStringLiteral("newManifest"));
    // The spaces on both sides are part of the match, so an attribute whose name merely ends in
    // company would not satisfy it.
    EXPECT_TRUE(sent.contains(QStringLiteral(" company=\"-1\" "))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("command=\"newManifest\" user=")));
    EXPECT_TRUE(sent.contains(QStringLiteral("description=\"Harbour run\" driver=\"0\" billingdoc=\"0\" "
                                             "note=\"back by four\" dontbill=\"true\"")))
        << sent.toStdString();
    TListManifest *made = w->CurrentManifest();
    ASSERT_TRUE(made) << "New selects the new manifest";
    const int manid = made->man.manid;
    EXPECT_GE(manid, 5530);
    EXPECT_EQ(made->man.manDescription, QStringLiteral("Harbour run"));
    // The new manifest is appended to the chooser and chosen there, so the current row is the last
    // one, count() - 1.
    EXPECT_EQ(w->ComboBox1->currentIndex(), w->ComboBox1->count() - 1);

    // Modify: refused by the server, the manifest keeps its values.
    server->control(QStringLiteral("<reply module=\"despatch\"><qiv><manifest STATUS=\"failed\"/></qiv></reply>"));
    answers.shown.clear();
    {
        DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Modify Manifest"));
            EXPECT_FALSE(d.Company->isEnabled());
            d.ManifestName->setText(QStringLiteral("Harbour late run"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Modify Manifest"));
    }
    // The scripted reply has a STATUS but no reason, so the message falls back on quoting the
    // status word itself.
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("Failed to modify manifest\r\nthe server answered \"failed\"")});
    // Read from the builder's own list by id: the edited name must not have been written there
    // before the server agreed to it.
    EXPECT_EQ(w->lists.FindManifest(manid)->man.manDescription, QStringLiteral("Harbour run"));
    // Accepted: the record and the chooser's caption change.
    answers.shown.clear();
    {
        // The scripted reply was used up by the refused request, so this second try gets the
        // server's own answer.
        DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
            d.ManifestName->setText(QStringLiteral("Harbour late run"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Modify Manifest"));
    }
    EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->lists.FindManifest(manid)->man.manDescription, QStringLiteral("Harbour late run"));
    EXPECT_TRUE(w->ComboBox1->currentText().contains(QStringLiteral("Harbour late run")));
    const QString modified = LastSent(QStringLiteral("modifyManifest"));
    EXPECT_TRUE(modified.contains(QStringLiteral("command=\"modifyManifest\" manid=\"%1\" user=").arg(manid)));

    // Delete: a manifest with jobs is refused before the question.
    ASSERT_TRUE(PutFirstJobOn(*w, 5321));
    // PutFirstJobOn has also left 5321 chosen, so the delete below is aimed at a manifest that
    // holds a job, and the new one stays untouched for the steps after.
    ASSERT_FALSE(w->CurrentManifest()->jobs.isEmpty());
    answers.shown.clear();
    server->clearRequests();
    w->RunAction(QStringLiteral("Delete Manifest"));
    EXPECT_EQ(answers.shown,
              QStringList{QStringLiteral("You can'nt delete a manifest while there are jobs assigned to it")});
    EXPECT_EQ(Sent(QStringLiteral("deleteManifest")), 0);
    // No keeps it; Yes deletes it on the server and in the chooser.
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, manid));
    answers.confirm = MsgResult::No;
    w->RunAction(QStringLiteral("Delete Manifest"));
    EXPECT_EQ(Sent(QStringLiteral("deleteManifest")), 0);
    answers.confirm = MsgResult::Yes;
    answers.shown.clear();
    w->RunAction(QStringLiteral("Delete Manifest"));
    // Message 0 is the question and 1 the report. value(1) gives an empty string if there was no
    // second message, so a missing report fails the check instead of reading past the list.
    EXPECT_EQ(answers.shown.value(1), QStringLiteral("Manifest Deleted"));
    EXPECT_LT(ChooserIndex(*w, manid), 0);
    EXPECT_FALSE(w->lists.FindManifest(manid));
    // The database is asked as well, since the builder could drop its own row without the server
    // having deleted anything.
    EXPECT_TRUE(server->query(QStringLiteral("SELECT id FROM manifests WHERE id=%1").arg(manid)).isEmpty());
    // The chooser ends on its last remaining row; count() is already one smaller here.
    EXPECT_EQ(w->ComboBox1->currentIndex(), w->ComboBox1->count() - 1);
}

// Two jobs are put on so that row 1 exists to be taken off and the grid still has a row left to
// compare with the total.
TEST_F(ManifestBuilderServerTest, CurrentManifestGridAndTotals)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(PutFirstJobOn(*w, 5321));
    ASSERT_TRUE(PutFirstJobOn(*w, 5321));
    const TListManifest *m = w->CurrentManifest();
    ASSERT_TRUE(m);
    const QAbstractItemModel *grid = w->currentManifest->model();
    // Asserted before the loop, which pairs grid row r with m->jobs[r] and needs both to be
    // equally long.
    ASSERT_EQ(grid->rowCount(), m->jobs.size());
    for (int r = 0; r < m->jobs.size(); ++r)
        EXPECT_EQ(grid->index(r, 1).data().toString(),
                  QStringLiteral("%1 (%2)").arg(m->jobs[r]->book).arg(m->jobs[r]->manseq));
    EXPECT_EQ(w->MTotalStops->text(), QString::number(m->jobs.size()));
    EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Job No"));

    // Enter takes the selected job off the manifest at once.
    const int book = m->jobs[1]->book, bday = m->jobs[1]->bday;
    // Key and count are both taken before the key press, as the push changes the manifest. With
    // two jobs on it, before is 2, and afterwards the row count and the total must each read 1.
    const int before = int(m->jobs.size());
    w->currentManifest->setFocus();
    // Row 1 is m->jobs[1], as the loop above has just checked; the wait below looks for that job
    // to go.
    w->currentManifest->setCurrentIndex(grid->index(1, 1));
    QTest::keyClick(w->currentManifest, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] {
        const TListManifest *now = w->lists.FindManifest(5321);
        return now && now->IndexOf(book, bday) < 0;
    }));
    EXPECT_EQ(grid->rowCount(), before - 1);
    EXPECT_EQ(w->MTotalStops->text(), QString::number(before - 1));
    EXPECT_TRUE(w->findChild<QPushButton *>(QStringLiteral("Modify Manifest"))->isEnabled());
    // Index -1 means no manifest is chosen. The button that needs one is disabled, and the total
    // goes blank instead of reading 0.
    w->ComboBox1->setCurrentIndex(-1);
    w->ComboBox1Select();
    EXPECT_FALSE(w->findChild<QPushButton *>(QStringLiteral("Modify Manifest"))->isEnabled());
    EXPECT_TRUE(w->MTotalStops->text().isEmpty());
}

// ---- the current manifest: drags, stops, many jobs at once, windows and marks ----

namespace {

// The jobs of a manifest, A, B, C ... in the grid's order.
QList<int> Books(const TListManifest &m)
{
    QList<int> books;
    for (const auto &j : m.jobs)
        books << j->book;
    return books;
}

// A dialog owned by the builder counts as active while the builder holds the
// focus (one transient chain); keys typed for Tab need it to be the focus
// window itself.
bool FocusInto(QWidget &dialog)
{
    // Activation is only a request to the window system, so its outcome is waited for. False means
    // it never came, and callers assert on the result before they type.
    dialog.activateWindow();
    return WaitFor([&] { return QApplication::activeWindow() == &dialog; });
}

// The middle of the row's "Job No" cell in viewport coordinates, which is what events sent to the
// viewport carry. The row must exist, because an invalid index has no rectangle to take a centre
// from.
QPoint RowCentre(TFManifestBuilder &w, int row)
{
    return w.currentManifest->visualRect(w.currentManifest->model()->index(row, 1)).center();
}

// Plays a drag by sending enter, move and drop to the viewport in the order Qt delivers them, so
// no real mouse drag or QDrag loop has to run. All three events carry d as their data without
// owning it, so d must live until this returns, as the tests' local objects do.
void Drop(TFManifestBuilder &w, TDragDrop &d, QPoint at)
{
    QDragEnterEvent enter(at, Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.currentManifest->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.currentManifest->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.currentManifest->viewport(), &drop);
}


} // namespace

// The three jobs put on first are the A, B and C of the steps below. The row numbers and sequences
// there need 5322 to have been empty before, which the assertion on a size of 3 proves.
TEST_F(ManifestBuilderServerTest, DragsReorderTheManifestAndDropAvailableJobs)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PutFirstJobOn(*w, 5322));
    const TListManifest *m = w->lists.FindManifest(5322);
    ASSERT_EQ(m->jobs.size(), 3);
    // A copy of the book numbers, since the drops below change the order of the manifest's own
    // list.
    const QList<int> abc = Books(*m);
    // No drag starts while a request waits.
    EXPECT_TRUE(w->currentManifest->canDrag());
    {
        // The hold lasts until the end of this block, so it is gone again before the first drop.
        TDespatchBusyHold hold;
        EXPECT_FALSE(w->currentManifest->canDrag());
    }

    // A dropped on C: B, A, C, sent as one order with sequences 0, 1, 2.
    server->clearRequests();
    {
        TDragDrop d;
        // fromMAlloc says that the job comes from the current manifest, so the drop re-orders it.
        // fromMUnalloc, further down, says that it comes from the available list, and the drop
        // adds it.
        d.fromMAlloc = true;
        d.SetLj(m->jobs[0].get());
        Drop(*w, d, RowCentre(*w, 2));
    }
    ASSERT_TRUE(WaitFor([&] { return Sent(QStringLiteral("createmanifest")) == 1; }));
    const QString order = server->requests(QStringLiteral("despatch")).last().text;
    // The dragged job lands in front of the row it is dropped on, not behind it: with books 11,
    // 12, 13, dropping 11 on 13 gives 12, 11, 13.
    EXPECT_EQ(SentBooks(order), (QList<int>{abc[1], abc[0], abc[2]}));
    // The first and the last sequence are checked: numbering starts at 0, so the third job has 2.
    EXPECT_TRUE(order.contains(QStringLiteral("manifestid=\"5322\" manifestseq=\"0\"")));
    EXPECT_TRUE(order.contains(QStringLiteral("manifestid=\"5322\" manifestseq=\"2\"")));
    // The builder's own list is checked before the wait for the push, and once more after it, so
    // an order that the push undoes would be noticed.
    EXPECT_EQ(Books(*w->lists.FindManifest(5322)), (QList<int>{abc[1], abc[0], abc[2]}));
    // The server keeps that order: pushed back, the grid reads the same.
    ASSERT_TRUE(WaitFor([&] {
        // A now stands second, so its day is read from place 1. Its record in JobListHandler
        // turning to sequence 1 is the sign that the change has come back.
        const TListJob *a = JobListHandler->GetJob(abc[0], m->jobs[1]->bday);
        return a && a->manseq == 1;
    }));
    EXPECT_EQ(Books(*w->lists.FindManifest(5322)), (QList<int>{abc[1], abc[0], abc[2]}));

    // Below the last row nothing changes and nothing is sent.
    server->clearRequests();
    {
        TDragDrop d;
        d.fromMAlloc = true;
        d.SetLj(w->lists.FindManifest(5322)->jobs[0].get());
        // Row 2 is the last of the three jobs; 30 pixels under its bottom edge is clear of the
        // rows.
        const QRect last = w->currentManifest->visualRect(w->currentManifest->model()->index(2, 1));
        Drop(*w, d, QPoint(last.center().x(), last.bottom() + 30));
    }
    // A request that must not be sent cannot be waited for, so the event loop gets a tenth of a
    // second before the count is read.
    QTest::qWait(100);
    EXPECT_EQ(Sent(QStringLiteral("createmanifest")), 0);

    // An available job dropped on the second row asks for that row's sequence;
    // below the last row for -1 (append).
    ASSERT_GE(w->lists.visibleManifestJobs.size(), 2u);
    // Read once, before the loop: the first drop changes which job is second, while the second
    // drop expects -1 and does not need it.
    const int second = w->lists.FindManifest(5322)->jobs[1]->manseq;
    struct {
        bool below;
        int seq;
    } drops[] = {{false, second}, {true, -1}};
    for (const auto &c : drops) {
        server->clearRequests();
        TDragDrop d;
        d.fromMUnalloc = true;
        d.SetLj(w->lists.visibleManifestJobs[0].get());
        const int book = w->lists.visibleManifestJobs[0]->book;
        const QRect r = w->currentManifest->visualRect(w->currentManifest->model()->index(c.below ? 2 : 1, 1));
        Drop(*w, d, c.below ? QPoint(r.center().x(), r.bottom() + 30) : r.center());
        ASSERT_TRUE(WaitFor([&] { return Sent(QStringLiteral("manifestmanifest")) == 1; }));
        const QString sent = server->requests(QStringLiteral("despatch")).last().text;
        EXPECT_TRUE(sent.contains(QStringLiteral("book=\"%1\"").arg(book)));
        EXPECT_TRUE(sent.contains(QStringLiteral("manifestid=\"5322\" manifestseq=\"%1\"").arg(c.seq))) << sent.toStdString();
        // The job must have arrived before the next pass, which again takes the first available
        // job and would otherwise pick the same one.
        ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(5322)->IndexOf(book, d.LjKey().bday) >= 0; }));
    }
}

// A new manifest the server does not make is said with the reason, and the
// chooser lists only the manifests the server holds.
TEST_F(ManifestBuilderServerTest, NewManifestRefusedAddsNoManifest)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    Answers answers;
    // Counted on the server before and after each try, since the chooser alone would not show a
    // manifest that was made there but not listed here.
    const QString heldCount = QStringLiteral("SELECT COUNT(*) FROM manifests");
    // refusal is put into the control's attributes as it stands; reason is what the message must
    // show on its second line.
    struct Case { const char *refusal, *reason; };
    const Case cases[] = {
        {"status=\"LOCKED\" reason=\"Numbers in use\"", "Numbers in use"},
        // (An answer without STATUS made it: the request reads only FAILED.)
        {"form=\"commanderror\" reason=\"Numbers in use\"", "Numbers in use"},
        {"form=\"nosection\"", "the server's reply has no \"manifest\" section"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal);
        // Both counts are taken anew in each pass, so one case that did make a manifest would not
        // make the following cases fail as well.
        const int listed = w->ComboBox1->count();
        const QString held = server->query(heldCount).value(0).value(0);
        answers.shown.clear();
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"manifest\" command=\"newManifest\" %1/>")
                                        .arg(QLatin1String(c.refusal))));
        {
            DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
                QTest::keyClicks(d.ManifestName, QStringLiteral("Refused run"));
                QTest::mouseClick(d.OK, Qt::LeftButton);
            });
            w->RunAction(QStringLiteral("New Manifest"));
        }
        // Exactly one request: a refused manifest is not asked for a second time.
        EXPECT_EQ(Sent(QStringLiteral("newManifest")), 1);
        EXPECT_EQ(answers.shown, QStringList{QStringLiteral("Failed to create manifest\r\n") + QLatin1String(c.reason)});
        EXPECT_EQ(w->ComboBox1->count(), listed);
        EXPECT_EQ(server->query(heldCount).value(0).value(0), held);
    }
}

// Needs 5323 to have no stops at the start and leaves it so at the end. The one stop made here is
// what both refused deletes and the accepted one work on.
TEST_F(ManifestBuilderServerTest, StopsAreAddedListedAndDeleted)
{
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5323));
    w->ComboBox1Select();
    EXPECT_EQ(w->currentStopsList->count(), 0);
    // Button10 follows the stop list: off here with no stop, on once there is one, and off again
    // after the delete.
    EXPECT_FALSE(w->Button10->isEnabled());
    Answers answers;
    server->clearRequests();
    {
        DialogRun<TFNewManifestStop> run([&](TFNewManifestStop &d) {
            ASSERT_TRUE(FocusInto(d));
            EXPECT_EQ(d.windowTitle(), QStringLiteral("New Manifest Stop"));
            EXPECT_EQ(d.JobNumber->text(), QStringLiteral("1"));
            QTest::keyClicks(d.StopName, QStringLiteral("Depot"));
            // Return in this field must not press Add: the steps that follow need the dialog to be
            // still open.
            QTest::keyClick(d.StopName, Qt::Key_Return);
            QTest::keyClicks(d.stopAddress1, QStringLiteral("1 Dock Rd"));
            d.startTime->setFocus();
            QTest::keyClicks(d.startTime, QStringLiteral("09:15"));
            QTest::keyClick(d.startTime, Qt::Key_Tab);
            // A duration that is not a whole number is refused on leaving.
            QTest::keyClicks(d.Duration, QStringLiteral("4x"));
            QTest::keyClick(d.Duration, Qt::Key_Tab);
            // A short turn of the event loop, in case the focus is put back only after the Tab
            // itself has been handled.
            QTest::qWait(20);
            EXPECT_TRUE(d.Duration->hasFocus());
            d.Duration->setText(QStringLiteral("45"));
            QTest::mouseClick(d.Add, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Add Stop"));
    }
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("Please enter a valid whole number")});
    // The first request since the log was emptied. value(0) is an empty one if nothing was sent,
    // so the check below fails rather than the test reading past the list.
    const QString created = server->requests(QStringLiteral("despatch")).value(0).text;
    // Times go out as hours times 100 plus minutes. 09:15 becomes 915, and the duration of 45
    // minutes makes the finish 1000, not 960. The duration itself is not among the attributes; the
    // finish stands for it.
    EXPECT_TRUE(created.contains(QStringLiteral("command=\"createstop\" manid=\"5323\" name=\"Depot\" "
                                                "address1=\"1 Dock Rd\" address2=\"\" swindow=\"915\" "
                                                "fwindow=\"1000\" sequence=\"1\" subsequence=\"0\"")))
        << created.toStdString();
    ASSERT_EQ(w->currentStopsList->count(), 1);
    EXPECT_TRUE(w->currentStopsList->item(0)->text().startsWith(QStringLiteral("Depot - ")));
    EXPECT_TRUE(w->Button10->isEnabled());
    // The stop in the panel.
    w->currentStopsList->setCurrentRow(0);
    EXPECT_EQ(w->MJobNo->text(), QStringLiteral("STOP"));
    EXPECT_EQ(w->Label7->text(), QStringLiteral("Stop Time"));
    // isVisibleTo asks whether the button has been hidden within the window, whatever the state of
    // the window itself on the screen.
    EXPECT_FALSE(w->btnSMSJob->isVisibleTo(w));

    // A refused delete keeps it and says why.
    answers.shown.clear();
    server->control(QStringLiteral("<reply module=\"despatch\"><qiv><manifest STATUS=\"Failed\" REASON=\": locked\"/></qiv></reply>"));
    w->RunAction(QStringLiteral("Del Stop"));
    // The question and then the failure. This is asserted, not merely expected, because both are
    // indexed below.
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_TRUE(answers.shown[0].startsWith(QStringLiteral("Are you sure you want to delete stop: '")));
    EXPECT_TRUE(answers.shown[0].endsWith(QStringLiteral("  Depot'?")));
    // The server's reason is shown exactly as it came, its leading colon included.
    EXPECT_EQ(answers.shown[1], QStringLiteral("Failed to delete stop\r\n: locked"));
    EXPECT_EQ(w->currentStopsList->count(), 1);
    // No answer section: not deleted, said so.
    answers.shown.clear();
    server->control(QStringLiteral("<refuse module=\"despatch\" element=\"manifest\" command=\"deletestop\" "
                                   "form=\"nosection\"/>"));
    w->RunAction(QStringLiteral("Del Stop"));
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[1], QStringLiteral("Failed to delete stop\r\nthe server's reply has no \"manifest\" section"));
    EXPECT_EQ(w->currentStopsList->count(), 1);
    // Accepted, its answer without STATUS (the stop's delete reads only a
    // refusing one): gone here and on the server.
    answers.shown.clear();
    server->control(QStringLiteral("<nostatus module=\"despatch\" element=\"manifest\" command=\"deletestop\"/>"));
    w->RunAction(QStringLiteral("Del Stop"));
    // The question is the only message: a deleted stop is not announced, unlike a deleted
    // manifest, which gets a report of its own.
    EXPECT_EQ(answers.shown.size(), 1) << answers.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->currentStopsList->count(), 0);
    EXPECT_FALSE(w->Button10->isEnabled());
    // Asks the database too, because an empty list in the window does not prove that the server
    // let the stop go.
    EXPECT_TRUE(server->query(QStringLiteral("SELECT * FROM manifeststops WHERE manid=5323")).isEmpty());
    answers.shown.clear();
    // The same action once more, now on an empty list: it stops before the question and says why.
    w->RunAction(QStringLiteral("Del Stop"));
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("No stop currently selected")});
}

// While the day's jobs still fill the builder's lists (one job a slice
// here), the grid shows the job the whole list starts with and no totals;
// Add All, a click in the grid and a key each finish the fill first, and
// act on the whole list, shown with its totals.
TEST_F(ManifestBuilderServerTest, WhileTheListFillsNothingActsOnAHalfList)
{
    ManTrackRtnJobs = false;
    // What the finished list holds, read from a first opening of the builder. The three acts below
    // are measured against these rows and totals.
    QList<int> whole;
    QString stops, pieces;
    {
        TFManifestBuilder *w = Open();
        ASSERT_TRUE(w);
        for (const auto &j : w->lists.visibleManifestJobs)
            whole << j->book;
        stops = w->UTotalStops->text();
        pieces = w->UTotalPieces->text();
        w->close();
        // A closed window is left to be deleted later. Sending those events by hand destroys it
        // now, so ShowManifestBuilder below builds a new window and starts a new fill.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_GE(whole.size(), 3);
    ASSERT_EQ(stops, QString::number(whole.size()));
    // Sets the slice to 0 and lifts the limit of Add All, then puts both back when the test body
    // is left. That includes a failed ASSERT, which returns from the middle of the body.
    struct TSlices {
        // These two initialisers run before the constructor's body, so they still read the values
        // that the destructor has to restore.
        qint64 kept = TManifestBuilderLists::FillSliceNs;
        int limit = PrefManAddAllLimit;
        TSlices()
        {
            TManifestBuilderLists::FillSliceNs = 0;
            PrefManAddAllLimit = -1;
        }
        ~TSlices()
        {
            TManifestBuilderLists::FillSliceNs = kept;
            PrefManAddAllLimit = limit;
        }
    } oneJobASlice;
    QStringList asked;
    // Cancel lets Add All get as far as its question but moves no job, so the click and the key
    // that follow still find the same whole list.
    SetMessageAnswerer([&](const MessageRequest &r) {
        asked << r.text;
        return MsgResult::Cancel;
    });
    for (const char *act : {"Add All", "click", "key"}) {
        SCOPED_TRACE(act);
        ScreenServices.ShowManifestBuilder();
        TFManifestBuilder *w = TFManifestBuilder::Instance();
        ASSERT_TRUE(w);
        // Must hold before the act, or the pass would prove nothing. No wait may therefore come
        // between opening the window and this point.
        ASSERT_TRUE(w->lists.Filling());
        EXPECT_EQ(w->UTotalStops->text(), QString()) << "no total of a list still filling";
        EXPECT_EQ(w->UTotalPieces->text(), QString());
        const TListJob *top = w->availableModel->rowCount() > 0 ? w->availableModel->JobAt(0) : nullptr;
        ASSERT_TRUE(top) << "a row shows";
        EXPECT_EQ(top->book, whole.first()) << "the whole list's first row shows first";
        asked.clear();
        if (QLatin1String(act) == QLatin1String("Add All")) {
            {
                // The manifest is chosen with the chooser's signals blocked, so that the choice
                // itself sets nothing off: the fill must still be under way when Add All starts.
                const QSignalBlocker hold(w->ComboBox1);
                w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5320));
            }
            w->RunAction(QStringLiteral("Add All"));
            // The question counts the whole list, not the rows that were in when the action began.
            // With 12 jobs and one of them filled in, it must say 12.
            EXPECT_EQ(asked.join(QLatin1Char('|')).toStdString(),
                      QStringLiteral("Are you sure you want to add %1 jobs to the current manifest?")
                          .arg(whole.size())
                          .toStdString());
        } else if (QLatin1String(act) == QLatin1String("click")) {
            // Row 0 is the one row known to be there at this moment, as the check of top has
            // shown.
            const QRect r = w->AvailableJobs->visualRect(w->availableModel->index(0, 1));
            QTest::mouseClick(w->AvailableJobs->viewport(), Qt::LeftButton, {}, r.center());
        } else {
            w->AvailableJobs->setFocus();
            QTest::keyClick(w->AvailableJobs, Qt::Key_Down);
        }
        // No wait comes before this: the act itself must have finished the fill, not some later
        // turn of the event loop.
        EXPECT_FALSE(w->lists.Filling());
        EXPECT_EQ(w->availableModel->rowCount(), whole.size());
        EXPECT_EQ(w->UTotalStops->text(), stops);
        EXPECT_EQ(w->UTotalPieces->text(), pieces);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SetMessageAnswerer(nullptr);
}

// Runs in two halves. While the limits are tried each question is cancelled, so nothing is sent;
// after that they are answered with OK, and the jobs go onto 5320 and come off again.
TEST_F(ManifestBuilderServerTest, AddAllAndRemoveAllJobs)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5320));
    w->ComboBox1Select();
    const int count = int(w->lists.visibleManifestJobs.size());
    ASSERT_GE(count, 3);
    const int held = int(w->lists.FindManifest(5320)->jobs.size()); // left by earlier tests
    QStringList shown;
    SetMessageAnswerer([&](const MessageRequest &r) {
        shown << r.text;
        return MsgResult::Cancel;
    });
    const QString refused = QStringLiteral("You can not add more then %1 jobs to a manifest at a time (%2 jobs selected)");
    const QString ask = QStringLiteral("Are you sure you want to add %1 jobs to the current manifest?").arg(count);
    // The limit is inclusive and -1 means none. With 12 jobs, -1 and 12 lead to the question,
    // while 11 is refused. 0 is refused too: it is a limit of no jobs at all, not another way to
    // write unlimited.
    struct {
        int limit;
        QString text;
    } limits[] = {{-1, ask}, {count, ask}, {count - 1, refused.arg(count - 1).arg(count)}, {0, refused.arg(0).arg(count)}};
    const int savedLimit = PrefManAddAllLimit;
    server->clearRequests();
    for (const auto &c : limits) {
        PrefManAddAllLimit = c.limit;
        shown.clear();
        w->RunAction(QStringLiteral("Add All"));
        EXPECT_EQ(shown, QStringList{c.text}) << c.limit;
        // A cancelled or refused Add All must leave its button usable for the next try.
        EXPECT_TRUE(w->addAllbtn->isEnabled());
    }
    EXPECT_EQ(Sent(QStringLiteral("manifestmanifest")), 0);

    // OK sends every visible job in one request, appended.
    PrefManAddAllLimit = -1;
    SetMessageAnswerer([&](const MessageRequest &r) {
        shown << r.text;
        return MsgResult::Ok;
    });
    // Taken before the action, while the jobs still stand in the visible list. The request must
    // name them in this same order.
    QList<int> visible;
    for (const auto &j : w->lists.visibleManifestJobs)
        visible << j->book;
    w->RunAction(QStringLiteral("Add All"));
    EXPECT_EQ(Sent(QStringLiteral("manifestmanifest")), 1);
    EXPECT_EQ(SentBooks(server->requests(QStringLiteral("despatch")).last().text), visible);
    // Jobs already on the manifest stay there, so it grows to the sum: with 2 held and 12 added
    // the wait ends at 14.
    ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(5320)->jobs.size() == held + count; }));

    // Remove All: last job first.
    QList<int> reversed = Books(*w->lists.FindManifest(5320));
    // The expected order is worked out before the action, because the pushed changes empty the
    // manifest afterwards.
    std::reverse(reversed.begin(), reversed.end());
    w->RunAction(QStringLiteral("Remove All Jobs"));
    EXPECT_EQ(SentBooks(server->requests(QStringLiteral("despatch")).last().text), reversed);
    // The check that follows needs the manifest really empty, and that is so only when the last
    // pushed change is in.
    ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(5320)->jobs.isEmpty(); }));
    // On an empty manifest it asks nothing.
    shown.clear();
    server->clearRequests();
    w->RunAction(QStringLiteral("Remove All Jobs"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(Sent(QStringLiteral("manifestunmanifest")), 0);
    PrefManAddAllLimit = savedLimit;
    SetMessageAnswerer(nullptr);
}

// No refusal is scripted here, so the server really plans the jobs onto new manifests. That is why
// the test ends by taking each of them off again.
TEST_F(ManifestBuilderServerTest, CreateManifestShowsPlaceholdersUntilTheListIsRead)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    const int count = int(w->lists.visibleManifestJobs.size());
    ASSERT_GE(count, 3);
    server->clearRequests();
    {
        DialogRun<TFNewAutoManifest> run([&](TFNewAutoManifest &d) {
            ASSERT_TRUE(FocusInto(d));
            EXPECT_EQ(d.status->text(), QStringLiteral("Are you sure you want to manifest %1 jobs?").arg(count));
            QTest::keyClicks(d.ManifestName, QStringLiteral("Auto"));
            d.maxWeight->setFocus();
            QTest::keyClicks(d.maxWeight, QStringLiteral("1500.5"));
            QTest::keyClick(d.maxWeight, Qt::Key_Tab);
            // A weight with a fraction is neither rounded nor cut to 1500. On leaving the field it
            // becomes 0, and the request below accordingly carries weight="0".
            EXPECT_EQ(d.maxWeight->text(), QStringLiteral("0"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Create Manifest"));
    }
    const QString calc = server->requests(QStringLiteral("despatch")).last().text;
    EXPECT_TRUE(calc.contains(QStringLiteral("command=\"calculateManifest\" user=")));
    EXPECT_TRUE(calc.contains(QStringLiteral("description=\"Auto\"")));
    EXPECT_TRUE(calc.contains(QStringLiteral("finishsuburb=\"0\" weight=\"0\"><job book=")));
    EXPECT_EQ(SentBooks(calc).size(), count);
    ASSERT_TRUE(WaitFor([&] {
        return w->ComboBox1->findText(QString::fromLatin1(TManifestBuilderLists::PlaceholderDescription)) >= 0;
    }));
    // Reads the manifest list again, upon which the placeholder row gives way to the new manifests
    // under their own names.
    w->SpeedButton1Click();
    EXPECT_LT(w->ComboBox1->findText(QString::fromLatin1(TManifestBuilderLists::PlaceholderDescription)), 0);
    // The name typed gets a number behind it, so Auto leads to "Auto 1". The whole chooser is
    // searched, because the caption may hold more than the name and the row's place is not fixed.
    bool named = false;
    for (int i = 0; i < w->ComboBox1->count(); ++i)
        named = named || w->ComboBox1->itemText(i).contains(QStringLiteral("Auto 1"));
    EXPECT_TRUE(named);
    // The jobs go back to the available list for the tests that follow. The
    // list's own reads after the pushed changes may hold the link a moment
    // (a request on a busy link is refused): each job is tried until the
    // server has taken it off.
    // The new manifests' jobs come with the pushed changes: all of them are
    // taken, not those come so far.
    std::vector<std::shared_ptr<TListJob>> autoJobs;
    const auto takeAutoJobs = [&] {
        // WaitFor calls this again and again, so it starts from empty each time; otherwise a job
        // seen in two turns would be counted twice.
        autoJobs.clear();
        for (const auto &m : w->lists.manifests)
            if (m->man.manDescription.startsWith(QStringLiteral("Auto ")))
                for (const auto &j : m->jobs)
                    autoJobs.push_back(CopyListJob(*j));
        return int(autoJobs.size()) == count;
    };
    EXPECT_TRUE(WaitFor(takeAutoJobs)) << autoJobs.size() << " of " << count << " jobs on the new manifests";
    // The loop runs over copies. Each job taken off changes the manifests' own job lists while the
    // loop is still going.
    for (const auto &job : autoJobs) {
        QString why;
        EXPECT_TRUE(WaitFor([&] { return DCUnmanifest(job.get(), &why); })) << why.toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return int(w->lists.visibleManifestJobs.size()) == count; }))
        << w->lists.visibleManifestJobs.size() << " shown of " << count << ", " << autoJobs.size() << " taken off";
}

// The three jobs carry the whole test, and each part starts from the order the part before it
// left. abc keeps the order of the start, so jobs can be named by it after the sort.
TEST_F(ManifestBuilderServerTest, WindowsMarksAndSortByTime)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PutFirstJobOn(*w, 5323));
    TListManifest *m = w->lists.FindManifest(5323);
    const QList<int> abc = Books(*m);
    const int savedLength = PrefManifestDefaultDeliveryWindow;
    PrefManifestDefaultDeliveryWindow = 60;
    // The first job's start typed, Tab to the finish: 0930 + 60.
    w->currentManifest->selectJobRow(0);
    CurrentManifestClick(*w);
    EXPECT_EQ(w->MJobNo->text(), QString::number(abc[0]));
    w->DWS->setFocus();
    server->clearRequests();
    w->DWS->setText(QStringLiteral("0930"));
    QTest::keyClick(w->DWS, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return Sent(QStringLiteral("manifestdeliverywindow")) == 1; }));
    // Thirty past nine plus 60 minutes is 1030 in these hour-and-minute numbers; plain addition
    // would give 990.
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).last().text.contains(QStringLiteral("dws=\"930\" dwf=\"1030\"")));
    // The field shows the finish in 12-hour form, not as the digits that are sent, so the expected
    // text is made by converting 1030.
    EXPECT_EQ(w->DWF->text(), HHMMTo12HourText(1030));
    // Leaving the finish unchanged sends nothing; Tab on to "SMS This Job"
    // goes to the next job's start.
    ASSERT_TRUE(w->DWF->hasFocus());
    QTest::keyClick(w->DWF, Qt::Key_Tab);
    EXPECT_EQ(Sent(QStringLiteral("manifestdeliverywindow")), 1);
    EXPECT_EQ(w->currentManifest->currentRow(), 1);
    EXPECT_TRUE(w->DWS->hasFocus());
    EXPECT_EQ(w->MJobNo->text(), QString::number(abc[1]));
    PrefManifestDefaultDeliveryWindow = savedLength;

    // Windows 1400, none, 0900 sorted by time: none, 0900, 1400.
    const int windows[] = {1400, 0, 900};
    for (int i = 0; i < 3; ++i) {
        // The request is made for a copy, so the manifest's own record can change only through the
        // push that the wait below looks for.
        auto copy = CopyListJob(*m->jobs[i]);
        DCManifestDeliveryWindow(copy.get(), windows[i], 0);
    }
    ASSERT_TRUE(WaitFor([&] {
        const TListManifest *now = w->lists.FindManifest(5323);
        // The third window was sent last, so seeing it together with the first is taken to mean
        // that all three changes are in.
        return now->jobs[0]->mandws == 1400 && now->jobs[2]->mandws == 900;
    }));
    Answers answers;
    server->clearRequests();
    w->RunAction(QStringLiteral("Sort By Time"));
    EXPECT_EQ(answers.shown.value(0), QStringLiteral("Are you sure you want to resort this manifest in time window order?"));
    // The sort sends the jobs' new places in separate requests, so the book numbers are gathered
    // over all of them in the order they went out.
    QList<int> sent;
    for (const auto &r : server->requests(QStringLiteral("despatch")))
        if (r.text.contains(QStringLiteral("manifestforcesequence")))
            sent << SentBooks(r.text);
    // The starts 1400, 0 and 900 sort to 0, 900, 1400, which is the second, third and first job. A
    // job without a window has 0 and so comes before any timed one.
    EXPECT_EQ(sent, (QList<int>{abc[1], abc[2], abc[0]}));
    ASSERT_TRUE(WaitFor([&] { return Books(*w->lists.FindManifest(5323)) == QList<int>({abc[1], abc[2], abc[0]}); }));

    // Marks: a click sets the customer mark (or clears the one the demo gave
    // the job), the change comes back pushed, and a second click undoes it.
    w->currentManifest->selectJobRow(0);
    CurrentManifestClick(*w);
    // After the sort abc[1] heads the manifest, so row 0 and jobs[0] below both mean this job.
    const int book = abc[1];
    // The customer mark is the letter c among the job's flags. The record is looked up at each
    // call, since the answer has to change when the push comes in.
    auto marked = [&] { return QString(w->lists.FindManifest(5323)->jobs[0]->bflags).contains(QLatin1Char('c')); };
    const bool wasMarked = marked();
    // Starts from whatever the job has: without the mark the passes are set, then clear; with it
    // they are clear, then set. Either way the job ends as it began.
    for (const bool set : {!wasMarked, wasMarked}) {
        SCOPED_TRACE(set ? "set" : "clear");
        QTest::mouseClick(w->CustomerBtn, Qt::LeftButton);
        const auto late = server->requests(QStringLiteral("latejobs"));
        ASSERT_FALSE(late.isEmpty());
        EXPECT_TRUE(late.last().text.contains(QStringLiteral("<version version=\"1.0\" id=\"\"/><%1 book=\"%2\"")
                                                  .arg(set ? QStringLiteral("setmask") : QStringLiteral("clearmask"))
                                                  .arg(book)))
            << late.last().text.toStdString();
        EXPECT_TRUE(late.last().text.contains(QStringLiteral("command=\"CUSTOMER\"")));
        // The push must be in before the next click, because the mark the job has at that moment
        // decides whether the button sets or clears it.
        ASSERT_TRUE(WaitFor([&] { return marked() == set; }));
    }
    // A mark the server refuses is said with its reason, and the job keeps
    // the mark it has.
    for (const char *form : {"status=\"LOCKED\" reason=\"Job is locked\"",
                             "form=\"commanderror\" reason=\"Job is locked\""}) {
        SCOPED_TRACE(form);
        answers.shown.clear();
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"latejobs\" %1/>").arg(QLatin1String(form))));
        QTest::mouseClick(w->CustomerBtn, Qt::LeftButton);
        EXPECT_EQ(answers.shown,
                  QStringList{QStringLiteral("The mark of job %1 was not changed.\r\nJob is locked").arg(book)});
        // Leaves time for a change that must not come; only then does an unchanged mark mean
        // anything.
        QTest::qWait(100);
        EXPECT_EQ(marked(), wasMarked);
        // Drops the scripted refusal, so neither the next form nor the passes after this loop meet
        // what is left of it.
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
    // The mark reads no STATUS: one answered without it is changed, nothing
    // said; the second click puts it back.
    for (const bool set : {!wasMarked, wasMarked}) {
        SCOPED_TRACE(set ? "set without STATUS" : "clear without STATUS");
        answers.shown.clear();
        ASSERT_TRUE(server->control(QStringLiteral("<nostatus module=\"latejobs\"/>")));
        QTest::mouseClick(w->CustomerBtn, Qt::LeftButton);
        EXPECT_EQ(answers.shown, QStringList{});
        ASSERT_TRUE(WaitFor([&] { return marked() == set; }));
    }
    QTest::mouseClick(w->btnPickupOnly, Qt::LeftButton);
    // This button's mark is the letter y in the same flags. The job is still the first of the
    // manifest, as marks do not change the order.
    ASSERT_TRUE(WaitFor([&] { return QString(w->lists.FindManifest(5323)->jobs[0]->bflags).contains(QLatin1Char('y')); }));
}

// The checks on 13200 lean on the data that the manifestdemo control puts on the server: four
// jobs, two stops, a late window ahead of an early one and an overload. The control is sent before
// the window opens, so that the window finds the manifest when it reads its lists.
TEST_F(ManifestBuilderServerTest, OverloadedManifestAndTheDialogsAreReadable)
{
    ManTrackRtnJobs = false;
    ASSERT_TRUE(server->control(QStringLiteral("<manifestdemo/>")));
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_GE(ChooserIndex(*w, 13200), 0);
    ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(13200)->jobs.size() == 4; }));
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 13200));
    w->ComboBox1Select();
    const TListManifest *m = w->lists.FindManifest(13200);
    // Stops, the window warning on the 1400 before the 0900, the red panel.
    EXPECT_EQ(w->currentStopsList->count(), 2);
    // Finds where a logical column stands in the grid by searching the shown-to-logical map. It
    // gives -1 if the column is not shown, and the roles read through such an index would be
    // empty.
    auto visible = [](int logical) {
        for (int v = 0; v < CurrentManifestColumnCount(); ++v)
            if (CurrentManifestLogicalColumn(v) == logical)
                return v;
        return -1;
    };
    const int dwStart = visible(19);
    const QAbstractItemModel *grid = w->currentManifest->model();
    EXPECT_TRUE(grid->index(0, dwStart).data(TCurrentManifestModel::WarningRole).toBool());
    // The warning belongs to the row with the 1400 start, not to the 900 row that follows it,
    // whose start is checked further down.
    EXPECT_FALSE(grid->index(1, dwStart).data(TCurrentManifestModel::WarningRole).toBool());
    EXPECT_TRUE(grid->index(1, visible(22)).data(TCurrentManifestModel::ModifiedRole).toBool()) << "the changed job";
    // The colour is set on the panel around the label, so the label's parent is the widget to ask.
    EXPECT_EQ(w->lblDriverDetails->parentWidget()->palette().color(QPalette::Window), QColor(255, 100, 100));
    EXPECT_EQ(w->lblVolume->text(), QStringLiteral("Vol 5.50"));
    EXPECT_EQ(w->MTotalStops->text(), QStringLiteral("4"));
    EXPECT_EQ(m->jobs.size(), 4);
    w->currentManifest->selectJobRow(1);
    CurrentManifestClick(*w);
    EXPECT_EQ(w->MJobNo->text(), QString::number(m->jobs[1]->book));
    EXPECT_EQ(w->DWS->text(), HHMMTo12HourText(900));
    // The notes tab reads the job from the server once.
    server->clearRequests();
    // Changing the page is what sets off the read. The answer is in when this returns, so the
    // request and the notes can be checked without a wait.
    w->PageControl1->setCurrentIndex(1);
    const auto status = server->requests(QStringLiteral("booking"));
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].text.contains(QStringLiteral("<booking book=\"%1\"").arg(m->jobs[1]->book)));
    EXPECT_TRUE(status[0].text.contains(QStringLiteral("cust=\"*\" command=\"STATUS\"")));
    // The text shown while loading must have been replaced, whatever the job's notes then are.
    EXPECT_NE(w->MNotes->toPlainText(), QStringLiteral(" .... Loading ...."));
    w->PageControl1->setCurrentIndex(0);
    // The last job given the customer's, the driver's and the actioned
    // marks with their buttons (each comes back pushed; a button takes off a
    // mark the job has, which an earlier test of the suite may have set, so
    // each is clicked only while the job lacks it): the check reads every
    // contact mark of the grid in both themes on the row's own ground
    // (another row chosen), its first column in view.
    w->currentManifest->selectJobRow(3);
    CurrentManifestClick(*w);
    auto flagsOfTheLast = [&] { return QString(w->lists.FindManifest(13200)->jobs[3]->bflags); };
    const std::pair<QPushButton *, char> markButtons[] = {{w->CustomerBtn, 'c'}, {w->DriverBtn, 'd'}, {w->actionBtn, 'a'}};
    for (const auto &[button, letter] : markButtons) {
        if (!flagsOfTheLast().contains(QLatin1Char(letter)))
            QTest::mouseClick(button, Qt::LeftButton);
        // Each mark has to come back before the next button is tried, so a mark that fails to
        // arrive is reported with its own letter.
        ASSERT_TRUE(WaitFor([&] { return flagsOfTheLast().contains(QLatin1Char(letter)); }))
            << letter << ": " << flagsOfTheLast().toStdString();
    }
    w->currentManifest->selectJobRow(1);
    w->resize(1500, 860);
    // The first check has logical column 22 in view, where the changed job is marked. The second
    // scrolls to column 0 of the last row, where the contact marks were just set.
    w->currentManifest->scrollTo(grid->index(0, visible(22)));
    ExpectReadable(w, QStringLiteral("manifest-builder-overloaded"));
    w->currentManifest->scrollTo(grid->index(3, 0));
    ExpectReadable(w, QStringLiteral("manifest-builder-marks"));

    TManifestHeader h;
    h.name = QStringLiteral("Overloaded run");
    h.date = DayNumber(Today());
    h.driver = 1;
    // This dialog and the two after it are opened with show(), not run modally, so the test keeps
    // control and needs no DialogRun. They live on the stack although w is their parent, so w must
    // not be destroyed before the test body ends.
    TFNewManifest modify(w);
    modify.LoadForModify(h);
    modify.show();
    ExpectReadable(&modify, QStringLiteral("modify-manifest"));
    TFNewAutoManifest automatic(12, w);
    EXPECT_EQ(automatic.status->text(), QStringLiteral("Are you sure you want to manifest 12 jobs?"));
    automatic.show();
    ExpectReadable(&automatic, QStringLiteral("new-automatic-manifest"));
    TFNewManifestStop stop(3, 13200, 0, w);
    stop.show();
    ExpectReadable(&stop, QStringLiteral("new-manifest-stop"));
}

// RepaintManifest lets events run while it waits for the stops, so it can be entered again, or
// lose its manifest, from inside that wait. Both halves use StepWhen to act at exactly that
// moment, once the server is seen to hold the request.
TEST_F(ManifestBuilderServerTest, RepaintsAskedDuringAStopsReplyRunOnceAfterIt)
{
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5321));
    // Choosing the manifest may already have asked for its stops; the counts below must start from
    // 0.
    server->clearRequests();
    // The stops' reply comes late; three repaints asked meanwhile (once the
    // server holds the request, however slowly the machine turns) become one
    // timed repaint (with its own stops request) after it.
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"1\"/>")));
    // Kept outside the step so that the check after it can tell that all three nested calls came
    // back.
    int nested = 0;
    StepWhen ask([&] { return Sent(QStringLiteral("listManifestStops")) == 1; }, [&] {
        for (; nested < 3; ++nested)
            TFManifestBuilder::RepaintManifest(*w, true);
    });
    // The outer repaint. It does not return before the late reply, and the step runs inside it,
    // which taken() confirms.
    TFManifestBuilder::RepaintManifest(*w, true);
    EXPECT_TRUE(ask.taken());
    EXPECT_EQ(nested, 3);
    // Still one: the nested calls sent nothing of their own while the first request was open.
    EXPECT_EQ(Sent(QStringLiteral("listManifestStops")), 1);
    ASSERT_TRUE(WaitFor([&] { return Sent(QStringLiteral("listManifestStops")) == 2; }));
    // Time in which a second or third delayed repaint would show itself as one more request.
    QTest::qWait(400);
    EXPECT_EQ(Sent(QStringLiteral("listManifestStops")), 2) << "one timed repaint";

    // A manifest deleted while its stops are read leaves nothing behind.
    QTest::qWait(300);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5321));
    w->manifestNote->clear();
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"0.4\"/>")));
    // The log is not emptied for this half, so the step waits for the count to go past what it is
    // now.
    const int asked = Sent(QStringLiteral("listManifestStops"));
    StepWhen deleted([&] { return Sent(QStringLiteral("listManifestStops")) > asked; }, [w] {
        // Plays the deletion while the repaint still waits for the stops. When the reply is read,
        // the manifest it was asked for is gone, so the repaint must not go on using a pointer it
        // took before the wait.
        const int at = w->lists.ManifestIndex(5321);
        w->ComboBox1->removeItem(w->ComboBox1->findData(5321));
        w->lists.manifests.erase(w->lists.manifests.begin() + at);
    });
    TFManifestBuilder::RepaintManifest(*w, true);
    EXPECT_TRUE(deleted.taken());
    EXPECT_FALSE(w->lists.FindManifest(5321));
    // A repaint put off until after the reply would run in this time, against a manifest that is
    // no longer listed.
    QTest::qWait(300);
}

TEST_F(ManifestBuilderServerTest, ManifestSuburbFieldsUseTheSearchPopup)
{
    FillSuburbList(0, false);
    ASSERT_TRUE(SuburbList && !SuburbList->isEmpty());
    const TSuburbPtr first = SuburbList->front();
    const QString name = first->name.str();
    TFNewManifest d;
    d.show();
    ASSERT_TRUE(FocusInto(d));
    d.StartSuburb->setFocus();
    ASSERT_TRUE(d.start->popup()) << "entering the field opens the pop-up";
    QTest::keyClicks(d.StartSuburb, name.left(3));
    ASSERT_TRUE(d.start->popup()->isVisible());
    // Escape closes it; typing opens it again; leaving takes its suburb and
    // fills the empty finish.
    QTest::keyClick(d.StartSuburb, Qt::Key_Escape);
    EXPECT_FALSE(d.start->popup());
    // The rest of the same name. With a suburb called Riverton, Riv was typed first and erton now,
    // so the field holds the full name when it is left.
    QTest::keyClicks(d.StartSuburb, name.mid(3));
    ASSERT_TRUE(d.start->popup());
    QTest::keyClick(d.StartSuburb, Qt::Key_Tab);
    ASSERT_TRUE(d.start->selected);
    // More than one suburb can begin alike, and the pop-up's choice need not be the list's first,
    // so only the letters typed at the start are compared.
    EXPECT_EQ(QString(d.start->selected->name.str()).left(3).toUpper(), name.left(3).toUpper());
    EXPECT_EQ(d.FinishSuburb->text(), d.StartSuburb->text());
    // The finish must hold the same suburb and not just the same text, since the code that is
    // saved comes from selected.
    EXPECT_EQ(d.finish->selected, d.start->selected);
    EXPECT_FALSE(d.start->popup());
    // Starts from an empty header, so the two codes can only have come from the dialog's fields.
    const TManifestHeader h = d.Values(TManifestHeader{});
    EXPECT_EQ(h.startSuburb, d.start->selected->code);
    EXPECT_EQ(h.finishSuburb, h.startSuburb);
    d.close();
}

// Opens the dialog through ShowNewManifestStop, with no builder window behind it. The call returns
// the new stop as a row, or null if none was made, and each case checks this against the message
// shown.
TEST_F(ManifestBuilderServerTest, NewStopJudgesTheReply)
{
    struct Case {
        const char *what;
        QString script; // a scripted reply or fault, empty: the server's own answer
        QString message;
        // True if the stop is made: the call then returns a row and the dialog closes by itself.
        bool row;
    } cases[] = {
        {"refused", QStringLiteral("<reply module=\"despatch\"><qiv><manifest STATUS=\"failed\" REASON=\": full\"/></qiv></reply>"),
         QStringLiteral("Failed to add stop to manifest\r\n: full"), false},
        {"LOCKED", QStringLiteral("<reply module=\"despatch\"><qiv><manifest STATUS=\"LOCKED\" REASON=\"In use\"/></qiv></reply>"),
         QStringLiteral("Failed to add stop to manifest\r\nIn use"), false},
        {"no section", QStringLiteral("<reply module=\"despatch\"><qiv/></reply>"),
         QStringLiteral("Failed to add stop to manifest\r\nthe server's reply has no \"manifest\" section"), false},
        {"no reply", QStringLiteral("<close module=\"despatch\" when=\"before\"/>"),
         QStringLiteral("Failed to add stop to manifest\r\nno reply from the server"), false},
        {"accepted", QString(), QString(), true},
        // The stop reads its answer's presence and a refusing STATUS only.
        {"accepted without STATUS",
         QStringLiteral("<nostatus module=\"despatch\" element=\"manifest\" command=\"createstop\"/>"), QString(), true},
    };
    for (const Case &c : cases) {
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(server->control(c.script)) << c.what;
        }
        // Made anew in each pass, so its count is of this case's messages alone.
        ScriptedMessageAnswerer answers;
        std::unique_ptr<TListJob> row;
        {
            DialogRun<TFNewManifestStop> run([&](TFNewManifestStop &d) {
                d.StopName->setText(QStringLiteral("Break"));
                d.suburbName->setText(QStringLiteral("Nowhere"));
                // Each of the two fields gets the focus before its text is set, so that moving on
                // from it counts as leaving it with that text.
                d.startTime->setFocus();
                d.startTime->setText(QStringLiteral("09:15"));
                d.Duration->setFocus();
                d.Duration->setText(QStringLiteral("45"));
                QTest::mouseClick(d.Add, Qt::LeftButton);
                // Not made: the dialog stays open with what was typed.
                EXPECT_EQ(d.isVisible(), !c.row) << c.what;
                if (d.isVisible()) {
                    EXPECT_EQ(d.StopName->text(), QStringLiteral("Break"));
                    // Nothing else closes a dialog whose stop was refused; without this
                    // ShowNewManifestStop would not return.
                    d.reject();
                }
            });
            // The sequence and the manifest given here are what the returned row must carry as
            // manseq and manid.
            row = ShowNewManifestStop(4, 5320, 0);
        }
        EXPECT_EQ(answers.count(), c.message.isEmpty() ? 0 : 1) << c.what;
        if (!c.message.isEmpty() && answers.count() > 0) {
            EXPECT_EQ(answers.last().text, c.message) << c.what;
        }
        ASSERT_EQ(bool(row), c.row) << c.what;
        if (row) {
            EXPECT_TRUE(row->isStop);
            EXPECT_EQ(row->manid, 5320);
            EXPECT_EQ(row->manseq, 4);
            EXPECT_EQ(row->mandws, 915);
            EXPECT_EQ(row->mandwf, 1000);
            EXPECT_EQ(QString(row->fromsub), QStringLiteral("Nowhere"));
        }
    }
    // The accepted stop as the builder keeps it: a suburb typed but never
    // chosen is sent as nothing, yet shown.
    const QString sent = LastSent(QStringLiteral("createstop"));
    EXPECT_FALSE(sent.contains(QStringLiteral("subno=")));
    EXPECT_TRUE(sent.contains(QStringLiteral("swindow=\"915\" fwindow=\"1000\" sequence=\"4\"")));
}

namespace {

// Changes of the current manifest that the server does not take are said
// with its reason, and the manifest shows the order the server holds: a
// re-ordering drop, "Sort By Time", a delivery window, "Add All" and
// "Remove All Jobs", each refused once.
TEST_F(ManifestBuilderServerTest, RefusedManifestChangesAreSaidAndTheServersOrderShown)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PutFirstJobOn(*w, 5322));
    ASSERT_GE(w->lists.visibleManifestJobs.size(), 1u);
    // Looked up at each use instead of kept, because the cases change the manifest and have it put
    // back.
    auto manifest = [&] { return w->lists.FindManifest(5322); };
    // One order serves all five cases, since none of their changes is accepted and each must end
    // where it began.
    const QList<int> before = Books(*manifest());
    const int savedLimit = PrefManAddAllLimit;
    // With a limit in force, Add All could be turned down by the builder itself, before any
    // request reached the server to be refused.
    PrefManAddAllLimit = -1;
    // Filled by the delivery window case alone. A value here makes the loop compare the field as
    // well, and the reset after that keeps the comparison away from the cases that follow.
    std::optional<QString> windowShown;
    const struct {
        const char *name;
        const char *control;
        std::function<void()> act;
        const char *sentence; // the message's first line
        const char *reason;
    } cases[] = {
        {"re-ordering drop", "<ptvrefuse/>",
         [&] {
             TDragDrop d;
             d.fromMAlloc = true;
             d.SetLj(manifest()->jobs[0].get());
             Drop(*w, d, RowCentre(*w, 2));
         },
         "The manifest's new order was not saved.", "createmanifest refused"},
        {"Sort By Time",
         "<refuse element=\"job\" command=\"manifestforcesequence\" status=\"LOCKED\" reason=\"Held by billing\"/>",
         [&] { w->RunAction(QStringLiteral("Sort By Time")); }, "The manifest was not sorted by time: job ",
         "Held by billing"},
        {"delivery window", "<refuse element=\"job\" command=\"manifestdeliverywindow\" reason=\"Outside the run\"/>",
         [&] {
             w->currentManifest->selectJobRow(0);
             CurrentManifestClick(*w);
             // Kept before anything is typed: this is the text the field must go back to once the
             // server has refused 0815.
             windowShown = w->DWS->text();
             w->DWS->setFocus();
             w->DWS->setText(QStringLiteral("0815"));
             QTest::keyClick(w->DWS, Qt::Key_Tab);
         },
         "The delivery window of job ", "Outside the run"},
        {"Add All", "<refuse element=\"job\" command=\"manifestmanifest\" reason=\"Manifest closed\" count=\"999\"/>",
         [&] { w->RunAction(QStringLiteral("Add All")); }, "Failed to add jobs to the manifest", "Manifest closed"},
        {"Remove All Jobs",
         "<refuse element=\"job\" command=\"manifestunmanifest\" status=\"ERROR\" reason=\"Run started\" count=\"999\"/>",
         [&] { w->RunAction(QStringLiteral("Remove All Jobs")); }, "Failed to remove jobs from the manifest",
         "Run started"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5322));
        w->ComboBox1Select();
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        ScriptedMessageAnswerer answers; // questions take their first button: OK or Yes
        c.act();
        // Some actions put a question first, and an answer may come only after act has returned.
        // The wait is therefore for a last message of the kind Error, not for just any message.
        ASSERT_TRUE(WaitFor([&] { return !answers.messages().isEmpty() && answers.last().kind == MsgKind::Error; }));
        const QString said = answers.last().text;
        // The sentence opens the message and the reason closes it. What lies between, such as a
        // job number, is left open, which is why the two ends are matched separately.
        EXPECT_TRUE(said.startsWith(QString::fromLatin1(c.sentence))) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QStringLiteral("\r\n") + QString::fromLatin1(c.reason))) << said.toStdString();
        // Taken back before the checks and the next case, which must meet its own refusal and not
        // a leftover of this one.
        server->control(QStringLiteral("<reset/>"));
        EXPECT_EQ(Books(*manifest()), before) << "the order the server holds";
        if (windowShown) {
            EXPECT_EQ(w->DWS->text(), *windowShown) << "the job's window as the server holds it";
            windowShown.reset();
        }
        for (const auto &j : manifest()->jobs) {
            // The manifest's jobs and JobListHandler's records are looked up separately, so a
            // change undone in one of them but not in the other would show here.
            const TListJob *live = JobListHandler->GetJob(j->book, j->bday);
            ASSERT_TRUE(live);
            EXPECT_EQ(j->manseq, live->manseq);
            EXPECT_EQ(j->mandws, live->mandws);
        }
    }
    PrefManAddAllLimit = savedLimit;

    // "Create Manifest" refused with any STATUS but "SUCCESS" says so.
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse element=\"manifest\" command=\"calculateManifest\" status=\"LOCKED\" reason=\"Planner busy\"/>")));
    ScriptedMessageAnswerer answers;
    {
        DialogRun<TFNewAutoManifest> run([&](TFNewAutoManifest &d) {
            ASSERT_TRUE(FocusInto(d));
            QTest::keyClicks(d.ManifestName, QStringLiteral("Refused"));
            d.maxWeight->setFocus();
            QTest::keyClicks(d.maxWeight, QStringLiteral("0"));
            QTest::keyClick(d.maxWeight, Qt::Key_Tab);
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Create Manifest"));
    }
    // The reason follows on the same line after a space, unlike the messages above, which put it
    // on a line of its own.
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to Create manifest Planner busy")});
    w->resize(1500, 860);
    ExpectReadable(w, QStringLiteral("manifest-builder-refusals"));
}

} // namespace
