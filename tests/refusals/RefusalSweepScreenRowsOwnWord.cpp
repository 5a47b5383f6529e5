// The refusal sweep's form "refused beside the request's own success word":
// a request whose answer says done in a word of its own ("ok" of a note,
// "SUCCESS" in the lower-case status of a keyed record, "BOOKED" of a new
// booking) is refused all the same when a STATUS of another word stands
// beside that word. Each is said with the server's reason, the window stays
// as it was, and the server holds nothing of it. The server's own STATUS
// "SUCCESS" beside a booking's "BOOKED" is no refusal: the job is booked,
// once. A program of its own, run beside the others.
#include "RefusalSweep.h"

#include "core/KeyedFile.h"
#include "screens/geofences/TFGeofence.h"
#include "screens/geofences/TFgeocodeAddLocation.h"

#include <QTableWidget>

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace screen_rows_own_word {

// Beside the module's own word: STATUS "FAILED" with the sweep's reason.
const char *const kBesideOk = "form=\"ownword\" word=\"ok\" status=\"FAILED\"";
const char *const kBesideSuccess = "form=\"ownword\" word=\"SUCCESS\" status=\"FAILED\"";
const char *const kBesideBooked = "form=\"ownword\" word=\"BOOKED\" status=\"FAILED\"";

QString GeofenceNames()
{
    QStringList out;
    TKeyedFile f(QStringLiteral("geofence"));
    for (bool more = f.First(100); more && !f.Eof(); more = f.next(100))
        if (const TDDField *name = f.FieldByName(QStringLiteral("g_name")))
            out << name->asString();
    return out.join(QLatin1Char('|'));
}

std::vector<SweepRow> OwnWordRows()
{
    std::vector<SweepRow> rows;

    // The despatcher check list's Confirm: the job is checked off, its note
    // is refused beside "ok" and said so.
    rows.push_back({"Check list Confirm, its note", "notes", "notes", "add", Fail::Refuse,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ConfirmFirstCheck(done); },
                    QStringLiteral("was checked off but its note was not added."), true,
                    [](RefusalSweep &t, QWidget *) {
                        EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book = %1 AND note LIKE "
                                                        "'%checked job off despatcher check list%'")
                                             .arg(t.checkBook)),
                                  QStringLiteral("0"));
                    },
                    kBesideOk, kReason});

    // The geofence set-up's Add: the new record's write refused beside its
    // "SUCCESS"; no fence is added, in the window or the file.
    rows.push_back({"Geofence Add", "qivpisam", "kp7", "write", Fail::Refuse,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                        t.heldBefore = GeofenceNames();
                        TFGeofence w;
                        w.FormShow(false);
                        w.Timer1->stop();
                        w.show();
                        if (!QTest::qWaitForWindowExposed(&w))
                            return;
                        t.listedBefore = int(w.geo.size());
                        DialogRun<TFgeocodeAddLocation> run([&](TFgeocodeAddLocation &d) {
                            QTest::keyClicks(d.Edit1, QStringLiteral("SWEEP"));
                            QTest::keyClick(d.Edit1, Qt::Key_Return);
                            QTest::keyClicks(d.Edit2, QStringLiteral("Sweep gate"));
                            t.Arm();
                            QTest::mouseClick(d.OKButton, Qt::LeftButton);
                        });
                        QTest::mouseClick(w.btnAdd, Qt::LeftButton);
                        EXPECT_EQ(int(w.geo.size()), t.listedBefore) << "the window lists a fence not written";
                        EXPECT_EQ(w.fences->rowCount(), t.listedBefore);
                        done(nullptr);
                        w.close();
                    },
                    QStringLiteral("Failed to add location: "), false,
                    [](RefusalSweep &t, QWidget *) { EXPECT_EQ(GeofenceNames(), t.heldBefore); },
                    kBesideSuccess, kReason});

    // A completed job copied into a new booking, "Book Job" pressed: the
    // booking refused beside "BOOKED" is no booking; the dialog stays open
    // with what was typed.
    rows.push_back({"Book Job", "booking", "booking", "ADD", Fail::Refuse,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.BookJobCopy(done); },
                    QStringLiteral("Failed to book job.\r"), true,
                    [](RefusalSweep &t, QWidget *w) {
                        EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM bookings")), t.heldBefore);
                        EXPECT_EQ(static_cast<TFJobMod *>(w)->REF1->currentText(), QStringLiteral("PO-SWEEP"));
                    },
                    kBesideBooked, kReason});

    // The same booking taken by the server, which says its own STATUS
    // "SUCCESS" beside the booking's "BOOKED": booked, said with its number,
    // the dialog closed; the server holds the one new job.
    rows.push_back({"Book Job answered BOOKED beside SUCCESS", "booking", "booking", "ADD", Fail::Done,
                    [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.BookJobCopy(done); },
                    QStringLiteral("Job Booked Job number "), false,
                    [](RefusalSweep &t, QWidget *w) {
                        const pugi::xml_node answer = FQivP->xml.document_element().child("booking");
                        EXPECT_STREQ(answer.attribute("status").value(), "BOOKED");
                        EXPECT_STREQ(answer.attribute("STATUS").value(), "SUCCESS") << "the answer had both";
                        EXPECT_FALSE(w && w->isVisible()) << "the booked dialog stayed open";
                        EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM bookings")).toInt(),
                                  t.heldBefore.toInt() + 1);
                        EXPECT_EQ(CountRequestsHolding(*t.server, QStringLiteral("booking"), QStringLiteral("command=\"ADD\"")), 1)
                            << "booked once";
                    },
                    "name=\"STATUS\" value=\"SUCCESS\" word=\"BOOKED\""});
    return rows;
}

REFUSAL_SWEEP_ROWS(OwnWordRows)
} // namespace screen_rows_own_word
} // namespace

