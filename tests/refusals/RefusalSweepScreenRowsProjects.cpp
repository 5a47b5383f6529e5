// The refusal sweep's rows of the project windows: the invoice description
// saved, a job booked into the project, a job made a project, and the new
// project dialog's creation and its information note. A program of its own,
// run beside the others.
#include "RefusalSweep.h"

#include "screens/projects/TFProjectInfo.h"

#include <QTableWidget>

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace screen_rows_projects {

// The confirmation a job outside any project brings up. The make-a-project row compares it whole
// with the first question asked, so the carriage return counts too.
const QString kJobNotMade = QStringLiteral("This job is not currently a project\rAre you sure you want to make it a project job?");

// Read once before the press and again in the check. Comparing the two readings shows an unwanted
// write without fixing the note's wording here.
QString HeldNote(RefusalSweep &t)
{
    return t.Held(QStringLiteral("SELECT note FROM projects WHERE projectid = 13800"));
}

// The count comes back as text, so callers compare it with "0" (in no project) or "1" (in exactly
// one).
QString HeldProjectJobs(RefusalSweep &t, int book)
{
    return t.Held(QStringLiteral("SELECT COUNT(*) FROM projectjobs WHERE book = %1").arg(book));
}

// The demo project (job 1464) in the project window; `act` presses a button
// once the failure is armed.
void OnDemoProject(RefusalSweep &t, const Done &done, const std::function<void(TFProjectInfo &)> &act)
{
    // The run is set up before the window opens, because its steps act on the dialog that
    // ShowProjectInfo brings up. `done` is called before the reject, so it gets the dialog in the
    // state the press left it in.
    DialogRun<TFProjectInfo> run([&](TFProjectInfo &d) {
        act(d);
        done(&d);
        // A press that already closed the dialog leaves nothing to reject.
        if (d.isVisible())
            d.reject();
    });
    (void)t;
    ScreenServices.ShowProjectInfo(1464, ServerToday());
}

// The booking of a new project job, answered with job 1463 of today.
class BookedAs1463
{
public:
    // The handler in place is copied before the body overwrites it, so the destructor has the
    // earlier one to put back.
    BookedAs1463() : m_saved(ScreenServices.onBookProjectJob)
    {
        ScreenServices.onBookProjectJob = [](int &book, int &bday) {
            book = 1463;
            // The day goes out with the number, and it is the same day the project window is
            // opened for.
            bday = DayNumber(ServerToday());
            return true;
        };
    }
    // Runs however the action ends. Without it, later rows that book a project job would still be
    // answered with 1463.
    ~BookedAs1463() { ScreenServices.onBookProjectJob = m_saved; }

private:
    std::function<bool(int &, int &)> m_saved;
};

// Each refusal row is built first and its other forms are derived from it, so the action and the
// check are written once.
std::vector<SweepRow> ProjectRows()
{
    std::vector<SweepRow> all;

    const SweepRow apply{"Project Info Apply", "despatch", "project", "savenote", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            t.heldBefore = HeldNote(t);
            OnDemoProject(t, done, [&t](TFProjectInfo &d) {
                // The typed text must land after the existing note, since the check looks for "
                // sweep" at the very end.
                d.InvoiceDescription->moveCursor(QTextCursor::End);
                QTest::keyClicks(d.InvoiceDescription, QStringLiteral(" sweep"));
                // Armed only after the window has loaded and the text is typed, so the failure is
                // meant for what the press sends.
                t.Arm();
                QTest::mouseClick(d.btnApply, Qt::LeftButton);
            });
        },
        QStringLiteral("Problems updating the invoice details for this project"), true,
        [](RefusalSweep &t, QWidget *w) {
            EXPECT_EQ(HeldNote(t), t.heldBefore);
            auto *d = static_cast<TFProjectInfo *>(w);
            // After a failed save the typed text is still there and Apply can be pressed again.
            EXPECT_TRUE(d->btnApply->isEnabled());
            EXPECT_TRUE(d->InvoiceDescription->toPlainText().endsWith(QStringLiteral(" sweep")));
        }};
    for (const SweepRow &r : EveryForm(apply))
        all.push_back(r);

    const SweepRow addNew{"Project Info Add New Job", "despatch", "project", "addjob", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            t.heldBefore = t.Held(QStringLiteral("SELECT book FROM projectjobs WHERE projectid = 13800 ORDER BY seq"));
            // Named so that it lives until the dialog has closed. An unnamed temporary would put
            // the old handler back before the button is pressed.
            const BookedAs1463 booked;
            OnDemoProject(t, done, [&t](TFProjectInfo &d) {
                d.joblist->selectRow(0);
                t.Arm();
                QTest::mouseClick(d.Button1, Qt::LeftButton);
            });
        },
        QStringLiteral("Problems adding job 1463 to this project"), true,
        [](RefusalSweep &t, QWidget *w) {
            const QString held = t.Held(QStringLiteral("SELECT book FROM projectjobs WHERE projectid = 13800 ORDER BY seq"));
            EXPECT_EQ(held, t.heldBefore);
            // The held books come one to a line, so "1464" and "1466" on two lines split into 2
            // and the window must list 2 jobs. An empty text would still split into one part, so
            // this relies on the project holding at least one job.
            EXPECT_EQ(qsizetype(static_cast<TFProjectInfo *>(w)->jobs.size()), held.split(QLatin1Char('\n')).size());
        }};
    all.push_back(addNew);
    all.push_back(NoReply(addNew, QStringLiteral("Problems adding job 1463 to this project")));

    const SweepRow makeProject{"Project Info make a project", "despatch", "project", "createproject", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
            // Queued before the window opens, because the question comes up during the click.
            a.push(MsgResult::Yes);
            DialogRun<TFProjectInfo> run([&](TFProjectInfo &d) {
                t.Arm();
                QTest::mouseClick(d.Button1, Qt::LeftButton);
                // If nothing was asked, value(0) gives an empty text and the comparison fails
                // instead of reading past the end.
                EXPECT_EQ(a.texts().value(0), kJobNotMade);
                done(&d);
                if (d.isVisible())
                    d.reject();
            });
            ScreenServices.ShowProjectInfo(1462, ServerToday());
        },
        QStringLiteral("Problems adding job 1462 to this project"), true,
        [](RefusalSweep &t, QWidget *w) {
            EXPECT_EQ(HeldProjectJobs(t, 1462), QStringLiteral("0"));
            EXPECT_TRUE(static_cast<TFProjectInfo *>(w)->jobs.empty());
        }};
    all.push_back(makeProject);
    all.push_back(NoReply(makeProject, QStringLiteral("Problems adding job 1462 to this project")));

    // The new project dialog for job 1461, its name typed and Create pressed.
    const auto create = [](RefusalSweep &t, const Done &done) {
        // The information note row leaves job 1461 in a project, and its no-reply form starts from
        // the same job. Clearing the link first lets each row begin with the job in none, and
        // keeps the counts of "0" and "1" exact.
        t.server->query(QStringLiteral("DELETE FROM projectjobs WHERE book = 1461"));
        DialogRun<TFCreateNewProject> run([&](TFCreateNewProject &d) {
            // Whatever name the dialog opens with is replaced, not added to, since the check
            // compares the whole field.
            d.ProjectName->selectAll();
            QTest::keyClicks(d.ProjectName, QStringLiteral("Sweep racking"));
            t.Arm();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            done(&d);
            // The information note rows expect the dialog to have closed by itself at this point.
            if (d.isVisible())
                d.reject();
        });
        ShowCreateNewProject(1461, ServerToday());
    };
    // `create` is captured by value because the rows outlive this function; a reference to the
    // local would dangle.
    const SweepRow newProject{"New Project Create", "despatch", "project", "createproject", Fail::Refuse,
        [create](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { create(t, done); },
        QStringLiteral("Problems creating project, could not add job 1461 to new project"), true,
        [](RefusalSweep &t, QWidget *w) {
            EXPECT_EQ(HeldProjectJobs(t, 1461), QStringLiteral("0"));
            auto *d = static_cast<TFCreateNewProject *>(w);
            EXPECT_TRUE(d->Button1->isEnabled());
            EXPECT_EQ(d->ProjectName->text(), QStringLiteral("Sweep racking"));
        }};
    all.push_back(newProject);
    all.push_back(NoReply(newProject, QStringLiteral("Problems creating project, could not add job 1461 to new project")));

    // The project is made; its information note refused: said, and the
    // dialog closes on the project made.
    const SweepRow projectNote{"New Project information note", "notes", "notes", "add", Fail::Refuse,
        [create](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { create(t, done); },
        QStringLiteral("Failed to save project information"), false,
        [](RefusalSweep &t, QWidget *w) {
            // A null window counts as closed.
            EXPECT_FALSE(w && w->isVisible());
            // The half-done outcome: the job's project link is held, while the note carrying the
            // typed name is not.
            EXPECT_EQ(HeldProjectJobs(t, 1461), QStringLiteral("1"));
            EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book = 1461 AND note LIKE '%Sweep racking%'")),
                      QStringLiteral("0"));
        }};
    all.push_back(projectNote);
    SweepRow noteLost = NoReply(projectNote, QStringLiteral("Failed to save project information"));
    // Set on the derived row alone; projectNote, already in the list, keeps its own reason.
    noteLost.reason = QStringLiteral("no reply from the server");
    all.push_back(noteLost);
    return all;
}

REFUSAL_SWEEP_ROWS(ProjectRows)
} // namespace screen_rows_projects
} // namespace

