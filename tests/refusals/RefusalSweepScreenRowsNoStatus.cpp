// The refusal sweep's form "done, without STATUS": the server carries the
// request out and answers without STATUS, as a server does whose request
// reads none. A request whose contract reads no STATUS (the late jobs marks
// and delays, the job-modify save, the vehicle registration, the quick
// split, the permanents, the project's draw-down, the dangerous goods
// lines) is taken as done: nothing is said but what the action says when it
// succeeds, and the window and lists show what the server now holds. One that reads the STATUS (the advanced split's answer) is refused,
// said with the reason, and the window shows what the server holds. A
// program of its own, run beside the others.
#include "RefusalSweep.h"

#include "frames/allocated/TFrameAllocated.h"
#include "reports/Reports.h"
#include "screens/projects/TFProjectInfo2.h"

#include <algorithm>

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace screen_rows_no_status {

const QString kGenerated = QStringLiteral("Permenants have been generated and will be appearing\rin despatch shortely.");

// A late pick-up's button pressed: a mark or the delay.
void LateButton(RefusalSweep &t, const QString &button, const Done &done)
{
    t.PressLateButton(button, 25, QStringLiteral("Held at the dock"), done);
}

std::vector<SweepRow> NoStatusRows()
{
    std::vector<SweepRow> rows;

    rows.push_back({"Late pick-up Customer Contacted", "latejobs", "", "", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                        LateButton(t, QStringLiteral("CustomerBtn"), done);
                    },
                    QString(), false,
                    [](RefusalSweep &t, QWidget *) {
                        // The mark changed on the server, and the list follows.
                        EXPECT_TRUE(WaitFor([&] { return t.LateFlags(t.lateBook).contains(u'c') != t.lateFlags.contains(u'c'); }))
                            << t.LateFlags(t.lateBook).toStdString();
                        t.ExpectRowsAsHeld();
                    }});

    rows.push_back({"Late pick-up Delay Job", "latejobs", "delayjob", "", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                        LateButton(t, QStringLiteral("DelayBtn"), done);
                    },
                    QString(), false,
                    [](RefusalSweep &t, QWidget *) {
                        // The delay went on to its note.
                        EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book = %1 AND code = 'DA'")
                                             .arg(t.lateBook)),
                                  QStringLiteral("1"));
                        t.ExpectRowsAsHeld();
                    }});

    rows.push_back({"Job modify OK", "despatch", "job", "replace", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SaveJobMod(done); },
                    QString(), false,
                    [](RefusalSweep &t, QWidget *w) {
                        EXPECT_FALSE(w && w->isVisible()) << "the saved job's dialog stayed open";
                        t.ExpectRowsAsHeld();
                    }});

    rows.push_back({"Vehicle registration OK", "despatch", "setvehicle", "setvehicle", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                        t.ChangeVehicle(&TFVehicleInfo::TRego, QStringLiteral("NST123"), done);
                    },
                    QString(), false,
                    [](RefusalSweep &t, QWidget *) {
                        // The server holds the registrations sent.
                        const QString record = t.Held(QStringLiteral("SELECT record FROM drivers WHERE number = 2"));
                        QString sent;
                        for (const auto &l : t.server->requests(QStringLiteral("despatch")))
                            if (l.text.contains(QLatin1String("<setvehicle")))
                                sent = l.text;
                        static const QRegularExpression trego(QStringLiteral("trego=\"([^\"]*)\""));
                        const QString typed = trego.match(sent).captured(1);
                        EXPECT_EQ(typed, QStringLiteral("NST123"));
                        EXPECT_TRUE(record.contains(QStringLiteral("dr_trego=\"%1\"").arg(typed))) << record.toStdString();
                    }});

    rows.push_back({"Quick split Save", "despatch", "quicksplit", "savequicksplit", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SaveQuickSplit(done); },
                    QString(), false,
                    [](RefusalSweep &t, QWidget *) {
                        // Driver 7's share is on the server.
                        EXPECT_TRUE(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1018"))
                                        .contains(QStringLiteral("driver=\"7\" seq=\"3\" fixed0=\"12.34\"")));
                    }});

    rows.push_back({"Generate a Permanent", "despatch", "genpermanent", "", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
                        t.GeneratePermanent(a, [](TFGeneratePermanent &) {});
                        done(nullptr);
                    },
                    kGenerated, false,
                    [](RefusalSweep &t, QWidget *) {
                        EXPECT_NE(t.Held(QStringLiteral("SELECT COUNT(*) FROM bookings")), t.heldBefore);
                    }});

    // "Add New Job" of the demo project (primary job 1464): the job booked is
    // a copy of its job 1466 under a number of its own, outside the project.
    // The primary job's replacement answered without STATUS lowered its
    // pallets: nothing is said, and the server holds the draw-down.
    rows.push_back({"Project Info Add New Job", "despatch", "job", "replace", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                        const int day = DayNumber(ServerToday());
                        t.server->query(QStringLiteral("DELETE FROM bookings WHERE book = 1799"));
                        t.server->query(QStringLiteral("INSERT INTO bookings(book, bday, xml) SELECT 1799, bday, "
                                                       "replace(xml, 'book=\"1466\"', 'book=\"1799\"') FROM bookings "
                                                       "WHERE book = 1466 AND bday = %1")
                                            .arg(day));
                        t.heldBefore = t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = 1464 AND bday = %1").arg(day));
                        const auto booking = ScreenServices.onBookProjectJob;
                        ScreenServices.onBookProjectJob = [](int &book, int &) {
                            book = 1799;
                            return true;
                        };
                        DialogRun<TFProjectInfo2> run([&](TFProjectInfo2 &d) {
                            t.Arm();
                            QTest::mouseClick(d.Button1, Qt::LeftButton);
                            done(&d);
                            d.accept();
                        });
                        ScreenServices.ShowProjectInfo2(1464, ServerToday());
                        ScreenServices.onBookProjectJob = booking;
                    },
                    QString(), false,
                    [](RefusalSweep &t, QWidget *w) {
                        const QString held = t.Held(
                            QStringLiteral("SELECT xml FROM bookings WHERE book = 1464 AND bday = %1").arg(DayNumber(ServerToday())));
                        EXPECT_NE(held, t.heldBefore) << "the primary job was not replaced";
                        EXPECT_TRUE(held.contains(QStringLiteral("|newProjectJob:|1799|"))) << held.toStdString();
                        // The overview shows the project as the server holds it.
                        const auto *d = static_cast<TFProjectInfo2 *>(w);
                        ASSERT_TRUE(d);
                        EXPECT_TRUE(std::any_of(d->jobs.begin(), d->jobs.end(), [](const TRef &r) { return r.book == 1799; }));
                    }});

    // The allocated list's "DG Manifest" for a driver with dangerous goods:
    // the lines answered without STATUS are read and printed, unsaid.
    rows.push_back({"Allocated DG Manifest", "despatch", "dg", "list", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                        auto *f = t.Frame<TFrameAllocated>();
                        if (!f)
                            return;
                        // The allocated list's own tests' size: narrower, its
                        // heading cuts a long driver line.
                        t.Main()->resize(1500, 900);
                        MyChannels.fill(true);
                        int driver = 0;
                        for (const auto &r : JobListHandler->_activeJobList)
                            if (!r->dgclass.trimmed().isEmpty() && r->drno > 0 && r->time_a > 0 && r->time_c == 0) {
                                driver = r->drno;
                                break;
                            }
                        if (driver == 0)
                            return;
                        t.Main()->SelectDriver(driver);
                        QCoreApplication::processEvents();
                        const QString pdf = t.dir.filePath(QStringLiteral("sweep-dg.pdf"));
                        QFile::remove(pdf);
                        SetReportPdfTarget(pdf);
                        t.Arm();
                        QTest::mouseClick(f->btnDGManifest, Qt::LeftButton);
                        SetReportPdfTarget(QString());
                        t.heldBefore = QFile::exists(pdf) ? QStringLiteral("printed") : QStringLiteral("not printed");
                        done(f);
                    },
                    QString(), false,
                    [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.heldBefore, QStringLiteral("printed")); }});

    // Reads the STATUS of an answer it finds: refused, said, and the
    // dialog stays open while the server holds the split it recorded.
    rows.push_back({"Advanced split Ok", "despatch", "advancedsplit", "advancedsplit", Fail::NoStatus,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.OkAdvancedSplit(done); },
                    QStringLiteral("Failed to record the split"), true,
                    [](RefusalSweep &t, QWidget *) {
                        EXPECT_FALSE(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1030")).isEmpty());
                    },
                    "", QStringLiteral("the server's reply to \"advancedsplit\" gave no status")});
    return rows;
}

REFUSAL_SWEEP_ROWS(NoStatusRows)
} // namespace screen_rows_no_status
} // namespace

