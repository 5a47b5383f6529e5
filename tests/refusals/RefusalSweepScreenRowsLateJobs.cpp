// The refusal sweep's rows of the late jobs window: the four buttons of a
// late pick-up and of a late drop, refused and (for the pick-up) with no
// reply. A program of its own, run beside the others.
#include "RefusalSweep.h"

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace screen_rows_late_jobs {

std::vector<SweepRow> LateJobsRows()
{
    std::vector<SweepRow> all;
    // ---- Late jobs: the four buttons of a late pick-up ----

    struct LateButton { const char *name, *dropName, *button, *element; };
    for (const TLateList list : {LatePickupList, LateDeliveryList})
    for (const Fail fail : {Fail::Refuse, Fail::Silent})
    for (const LateButton &b : {LateButton{"Late pick-up Customer Contacted", "Late drop Customer Contacted", "CustomerBtn", "setmask"},
                                LateButton{"Late pick-up Driver Contacted", "Late drop Driver Contacted", "DriverBtn", "setmask"},
                                LateButton{"Late pick-up Job Actioned", "Late drop Job Actioned", "ActionBtn", "setmask"},
                                LateButton{"Late pick-up Delay Job", "Late drop Delay Job", "DelayBtn", "delayjob"}}) {
        const QString button = QLatin1String(b.button);
        if (list == LateDeliveryList && fail == Fail::Silent)
            continue;
        all.push_back({list == LatePickupList ? b.name : b.dropName, "latejobs", fail == Fail::Refuse ? b.element : "", "", fail,
                       [button, list](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                           ScreenServices.onGetJobDelay = [](int, int, TQivJob *, int &minutes, QString &reason) {
                               minutes = 15;
                               reason = QStringLiteral("Traffic");
                               return true;
                           };
                           int book = 0;
                           TFLateJobs *w = t.OpenLateJobs(&book, list);
                           t.lateBook = book;
                           t.lateFlags = t.LateFlags(book);
                           if (!w || book == 0)
                               return;
                           // A mark the job already has is cleared instead.
                           static const QHash<QString, QChar> letters = {{QStringLiteral("CustomerBtn"), u'c'},
                                                                        {QStringLiteral("DriverBtn"), u'd'},
                                                                        {QStringLiteral("ActionBtn"), u'a'}};
                           if (letters.contains(button) && t.lateFlags.contains(letters.value(button))) {
                               t.armed.replace(QStringLiteral("\"setmask\""), QStringLiteral("\"clearmask\""));
                               t.sentMark = QStringLiteral("<clearmask");
                           }
                           t.Arm();
                           QTest::mouseClick(w->ActionButton(list, button), Qt::LeftButton);
                           done(w);
                       },
                       fail == Fail::Refuse ? QString() : QStringLiteral("Failed to send request to Qiv"), true,
                       [](RefusalSweep &t, QWidget *) {
                           // Nothing changed on the server, so the row's flags stay.
                           EXPECT_EQ(t.LateFlags(t.lateBook), t.lateFlags);
                           EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book = %1 AND code = 'DA'")
                                                .arg(t.lateBook)),
                                     QStringLiteral("0"));
                       }});
    }
    return all;
}

REFUSAL_SWEEP_ROWS(LateJobsRows)
} // namespace screen_rows_late_jobs
} // namespace

