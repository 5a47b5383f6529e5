// The refusal sweep's rows for the job-modify, vehicle, driver-record,
// quick-split and late-jobs windows, each refused in a form the window once
// took for a success: a status word other than "SUCCESS" ("LOCKED"); the
// job-modify's save also with a reply too large for any real answer. (Their
// answers without STATUS are done: RefusalSweepScreenRowsNoStatus.cpp.) Each row starts its action as a despatcher
// does; the message must name what was not done with the server's reason,
// the editing window stays open, and what the window shows is what the
// server holds.
#include "RefusalSweep.h"

namespace {

// A row's control: a whole control when its `refusal` is one (it begins
// with "<"), else the refusal of its element with kReason.
QString ScreenRowControl(const SweepRow &r)
{
    const QString extra = QLatin1String(r.refusal);
    if (extra.startsWith(QLatin1Char('<')))
        return extra;
    return QStringLiteral("<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\" %5/>")
        .arg(QLatin1String(r.module), QLatin1String(r.element), QLatin1String(r.command), kReason, extra);
}

void CheckJobModKept(RefusalSweep &t, QWidget *)
{
    EXPECT_EQ(t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = 1015 AND bday = %1")
                         .arg(DayNumber(ServerToday()))),
              t.heldBefore);
}

void CheckRegoKept(RefusalSweep &t, QWidget *)
{
    const TdriverDetails *driver = DriverListHandler->GetDriverDetails(2);
    ASSERT_TRUE(driver);
    EXPECT_EQ(QString(driver->drrego), t.heldBefore) << "the driver list keeps the registration it had";
    EXPECT_FALSE(t.Held(QStringLiteral("SELECT record FROM drivers WHERE number = 2")).contains(QStringLiteral("SWP123")));
}

// Driver 1's rostered start time typed and left.
void SetRostered(RefusalSweep &t, const Done &done)
{
    TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgHours);
    if (!w)
        return;
    const TdriverDetails *d = DriverListHandler->GetDriverDetails(1);
    t.heldBefore = QString::number(d ? d->drRosteredStartTime : -1, 'f', 6);
    w->hoursPage->Edit3->setFocus();
    w->hoursPage->Edit3->clear();
    QTest::keyClicks(w->hoursPage->Edit3, QStringLiteral("06:45"));
    t.Arm();
    QTest::keyClick(w->hoursPage->Edit3, Qt::Key_Tab);
    QCoreApplication::processEvents();
    done(w);
}

void CheckRosteredKept(RefusalSweep &t, QWidget *)
{
    const TdriverDetails *d = DriverListHandler->GetDriverDetails(1);
    ASSERT_TRUE(d);
    EXPECT_EQ(QString::number(d->drRosteredStartTime, 'f', 6), t.heldBefore);
}

// A late pick-up's button: a mark or the delay.
void LateButton(RefusalSweep &t, const QString &button, const Done &done)
{
    t.PressLateButton(button, 15, QStringLiteral("Traffic"), done);
}

void CheckLateKept(RefusalSweep &t, QWidget *)
{
    EXPECT_EQ(t.LateFlags(t.lateBook), t.lateFlags);
    EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book = %1 AND code = 'DA'").arg(t.lateBook)),
              QStringLiteral("0"));
}

std::vector<SweepRow> ScreenRows()
{
    const auto jobMod = [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SaveJobMod(done); };
    const auto rego = [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
        // Driver 2's vehicle registration changed in its dialog, OK pressed.
        t.ChangeVehicle(&TFVehicleInfo::Rego, QStringLiteral("SWP123"), done);
    };
    const auto rostered = [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { SetRostered(t, done); };
    const auto split = [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SaveQuickSplit(done); };
    const auto lateMark = [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
        LateButton(t, QStringLiteral("CustomerBtn"), done);
    };
    const auto lateDelay = [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
        LateButton(t, QStringLiteral("DelayBtn"), done);
    };
    const auto splitKept = [](RefusalSweep &t, QWidget *) {
        EXPECT_FALSE(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1018")).contains(QStringLiteral("drno=\"7\"")));
    };
    return {
        {"Job modify OK (LOCKED)", "despatch", "job", "replace", Fail::Refuse, jobMod,
         QStringLiteral("Failed to modify job.\r") + kReason, true, CheckJobModKept, "status=\"LOCKED\""},
        // Its reply announcing a body larger than any real answer: refused
        // unread, and said so.
        {"Job modify OK (too large)", "despatch", "job", "replace", Fail::Refuse, jobMod,
         QStringLiteral("Failed to modify job.\rthe reply is too large"), true, CheckJobModKept,
         "<raw module=\"despatch\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>"},
        {"Vehicle registration OK (LOCKED)", "despatch", "setvehicle", "setvehicle", Fail::Refuse, rego, {}, true,
         CheckRegoKept, "status=\"LOCKED\""},
        {"Quick split Save (LOCKED)", "despatch", "quicksplit", "savequicksplit", Fail::Refuse, split, {}, true,
         splitKept, "status=\"LOCKED\""},
        {"Late pick-up Customer Contacted (LOCKED)", "latejobs", "", "", Fail::Refuse, lateMark, {}, true,
         CheckLateKept, "status=\"LOCKED\""},
        {"Late pick-up Delay Job (LOCKED)", "latejobs", "delayjob", "", Fail::Refuse, lateDelay, {}, true,
         CheckLateKept, "status=\"LOCKED\""},
        {"Rostered start time (LOCKED)", "despatch", "setrosteredtime", "setrostered", Fail::Refuse, rostered, {}, true,
         CheckRosteredKept, "status=\"LOCKED\""},
    };
}

} // namespace

TEST_F(RefusalSweep, ScreenActionsSayEveryRefusalWithTheServersReason)
{
    std::vector<SweepRow> rows = ScreenRows();
    for (const SweepRow &r : rows) {
        SCOPED_TRACE(r.action);
        server->clearRequests();
        armed = ScreenRowControl(r);
        wasArmed = false;
        sentMark.clear();
        QPointer<QWidget> window;
        bool ended = false;
        {
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            r.start(*this, answers, [&](QWidget *w) {
                ended = true;
                window = w;
                const QString shown = answers.texts().join(QLatin1Char('|'));
                const QString want = r.message.isEmpty() ? kReason : r.message;
                EXPECT_TRUE(shown.contains(want)) << "wanted \"" << want.toStdString() << "\", shown: " << shown.toStdString();
                if (r.staysOpen) {
                    EXPECT_TRUE(w && w->isVisible()) << "the window closed";
                }
                r.check(*this, w);
                if (w && w->isVisible()) {
                    QString name = QStringLiteral("sweep-screen-") + QString::fromLatin1(r.action).toLower();
                    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
                    ExpectReadable(w, name);
                }
            });
        }
        EXPECT_TRUE(ended) << "the window did not open or the action did not end";
        EXPECT_TRUE(wasArmed) << "the failure was never scripted";
        bool sent = false;
        for (const auto &l : server->requests(QLatin1String(r.module)))
            sent = sent || l.text.contains(QLatin1Char('<') + QLatin1String(r.element))
                   || (QLatin1String(r.element) == QLatin1String("setmask") && l.text.contains(QLatin1String("<clearmask")));
        EXPECT_TRUE(sent) << "the request was not sent";
        ScreenServices.onGetJobDelay = nullptr;
        quickSplit.reset();
        CloseWindow(window);
        server->control(QStringLiteral("<reset/>"));
    }
}
