// The note dialog, headless, with the demo site's note codes from the test
// server: captions and values shown, the code and text it hands back, the
// keys, the length limit, the theme, grabs of the job-note and driver-note
// dialogs, and a note it made reaching the server.
#include "Readability.h"
#include "ServerFixture.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/SharedRecords.h"
#include "core/Themes.h"
#include "model/TNote.h"
#include "platform/Clock.h"
#include "screens/notes/TFNote.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Drive = std::function<void(TFNote &)>;

// Runs `drive` on the note dialog as soon as it is the active modal window.
// The drive normally closes the dialog; one still open ten seconds after the
// drive returned is cancelled and the test fails, so no test ever hangs on
// it (a slow machine may take a while to close it: its save waits on the
// server).
class DialogDriver
{
public:
    // Construct the driver before the call that opens the dialog, because that call does not
    // return until the dialog is closed. The timer then fires every 5 ms inside the dialog's own
    // event loop, and Poll finds the dialog there.
    explicit DialogDriver(Drive drive) : m_drive(std::move(drive))
    {
        m_elapsed.start();
        // The lambda holds a bare this. The connection ends with m_timer, which is a member, so a
        // destroyed driver is not polled.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    // EXPECT_ and not ASSERT_, because a destructor cannot use the fatal form. Where a test puts
    // the driver in an inner block, this check and the end of polling come before the test looks
    // at the result.
    ~DialogDriver() { EXPECT_TRUE(m_ran) << "the note dialog never opened"; }

private:
    // Works in three stages: wait until a visible TFNote is the modal window and run the drive on
    // it, watch for that dialog to close, then stop the timer. One driver therefore serves one
    // dialog.
    void Poll()
    {
        // The cast gives null both for no modal window and for a modal window of another class, so
        // polling simply goes on.
        auto *dialog = qobject_cast<TFNote *>(QApplication::activeModalWidget());
        if (!m_ran && dialog && dialog->isVisible()) {
            // Set before the drive runs, so a later poll that still finds the dialog open does not
            // run the drive a second time.
            m_ran = true;
            m_dialog = dialog;
            // The focus checks in the drives need an active window. A failure is recorded without
            // returning, so the drive still runs and can close the dialog.
            if (!QTest::qWaitForWindowActive(dialog))
                ADD_FAILURE() << "the note dialog did not become active";
            m_drive(*dialog);
            // The ten seconds count from the end of the drive, so a long drive does not use them
            // up.
            m_elapsed.restart();
            return;
        }
        if (m_ran && m_dialog && m_dialog->isVisible() && m_elapsed.elapsed() > 10000) {
            ADD_FAILURE() << "the note dialog was left open";
            // Rejecting ends the modal loop, so the blocked call returns as if cancelled and the
            // test can go on to its own checks.
            m_dialog->reject();
        }
        // A null pointer means the dialog has been destroyed, a hidden one that it has closed but
        // still exists. Either ends the polling.
        if (m_ran && (!m_dialog || !m_dialog->isVisible()))
            m_timer.stop();
    }

    Drive m_drive;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    // Turns null by itself when the dialog is destroyed, which can happen between two polls.
    QPointer<TFNote> m_dialog;
    bool m_ran = false;
};

// Null when no window of the application has the focus. After a key that moves the focus, call it
// again rather than keep the old pointer.
QWidget *Focused()
{
    return QApplication::focusWidget();
}

// The key events go straight to the given widget, whether or not it has the focus, so a test can
// type into the note without first moving there.
void Type(QWidget *w, const QString &text)
{
    QTest::keyClicks(w, text);
}

// A real click, so the test goes through the button's own handling and not straight to accept().
void Ok(TFNote &d)
{
    QTest::mouseClick(d.Button1, Qt::LeftButton);
}

void Cancel(TFNote &d)
{
    QTest::mouseClick(d.Button2, Qt::LeftButton);
}

// The first typed character replaces the selection. With an empty text nothing would be typed and
// the old code would stay.
void ReplaceCode(TFNote &d, const QString &text)
{
    d.Code->lineEdit()->selectAll();
    Type(d.Code->lineEdit(), text);
}

void ReplaceNote(TFNote &d, const QString &text)
{
    d.Note->selectAll();
    // Typing an empty string sends no keys and would leave the selected text in place, so it is
    // deleted instead.
    if (text.isEmpty())
        QTest::keyClick(d.Note, Qt::Key_Delete);
    else
        Type(d.Note, text);
}

// Picks an entry with the mouse from the open drop-down list.
void PickEntry(TFNote &d, const QString &entry)
{
    const int i = d.Code->findText(entry, Qt::MatchExactly);
    // ASSERT_ returns from this helper alone. The calling drive carries on, and the dialog still
    // gets closed.
    ASSERT_GE(i, 0) << entry.toStdString();
    d.Code->showPopup();
    QAbstractItemView *view = d.Code->view();
    // The list is a window of its own. Its rows are measured and clicked once it is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // visualRect() is in viewport coordinates, which is why the click below goes to the viewport
    // and not to the view.
    const QRect r = view->visualRect(view->model()->index(i, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    // Waits for the list to go away, so that the next keys and clicks of the drive meet the dialog
    // and not the open list.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 1000);
}

QString GrabPath(const QString &name)
{
    // mkpath() also succeeds when the directory already exists, so each grab can call this without
    // checking.
    QDir().mkpath(QStringLiteral(DESPATCH_GRAB_DIR));
    return QStringLiteral(DESPATCH_GRAB_DIR "/") + name;
}

// The dialog with its drop-down list open below the code box, as one picture.
QImage GrabWithList(TFNote &d)
{
    // The list is a separate top-level window and does not appear in a grab of the dialog, so both
    // are grabbed and put together by their screen positions.
    d.Code->showPopup();
    QWidget *popup = d.Code->view()->window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
    QCoreApplication::processEvents();
    const QImage dialog = d.grab().toImage();
    const QImage list = popup->grab().toImage();
    const QPoint at = d.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
    // The union keeps a list that sticks out of the dialog. For a 400 x 300 dialog and a 200 x 100
    // list at (50, 280) the picture is 400 x 380. With the list at x = -10, the top left is (-10,
    // 0), so the dialog is drawn at x = 10 and the list at x = 0.
    const QRect whole = QRect(QPoint(0, 0), dialog.size()).united(QRect(at, list.size()));
    QImage out(whole.size(), QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(-whole.topLeft(), dialog);
    p.drawImage(at - whole.topLeft(), list);
    p.setPen(Qt::darkGray);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // shrunk by one to keep the frame on the list.
    p.drawRect(QRect(at - whole.topLeft(), list.size()).adjusted(0, 0, -1, -1));
    // Ended by hand because the painter would otherwise still be active on the image when it is
    // returned.
    p.end();
    d.Code->hidePopup();
    return out;
}

// Fixture that gives each test the server's five note codes and the same known globals. A test
// that needs another operator, default code or theme sets it before opening the dialog.
class NoteDialog : public LinkedServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone. This wrapper stops
        // here too, before the codes are asked for.
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        LoadNoteCodes();
        // The tests below count on these five entries, both for the list's length and for the
        // entries they pick by text.
        ASSERT_EQ(NoteCodeList.count(), 5);
        // GEN is not among the five codes, so the default shows as free text in the code box and
        // not as a chosen entry.
        PrefDefaultNoteCode = QStringLiteral("GEN");
        OperatorName = QStringLiteral("maria");
        CurrentTheme = 1;
        UsaSettings = false;
    }
    void TearDown() override
    {
        // The list and the clock offset are globals that outlive the test, so they are put back
        // for whatever runs next.
        NoteCodeList.clear();
        ServerClockOffset = 0;
        LinkedServerTest::TearDown();
    }

    // Each value differs from what a new note would get here (GEN, maria, the present time), so a
    // field overwritten by mistake shows up in the checks.
    static std::unique_ptr<TNote> ExistingNote()
    {
        auto n = std::make_unique<TNote>();
        n->code = QStringLiteral("ATL");
        n->optr = QStringLiteral("kim");
        // Dates are days with the time as a fraction: 9:15 adds 9.25 / 24, about 0.3854.
        n->created = EncodeDate(2026, 3, 4) + EncodeTime(9, 15);
        n->note = QStringLiteral("Leave at the back door");
        return n;
    }
};

} // namespace

TEST_F(NoteDialog, JobNoteShowsTheJobAndTheSiteNoteCodes)
{
    // Fixes the local clock, so that the date shown and the creation time can be compared with
    // constants.
    ScopedLocalClock clock(QDateTime(QDate(2026, 5, 6), QTime(10, 20, 30)));
    ServerClockOffset = 1.0 / 24;   // the server runs an hour ahead
    // Twelve characters, where a code keeps ten: GENERALNOTES becomes GENERALNOT, in the box and
    // in the note.
    PrefDefaultNoteCode = QStringLiteral("GENERALNOTES");
    // Twenty-seven characters, of which the first twenty are shown and stored.
    OperatorName = QStringLiteral("a-rather-long-operator-name");
    std::unique_ptr<TNote> note;
    {
        DialogDriver driver([](TFNote &d) {
            EXPECT_EQ(d.windowTitle(), "Note Maintenance");
            EXPECT_TRUE(d.isModal());
            EXPECT_EQ(d.Label5->text(), "Add Job Note");
            EXPECT_EQ(d.Label6->text(), "Job Date :");
            // Day first and without a leading zero on the day: 6 May 2026.
            EXPECT_EQ(d.JobDate->text(), "6/05/2026");
            EXPECT_EQ(d.Label7->text(), "Job Number :");
            EXPECT_EQ(d.JobNumber->text(), "1003");
            EXPECT_EQ(d.Label8->text(), "Operator :");
            EXPECT_EQ(d.JobOptr->text(), "a-rather-long-operat");
            EXPECT_EQ(d.Label1->text(), "Customer :");
            EXPECT_EQ(d.JobCustomer->text(), "Harbour Freight");
            EXPECT_EQ(d.Label3->text(), "Code :");
            EXPECT_EQ(d.Label9->text(), "Note Details");
            EXPECT_EQ(d.Label2->text(), "(Control - Enter to force a new line)");
            EXPECT_EQ(d.Button1->text(), "Ok");
            EXPECT_TRUE(d.Button1->isDefault());
            EXPECT_EQ(d.Button2->text(), "Cancel");
            const QStringList expected{"ATL - Authority to leave", "CALL - Call before delivery",
                                       "DG - Dangerous goods", "FRAG - Fragile", "TG - Tailgate required"};
            QStringList shown;
            for (int i = 0; i < d.Code->count(); ++i)
                shown << d.Code->itemText(i);
            EXPECT_EQ(shown, expected);
            // Guards the index 3 below. A failure leaves the lambda before Ok is clicked, and
            // DialogDriver then cancels the dialog after its ten seconds.
            ASSERT_EQ(d.CodeEntries().size(), 5u);
            EXPECT_EQ(d.CodeEntries()[3]->code.str(), "FRAG");
            EXPECT_EQ(d.CodeEntries()[3]->name.str(), "Fragile");
            EXPECT_EQ(d.Code->currentText(), "GENERALNOT");
            EXPECT_TRUE(d.Note->toPlainText().isEmpty());
            // The line edit of an editable combo box passes its focus to the box, so the box
            // itself is the focus widget.
            EXPECT_EQ(Focused(), d.Code);
            Type(d.Note, QStringLiteral("Call on arrival"));
            Ok(d);
        });
        // Blocks until the drive has closed the dialog; the lambda above runs during this call.
        note = AddJobNote(1003, QStringLiteral("Harbour Freight"), QString());
    }
    ASSERT_TRUE(note);
    EXPECT_EQ(note->code.str(), "GENERALNOT");
    EXPECT_EQ(note->note, "Call on arrival");
    EXPECT_EQ(note->optr.str(), "a-rather-long-operat");
    EXPECT_EQ(note->driver, 0);
    // The local 10:20:30 plus the server's hour. The tolerance of 1e-6 day is just under a tenth
    // of a second.
    EXPECT_NEAR(note->created, EncodeDate(2026, 5, 6) + EncodeTime(11, 20, 30), 1e-6);
}

// The job's texts whole whatever the customer's name: the dialog widens to
// a long one.
TEST_F(NoteDialog, TheCustomersNameShowsWhole)
{
    OperatorName = QStringLiteral("a-rather-long-operator-name");
    for (const QString &customer : {QStringLiteral("Acme"), QStringLiteral("Acme Engineering Pty Ltd"),
                                    QStringLiteral("Westgate Logistics Warehousing and Cold Storage")}) {
        QStringList cut;
        {
            DialogDriver driver([&](TFNote &d) {
                // A label cuts its text when the text's width in the label's font exceeds the
                // space inside its margins. Each such label is collected by name.
                for (const QLabel *l : {d.JobDate, d.JobNumber, d.JobOptr, d.JobCustomer})
                    if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
                        cut << l->objectName() + QStringLiteral(": ") + l->text();
                d.reject();
            });
            AddJobNote(1003, customer, QString());
        }
        // Comparing the joined list with an empty string makes a failure print which labels were
        // cut, and for which customer.
        EXPECT_EQ(cut.join(QStringLiteral("; ")).toStdString(), "") << customer.toStdString();
    }
}

TEST_F(NoteDialog, CodeIsTheChosenEntrysOrTheTypedText)
{
    struct Case {
        const char *name;
        Drive chooseCode;
        const char *expected;
    };
    // A code comes from an entry when the text equals that entry exactly, letter case included;
    // otherwise it is the first ten characters of the text. So "tg - tailgate required" gives "tg
    // - tailg", while the same words in the entry's own case give TG.
    const Case cases[] = {
        {"nothing changed: the default", [](TFNote &) {}, "GEN"},
        {"entry picked from the list", [](TFNote &d) { PickEntry(d, QStringLiteral("FRAG - Fragile")); }, "FRAG"},
        {"entry text typed exactly", [](TFNote &d) { ReplaceCode(d, QStringLiteral("TG - Tailgate required")); },
         "TG"},
        {"entry text in other letter case", [](TFNote &d) { ReplaceCode(d, QStringLiteral("tg - tailgate required")); },
         "tg - tailg"},
        {"code not in the list, 14 characters", [](TFNote &d) { ReplaceCode(d, QStringLiteral("OVERSIZELOADAB")); },
         "OVERSIZELO"},
        {"picked, then edited", [](TFNote &d) {
             PickEntry(d, QStringLiteral("DG - Dangerous goods"));
             // End drops any selection and puts the cursor last, so the "!" is added to the
             // entry's text. The text then matches no entry, and its first ten characters, "DG -
             // Dange", become the code.
             QTest::keyClick(d.Code->lineEdit(), Qt::Key_End);
             Type(d.Code->lineEdit(), QStringLiteral("!"));
         },
         "DG - Dange"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TNote> note;
        {
            DialogDriver driver([&](TFNote &d) {
                c.chooseCode(d);
                // A blank note would end as a cancel and return no note, so each case needs some
                // text.
                Type(d.Note, QStringLiteral("Handle with care"));
                Ok(d);
            });
            note = AddJobNote(1003, QString(), QString());
        }
        ASSERT_TRUE(note);
        EXPECT_EQ(note->code.str(), c.expected);
        EXPECT_EQ(note->note, "Handle with care");
    }
}

TEST_F(NoteDialog, BlankTextEndsAsCancelAndChangesNothing)
{
    for (const QString &text : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t ")}) {
        SCOPED_TRACE(text.toStdString());
        {
            std::unique_ptr<TNote> note;
            DialogDriver driver([&](TFNote &d) {
                // For the empty case the note box is left untouched, as if the user had pressed Ok
                // at once.
                if (!text.isEmpty())
                    d.Note->setPlainText(text);
                Ok(d);
            });
            note = AddJobNote(1003, QString(), QString());
            EXPECT_FALSE(note);
        }
        auto existing = ExistingNote();
        // Starts as true, so the false expected below has to come from the call.
        bool ok = true;
        {
            DialogDriver driver([&](TFNote &d) {
                EXPECT_EQ(d.Code->currentText(), "ATL");
                EXPECT_EQ(d.Note->toPlainText(), "Leave at the back door");
                // The code is changed as well, to show that a blank text holds back the whole edit
                // and not just the text.
                PickEntry(d, QStringLiteral("CALL - Call before delivery"));
                ReplaceNote(d, QString());
                d.Note->insertPlainText(text);   // as pasted: blanks, tabs and line breaks
                Ok(d);
            });
            ok = ShowNoteDialog(1003, *existing, QString(), QString());
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(existing->code.str(), "ATL");
        EXPECT_EQ(existing->note, "Leave at the back door");
    }
}

TEST_F(NoteDialog, CancelEscapeOrEnterOnCancelLeaveTheNote)
{
    struct Case {
        const char *name;
        Drive close;
    };
    // Four ways out that must all act as a cancel. Each runs after both the code and the text have
    // been changed.
    const Case cases[] = {
        {"Cancel clicked", [](TFNote &d) { Cancel(d); }},
        {"Escape in the note text", [](TFNote &d) { QTest::keyClick(d.Note, Qt::Key_Escape); }},
        {"Escape in the code box", [](TFNote &d) {
             d.Code->setFocus();
             QTest::keyClick(Focused(), Qt::Key_Escape);
         }},
        {"Enter on the focused Cancel button", [](TFNote &d) {
             // With the focus on Cancel, Enter must press that button and not the default Ok.
             d.Button2->setFocus(Qt::TabFocusReason);
             QTest::keyClick(d.Button2, Qt::Key_Return);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto existing = ExistingNote();
        bool ok = true;
        {
            DialogDriver driver([&](TFNote &d) {
                ReplaceCode(d, QStringLiteral("NEWCODE"));
                ReplaceNote(d, QStringLiteral("Something else"));
                c.close(d);
            });
            // Edits the caller's note directly and reports by its result whether it did. After a
            // cancel the code, text and operator must be as before.
            ok = ShowNoteDialog(1003, *existing, QStringLiteral("Harbour Freight"), QString());
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(existing->code.str(), "ATL");
        EXPECT_EQ(existing->note, "Leave at the back door");
        EXPECT_EQ(existing->optr.str(), "kim");
    }
    // A new note cancelled is none.
    DialogDriver driver([](TFNote &d) {
        Type(d.Note, QStringLiteral("Not wanted"));
        Cancel(d);
    });
    // The null pointer is how AddJobNote says that no note was made.
    EXPECT_FALSE(AddJobNote(1003, QString(), QString()));
}

TEST_F(NoteDialog, ShowNoteDialogEditsTheNoteInPlace)
{
    auto existing = ExistingNote();
    bool ok = false;
    {
        DialogDriver driver([](TFNote &d) {
            EXPECT_EQ(d.Label5->text(), "Change Note");
            // The date comes from the note's own creation time and not from today.
            EXPECT_EQ(d.JobDate->text(), "4/03/2026");
            EXPECT_EQ(d.JobNumber->text(), "2044");
            EXPECT_EQ(d.JobOptr->text(), "kim");
            EXPECT_EQ(d.JobCustomer->text(), "Acme");
            PickEntry(d, QStringLiteral("CALL - Call before delivery"));
            // Ctrl+End moves to the end of the whole text, so the added words follow it wherever
            // the cursor stood at first.
            QTest::keyClick(d.Note, Qt::Key_End, Qt::ControlModifier);
            Type(d.Note, QStringLiteral(", ring first"));
            Ok(d);
        });
        ok = ShowNoteDialog(2044, *existing, QStringLiteral("Acme"), QStringLiteral("Change Note"));
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(existing->code.str(), "CALL");
    EXPECT_EQ(existing->note, "Leave at the back door, ring first");
    // The operator stays kim although maria is logged in, and the creation time stays too: an edit
    // changes the code and the text.
    EXPECT_EQ(existing->optr.str(), "kim");
    EXPECT_NEAR(existing->created, EncodeDate(2026, 3, 4) + EncodeTime(9, 15), 1e-9);
}

TEST_F(NoteDialog, HeadingIsTheCallersWhenGiven)
{
    // An empty heading falls back to the standard one for a job note.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Reason to Override"), QStringLiteral("Reason to Override")},
        {QString(), QStringLiteral("Add Job Note")},
    };
    for (const auto &[heading, shown] : cases) {
        SCOPED_TRACE(heading.toStdString());
        QString seen;
        DialogDriver driver([&](TFNote &d) {
            seen = d.Label5->text();
            Cancel(d);
        });
        // The drive cancels, so no note comes back; the heading it saw is compared afterwards.
        EXPECT_FALSE(AddJobNote(1003, QString(), heading));
        EXPECT_EQ(seen, shown);
    }
}

TEST_F(NoteDialog, DriverNoteRelabelsTheDialog)
{
    std::unique_ptr<TNote> note;
    {
        DialogDriver driver([](TFNote &d) {
            // The fields for the job's date and number hold the driver's code and name here, and
            // the customer line is blank.
            EXPECT_EQ(d.Label5->text(), "Add Driver Note");
            EXPECT_EQ(d.Label6->text(), "Driver :");
            EXPECT_EQ(d.JobDate->text(), "17");
            EXPECT_EQ(d.Label7->text(), "Name :");
            EXPECT_EQ(d.JobNumber->text(), "Sam Okafor");
            EXPECT_EQ(d.Label8->text(), "Operator :");
            EXPECT_EQ(d.JobOptr->text(), "maria");
            EXPECT_TRUE(d.Label1->text().isEmpty());
            EXPECT_TRUE(d.JobCustomer->text().isEmpty());
            EXPECT_EQ(d.Code->count(), 5);
            EXPECT_EQ(d.Code->currentText(), "GEN");
            Type(d.Note, QStringLiteral("Van due for service"));
            Ok(d);
        });
        // The first argument is the text shown in the dialog; the last is the number stored in the
        // note's driver field.
        note = AddDriverNote(QStringLiteral("17"), QStringLiteral("Sam Okafor"), 17);
    }
    ASSERT_TRUE(note);
    EXPECT_EQ(note->driver, 17);
    EXPECT_EQ(note->code.str(), "GEN");
    EXPECT_EQ(note->optr.str(), "maria");
    EXPECT_EQ(note->note, "Van due for service");

    DialogDriver driver([](TFNote &d) {
        Type(d.Note, QStringLiteral("Not wanted"));
        QTest::keyClick(d.Note, Qt::Key_Escape);
    });
    EXPECT_FALSE(AddDriverNote(QStringLiteral("17"), QStringLiteral("Sam Okafor"), 17));
}

TEST_F(NoteDialog, EnterMovesTheFocusOnAndPressesAFocusedButton)
{
    std::unique_ptr<TNote> note;
    {
        DialogDriver driver([](TFNote &d) {
            // A failed ASSERT_ returns from the lambda, which avoids sending keys to a null or
            // wrong widget.
            ASSERT_EQ(Focused(), d.Code);
            QTest::keyClick(Focused(), Qt::Key_Return);
            EXPECT_EQ(Focused(), d.Note);
            Type(Focused(), QStringLiteral("first"));
            // Plain Enter in the note moves on to Ok and adds no line break, as the unchanged text
            // below shows.
            QTest::keyClick(Focused(), Qt::Key_Return);
            EXPECT_EQ(Focused(), d.Button1);
            EXPECT_EQ(d.Note->toPlainText(), "first");
            // Reaching Ok is not pressing it; the dialog closes with the further Enter at the end.
            EXPECT_TRUE(d.isVisible());
            // keypad Enter does the same in the note text
            d.Note->setFocus();
            QTest::keyClick(Focused(), Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(Focused(), d.Button1);
            // An editable combo box by default adds its text to the list on Enter. GEN is not in
            // the list, so it would have become a sixth entry.
            EXPECT_EQ(d.Code->count(), 5);   // nothing typed was added to the list
            QTest::keyClick(Focused(), Qt::Key_Return);
        });
        note = AddJobNote(1003, QString(), QString());
    }
    ASSERT_TRUE(note);
    EXPECT_EQ(note->note, "first");
    EXPECT_EQ(note->code.str(), "GEN");
}

TEST_F(NoteDialog, CtrlEnterPutsALineFeedIntoTheText)
{
    std::unique_ptr<TNote> note;
    {
        DialogDriver driver([](TFNote &d) {
            d.Note->setFocus();
            Type(d.Note, QStringLiteral("Gate code 1234"));
            // The one key here that breaks a line: plain Enter would have moved the focus to Ok.
            QTest::keyClick(d.Note, Qt::Key_Return, Qt::ControlModifier);
            Type(d.Note, QStringLiteral("Dock 3"));
            EXPECT_EQ(Focused(), d.Note);
            // Ctrl+Enter in the code box neither moves on nor changes the code
            d.Code->setFocus();
            QTest::keyClick(Focused(), Qt::Key_Return, Qt::ControlModifier);
            EXPECT_EQ(Focused(), d.Code);
            EXPECT_EQ(d.Code->currentText(), "GEN");
            Ok(d);
        });
        note = AddJobNote(1003, QString(), QString());
    }
    ASSERT_TRUE(note);
    // The break is stored as a single line feed, with no carriage return.
    EXPECT_EQ(note->note, "Gate code 1234\nDock 3");
    EXPECT_EQ(note->note.count(QLatin1Char('\n')), 1);
}

TEST_F(NoteDialog, NoteTextTakesAtMost250Characters)
{
    QString typed;
    // Repeating a to z makes the text's order visible, so lost or shifted characters show up in
    // the comparisons.
    for (int i = 0; i < 300; ++i)
        typed += QChar('a' + i % 26);
    std::unique_ptr<TNote> note;
    {
        DialogDriver driver([&](TFNote &d) {
            Type(d.Note, typed);
            EXPECT_EQ(d.Note->toPlainText().length(), 250);
            // a paste into the middle keeps only what fits, and nothing after it moves
            d.Note->selectAll();
            QTest::keyClick(d.Note, Qt::Key_Delete);
            Type(d.Note, typed.left(240));
            QTest::keyClick(d.Note, Qt::Key_Home, Qt::ControlModifier);
            // 240 characters are there already, so ten of these sixteen fit: 0 to 9 go in at the
            // front and A to F are dropped.
            d.Note->insertPlainText(QStringLiteral("0123456789ABCDEF"));
            Ok(d);
        });
        note = AddJobNote(1003, QString(), QString());
    }
    ASSERT_TRUE(note);
    EXPECT_EQ(note->note.length(), 250);
    EXPECT_EQ(note->note, QStringLiteral("0123456789") + typed.left(240));

    // A longer note from elsewhere is shown and kept whole; it can be cut but
    // takes no more characters while it is over the limit.
    auto existing = ExistingNote();
    existing->note = typed.left(270);
    bool ok = false;
    {
        DialogDriver driver([&](TFNote &d) {
            EXPECT_EQ(d.Note->toPlainText(), typed.left(270));
            QTest::keyClick(d.Note, Qt::Key_End, Qt::ControlModifier);
            Type(d.Note, QStringLiteral("xyz"));
            EXPECT_EQ(d.Note->toPlainText().length(), 270);
            // One character less leaves 269, still above 250, so the "!" typed next is refused and
            // the first 269 characters are what is saved.
            QTest::keyClick(d.Note, Qt::Key_Backspace);
            Type(d.Note, QStringLiteral("!"));
            Ok(d);
        });
        ok = ShowNoteDialog(1003, *existing, QString(), QString());
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(existing->note, typed.left(269));
}

TEST_F(NoteDialog, ThemeColoursAndGrabs)
{
    struct Case {
        int theme;
        bool driverNote;
        const char *file;
    };
    // Both dialogs in both themes, each saved as two pictures: the dialog alone and the dialog
    // with its list open.
    const Case cases[] = {
        {1, false, "note-job-classic"},
        {0, true, "note-driver-dark"},
        {0, false, "note-job-dark"},
        {1, true, "note-driver-classic"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Set before the dialog is opened, as the checks compare its palette with this theme's
        // colours.
        CurrentTheme = c.theme;
        DialogDriver driver([&](TFNote &d) {
            for (QLabel *l : {d.Label5, d.Label6, d.JobDate, d.Label3, d.Label9, d.Label2})
                EXPECT_EQ(l->palette().color(QPalette::WindowText), ThemeColour(14)) << l->objectName().toStdString();
            for (QFrame *f : {d.Shape1, d.Shape2}) {
                EXPECT_EQ(TagOf(f), 48);
                EXPECT_EQ(f->palette().color(QPalette::Window), ThemeColour(48));
                // A child widget does not paint its window colour unless this is set, so a right
                // palette alone would not show.
                EXPECT_TRUE(f->autoFillBackground());
            }
            EXPECT_EQ(d.palette().color(QPalette::Window), ThemeColour(0));
            Type(d.Note, QStringLiteral("Fragile glass panels, two people to unload"));
            PickEntry(d, QStringLiteral("FRAG - Fragile"));
            const QString file = QString::fromLatin1(c.file);
            EXPECT_TRUE(d.grab().save(GrabPath(file + QStringLiteral(".png"))));
            ExpectReadable(&d, QStringLiteral("note_") + file);
            EXPECT_TRUE(GrabWithList(d).save(GrabPath(file + QStringLiteral("-list.png"))));
            Cancel(d);
        });
        if (c.driverNote)
            AddDriverNote(QStringLiteral("17"), QStringLiteral("Sam Okafor"), 17);
        else
            AddJobNote(1003, QStringLiteral("Harbour Freight"), QString());
    }
    // Puts back the fixture's usual theme, since the global outlives this test.
    CurrentTheme = 1;
}

TEST_F(NoteDialog, NotesMadeInTheDialogReachTheServer)
{
    const double today = ServerToday();
    // A lambda called on the spot: the driver lives just for this one dialog and is checked before
    // the note is used.
    auto jobNote = [&] {
        DialogDriver driver([](TFNote &d) {
            PickEntry(d, QStringLiteral("CALL - Call before delivery"));
            Type(d.Note, QStringLiteral("Ring 10 minutes out"));
            QTest::keyClick(d.Note, Qt::Key_Return, Qt::ControlModifier);
            d.Note->insertPlainText(QStringLiteral("Side gate \u00E9"));   // one byte in Windows-1252
            Ok(d);
        });
        return AddJobNote(1003, QStringLiteral("Harbour Freight"), QString());
    }();
    ASSERT_TRUE(jobNote);
    ASSERT_TRUE(FQivP->AddQivPNote(1003, DayNumber(today), jobNote.get()));

    auto driverNote = [&] {
        DialogDriver driver([](TFNote &d) {
            Type(d.Note, QStringLiteral("Licence sighted"));
            Ok(d);
        });
        return AddDriverNote(QStringLiteral("17"), QStringLiteral("Sam Okafor"), 17);
    }();
    ASSERT_TRUE(driverNote);
    // A driver note belongs to no job, so the job number and the day are zero; the driver's number
    // comes from the note itself.
    ASSERT_TRUE(FQivP->AddQivPNote(0, 0, driverNote.get()));

    const auto rows = server->query(QStringLiteral("SELECT book, optr, code, driver, note, time FROM notes ORDER BY id"));
    ASSERT_EQ(rows.size(), 2);
    // The first five columns are compared exactly. The time, in the sixth, depends on the clock
    // and just has to be filled in.
    EXPECT_EQ(rows[0].mid(0, 5),
              (QStringList{"1003", "maria", "CALL", "0", QStringLiteral("Ring 10 minutes out\nSide gate \u00E9")}));
    EXPECT_FALSE(rows[0][5].isEmpty());
    EXPECT_EQ(rows[1].mid(0, 5), (QStringList{"0", "maria", "GEN", "17", "Licence sighted"}));
    const auto sent = server->requests(QStringLiteral("notes"));
    ASSERT_EQ(sent.size(), 2);
    // The two kinds of note go out under different commands, in the order in which they were
    // added.
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("command=\"add\""))) << sent[0].text.toStdString();
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("command=\"adddrivernote\""))) << sent[1].text.toStdString();
}
