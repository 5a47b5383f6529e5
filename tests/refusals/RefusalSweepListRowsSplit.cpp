// The refusal sweep's rows of the allocated list's split, move, proof of
// delivery and futile mark (the steps the job lists share), and of the driver
// message list's clearing: a message row deleted, and a driver's messages
// cleared in one request whose second section is refused. Each names what
// was not done with the reason; the lists show what the server holds.
#include "RefusalSweep.h"

#include "frames/allocated/TFrameAllocated.h"
#include "frames/messages/TFrameMessageList.h"

#include <set>

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace list_rows_split {

int g_book = 0, g_bday = 0, g_other = 0;
QString g_held;

QString Booking(RefusalSweep &t)
{
    return t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = %1 AND bday = %2").arg(g_book).arg(g_bday));
}

// Puts a value back when the row ends.
template <class T>
class TKeep
{
public:
    explicit TKeep(T &value)
        : m_value(value), m_saved(value)
    {
    }
    ~TKeep() { m_value = m_saved; }

private:
    T &m_value;
    T m_saved;
};

// The allocated frame with a driver's job of today chosen: allocated, not
// completed, one drop, no second driver; the job's key kept, and a second
// driver to split or move it to.
TFrameAllocated *ChooseAllocated(RefusalSweep &t)
{
    auto *f = t.Frame<TFrameAllocated>();
    if (!f)
        return nullptr;
    t.Main()->resize(1500, 900);
    MyChannels.fill(true);
    const TListJob *pick = nullptr;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->drno < 20 && r->time_a > 0 && r->time_c == 0 && r->drno2 == 0 && r->stops.size() <= 2
            && r->bday == DayNumber(ServerToday()) && r->boxstat.str().trimmed().isEmpty()) {
            pick = r.get();
            break;
        }
    if (!pick)
        return nullptr;
    g_book = pick->book;
    g_bday = pick->bday;
    g_other = pick->drno == 3 ? 5 : 3;
    t.Main()->SelectDriver(pick->drno);
    QCoreApplication::processEvents();
    for (int r = 1; r <= int(f->ShownRows().size()); ++r) {
        const SJob *s = f->RowAt(r);
        if (s && !s->group && s->book == g_book && s->bday == g_bday) {
            f->SetCurrentGridRow(r);
            f->SetButtons(s->JobOf());
            break;
        }
    }
    g_held = Booking(t);
    return f->lastBook == g_book ? f : nullptr;
}

void CheckKept(RefusalSweep &t)
{
    EXPECT_EQ(Booking(t), g_held) << "the server changed the job";
    t.ExpectRowsAsHeld();
}

// The split dialog answers the second driver, as a split (50%) or a move.
void SplitOrMove(RefusalSweep &t, bool move, bool advanced, const Done &done)
{
    TFrameAllocated *f = ChooseAllocated(t);
    if (!f)
        return;
    TKeep keepSplit(ScreenServices.onSplitJobDialog);
    TKeep keepAdvanced(ScreenServices.onAdvancedSplitDialog);
    TKeep keepMode(AdvancedSplit);
    AdvancedSplit = advanced;
    ScreenServices.onSplitJobDialog = [move, advanced](QPoint, TListJob *, int &percent, bool &m, const QString &, int) {
        percent = 50;
        m = move && !advanced;
        return g_other;
    };
    ScreenServices.onAdvancedSplitDialog = [move](QPoint, TListJob *, int &percent, bool &m, const QString &, int) {
        percent = 40;
        m = move;
        return g_other;
    };
    t.heldBefore = t.Prices(g_book);
    t.Arm();
    f->SplitClick();
    done(f);
}

void CheckSplitKept(RefusalSweep &t)
{
    EXPECT_EQ(t.Prices(g_book), t.heldBefore) << "no split line";
    CheckKept(t);
}

int MessagesOf(TFrameMessageList *f, int drno)
{
    int n = 0;
    for (const auto &m : f->myDriverMessages)
        n += m->drno == drno;
    return n;
}

// The driver message list of the main window with managed messages (the
// server clears a row, and the list drops it when the server pushes that),
// holding two reports of driver 1 or more: the despatcher works every
// channel, and the reports come from driver 1's device.
TFrameMessageList *MessageList(RefusalSweep &t)
{
    MyChannels.fill(true);
    auto *f = t.Main()->findChild<TFrameMessageList *>();
    if (!f)
        return nullptr;
    for (int i = MessagesOf(f, 1); i < 2; ++i)
        t.server->request(QStringLiteral("testcontrol"),
                          QStringLiteral("<qiv><drmsgadd driver=\"1\" mtype=\"MESSAGE: sweep %1\" data=\"\"/></qiv>").arg(i));
    if (!WaitFor([f] { return MessagesOf(f, 1) >= 2; }))
        return nullptr;
    return f;
}
std::set<int> Shown(TFrameMessageList *f)
{
    std::set<int> out;
    for (const auto &m : f->myDriverMessages)
        out.insert(m->id);
    return out;
}
std::set<int> HeldMessages(RefusalSweep &t)
{
    std::set<int> out;
    for (const QStringList &r : t.server->query(QStringLiteral("SELECT id FROM drmsg")))
        out.insert(r.value(0).toInt());
    return out;
}
// Every shown message is one the server holds, and every one the server has
// not cleared of those shown before the action is still shown.
std::set<int> g_shownBefore;
void CheckMessagesAsHeld(RefusalSweep &t, TFrameMessageList *f)
{
    std::set<int> expected;
    WaitFor([&] {
        const std::set<int> held = HeldMessages(t);
        expected.clear();
        for (int id : g_shownBefore)
            if (held.count(id))
                expected.insert(id);
        std::set<int> shown = Shown(f);
        for (int id : shown)
            if (!g_shownBefore.count(id))
                expected.insert(id);   // pushed meanwhile
        return shown == expected;
    });
    EXPECT_EQ(Shown(f), expected) << "the message list shows what the server holds";
}

std::vector<SweepRow> SplitRows()
{
    std::vector<SweepRow> rows;
    const auto splitKept = [](RefusalSweep &t, QWidget *) { CheckSplitKept(t); };
    rows.push_back({"Allocated Split", "despatch", "job", "split", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { SplitOrMove(t, false, false, done); },
        QStringLiteral("was not split."), true, splitKept, "status=\"FAILED\"", kReason});
    rows.push_back({"Allocated Split, advanced", "despatch", "job", "split", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { SplitOrMove(t, false, true, done); },
        QStringLiteral("was not split."), true, splitKept, "form=\"commanderror\"", kReason});
    rows.push_back({"Allocated Split as a move", "despatch", "job", "move", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { SplitOrMove(t, true, false, done); },
        QStringLiteral("was not moved."), true, splitKept, "form=\"nostatus\"", kReason});
    rows.push_back(NoReply(SweepRow{"Allocated Split as a move, advanced", "despatch", "job", "move", Fail::Refuse,
                               [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                                   SplitOrMove(t, true, true, done);
                               },
                               {}, true, splitKept},
                           QStringLiteral("was not moved.")));
    rows.back().reason = QStringLiteral("no reply from the server");

    rows.push_back({"Allocated POD", "despatch", "job", "pod", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameAllocated *f = ChooseAllocated(t);
            if (!f)
                return;
            TKeep keepDetails(ScreenServices.onGetPodDetails);
            TKeep keepReference(ScreenServices.onGetPodReference);
            TKeep keepQuery(PrefAutoQueryOnPOD);
            PrefAutoQueryOnPOD = false;
            ScreenServices.onGetPodDetails = [](TListJob *, int, TDateTime &time, QString &name) {
                time = ServerNow();
                name = QStringLiteral("Sweep Signer");
                return true;
            };
            ScreenServices.onGetPodReference = ScreenServices.onGetPodDetails;
            t.Arm();
            f->PODClick();
            done(f);
        },
        QStringLiteral("was not given its proof of delivery."), true, [](RefusalSweep &t, QWidget *) { CheckKept(t); },
        "status=\"LOCKED\"", kReason});

    rows.push_back({"Allocated Futile", "despatch", "job", "futile", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameAllocated *f = ChooseAllocated(t);
            if (!f)
                return;
            TKeep keepReason(ScreenServices.onGetFutileReason);
            TKeep keepFutile(PrefEnableFutile);
            PrefEnableFutile = true;
            ScreenServices.onGetFutileReason = [](int, int, TListJob *, int &futile, QString &reason) {
                futile = 1;
                reason = QStringLiteral("Closed on arrival");
                return true;
            };
            t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book = %1").arg(g_book));
            t.Arm();
            f->FutileClick();
            done(f);
        },
        QStringLiteral("was not marked futile."), true,
        [](RefusalSweep &t, QWidget *) {
            EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book = %1").arg(g_book)), t.heldBefore)
                << "no futile note without the mark";
            CheckKept(t);
        },
        "form=\"nosection\"", QStringLiteral("the server's reply has no \"job\" section")});

    // The message list: the Delete key on a row.
    rows.push_back({"Driver messages Delete", "despatch", "drmsg", "", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TKeep keepManaged(PrefManagedDriverMessages);
            TKeep keepClear(PrefDontClearMessages);
            PrefManagedDriverMessages = true;
            PrefDontClearMessages = false;
            TFrameMessageList *f = MessageList(t);
            if (!f)
                return;
            g_shownBefore = Shown(f);
            f->MsgList->setFocus();
            for (int r = 1; r <= int(f->myDriverMessages.size()); ++r)
                if (f->MessageAt(r)->drno == 1) {
                    f->SetCurrentRow(r);
                    break;
                }
            t.Arm();
            QTest::keyClick(f->MsgList, Qt::Key_Delete);
            done(f);
        },
        QStringLiteral("The driver's messages were not cleared."), true,
        [](RefusalSweep &t, QWidget *w) {
            auto *f = static_cast<TFrameMessageList *>(w);
            EXPECT_EQ(Shown(f), g_shownBefore) << "nothing cleared";
            CheckMessagesAsHeld(t, f);
        },
        "status=\"FAILED\"", kReason});

    // A driver's messages cleared in one request, a section each; the second
    // refused. The first is cleared on the server and leaves the list.
    rows.push_back({"Driver messages cleared, the second refused", "despatch", "drmsg", "", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TKeep keepManaged(PrefManagedDriverMessages);
            TKeep keepClear(PrefDontClearMessages);
            PrefManagedDriverMessages = true;
            PrefDontClearMessages = false;
            TFrameMessageList *f = MessageList(t);
            if (!f)
                return;
            const int drno = 1;
            g_shownBefore = Shown(f);
            t.Arm();
            TFrameMessageList::ClearDriverMessages(f, drno, 0);
            done(f);
        },
        QStringLiteral("The driver's messages were not cleared."), true,
        [](RefusalSweep &t, QWidget *w) { CheckMessagesAsHeld(t, static_cast<TFrameMessageList *>(w)); },
        "nth=\"2\"", kReason});
    return rows;
}

REFUSAL_SWEEP_ROWS(SplitRows)
} // namespace list_rows_split
} // namespace

