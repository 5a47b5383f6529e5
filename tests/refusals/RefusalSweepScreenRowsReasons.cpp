// The refusal sweep's rows where a reason was once lost or misread: the note
// senders of the job details, driver details, pricing summary and set time
// windows say the server's reason (or "no reply") after "Failed to create
// note", and a new booking answered with any word but "BOOKED", or with a
// refusing copy of its section, is no booking. A program of its own, run
// beside the others.
#include "RefusalSweep.h"

#include "screens/jobdetails/TFJobDetails.h"
#include "screens/notes/TFNote.h"

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace screen_rows_reasons {

const QString kNote = QStringLiteral("Sweep note");
const QString kNoReply = QStringLiteral("no reply from the server");

// The note dialog the sender opens: the note typed, the failure armed, Ok.
void TypeNoteAndOk(RefusalSweep &t, TFNote &d)
{
    QTest::keyClicks(d.Note, kNote);
    t.Arm();
    QTest::mouseClick(d.Button1, Qt::LeftButton);
}

void CheckNoNoteHeld(RefusalSweep &t, QWidget *)
{
    EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE note = '%1'").arg(kNote)), QStringLiteral("0"));
}

// A note sender refused with the sweep's reason, and its no-reply twin.
void AddNoteRows(std::vector<SweepRow> &rows, const char *action, const char *command,
                 std::function<void(RefusalSweep &, ScriptedMessageAnswerer &, const Done &)> start)
{
    const QString said = QStringLiteral("Failed to create note");
    SweepRow refused{action, "notes", "notes", command, Fail::Refuse, std::move(start), said, false, CheckNoNoteHeld,
                     "", kReason};
    SweepRow silent = NoReply(refused, said);
    silent.reason = kNoReply;
    rows.push_back(refused);
    rows.push_back(silent);
}

void CheckNotBooked(RefusalSweep &t, QWidget *w)
{
    EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM bookings")), t.heldBefore);
    EXPECT_EQ(static_cast<TFJobMod *>(w)->REF1->currentText(), QStringLiteral("PO-SWEEP"));
}

std::vector<SweepRow> ReasonRows()
{
    std::vector<SweepRow> rows;

    // The older job details window showing job 1015, its "+" pressed.
    AddNoteRows(rows, "Job details Add Note", "add", [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
        ShowOldJobDetails();
        TFJobDetails *w = OldJobDetailsWindow();
        if (!w)
            return;
        w->ShowJob(1015, DayNumber(ServerToday()), nullptr, true);
        if (!QTest::qWaitForWindowExposed(w) || w->lastJobno != 1015)
            return;
        {
            DialogRun<TFNote> run([&](TFNote &d) { TypeNoteAndOk(t, d); });
            QTest::mouseClick(w->LMDSpeedButton3, Qt::LeftButton);
        }
        done(w);
    });

    // Driver details: a completed job's Add Note.
    AddNoteRows(rows, "Driver details Add Note", "add", [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
        TFDriverDetails *w = t.OpenCompleted();
        if (!w)
            return;
        {
            DialogRun<TFNote> run([&](TFNote &d) { TypeNoteAndOk(t, d); });
            QTest::mouseClick(w->btnAddNote, Qt::LeftButton);
        }
        done(w);
    });

    // Driver details: the driver's own note, on a site that keeps them.
    AddNoteRows(rows, "Driver details Driver Note", "adddrivernote",
                [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                    const bool kept = PrefDriverNotes;
                    PrefDriverNotes = true;
                    TFDriverDetails *w = t.OpenDriver(2);
                    PrefDriverNotes = kept;
                    if (!w || !w->btnAddDriverNote->isVisible())
                        return;
                    {
                        DialogRun<TFNote> run([&](TFNote &d) { TypeNoteAndOk(t, d); });
                        QTest::mouseClick(w->btnAddDriverNote, Qt::LeftButton);
                    }
                    done(w);
                });

    // The pricing summary's first row opened, its Add Note pressed.
    AddNoteRows(rows, "Pricing summary Add Note", "add", [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
        TFPricingSummaryPardo2 *w = RefusalSweep::PricingFirstRowOpened();
        if (!w)
            return;
        {
            DialogRun<TFNote> run([&](TFNote &d) { TypeNoteAndOk(t, d); });
            QTest::mouseClick(w->notesBtn, Qt::LeftButton);
        }
        done(w);
    });

    // Set time of job 1018 opened over the main window, its Add Note
    // pressed.
    AddNoteRows(rows, "Set time Add Note", "add", [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
        TListJob *row = JobListHandler->GetJob(1018, DayNumber(ServerToday()));
        if (!row)
            return;
        // The window opens over the one in front, as from the job list;
        // an earlier row's window may still be active.
        t.Main()->activateWindow();
        if (!QTest::qWaitForWindowActive(t.Main()))
            return;
        DialogRun<TFSetTime> run([&](TFSetTime &d) {
            EXPECT_TRUE(d.addNoteButton()->isVisible());
            {
                DialogRun<TFNote> note([&](TFNote &n) { TypeNoteAndOk(t, n); });
                QTest::mouseClick(d.addNoteButton(), Qt::LeftButton);
            }
            done(&d);
            QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
        });
        TDateTime from = 0, to = 0;
        ShowSetTime(row, from, to, true);
    });

    // A new booking answered "SUCCESS", not its own "BOOKED": no job number
    // came, no booking is taken; the dialog stays open with what was typed.
    rows.push_back({"Book Job answered SUCCESS", "booking", "booking", "ADD", Fail::Refuse,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.BookJobCopy(done); },
                    QStringLiteral("Failed to book job.\r"), true, CheckNotBooked, "status=\"SUCCESS\"", kReason});
    // A new booking answered "BOOKED", then refused by a further copy of its
    // section: the refusal wins.
    rows.push_back({"Book Job refused by a second copy", "booking", "booking", "ADD", Fail::Refuse,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.BookJobCopy(done); },
                    QStringLiteral("Failed to book job.\r"), true, CheckNotBooked,
                    "form=\"secondcopy\" word=\"BOOKED\" status=\"REFUSED\"", kReason});
    return rows;
}

REFUSAL_SWEEP_ROWS(ReasonRows)
} // namespace screen_rows_reasons
} // namespace

