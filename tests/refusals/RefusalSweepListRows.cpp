// The refusal sweep's rows of the job lists: the allocated and unallocated
// work frames of the main window. Every action reaches the one judgement
// through its despatch command and says the refusal once, naming the job;
// the pick-up is tried in every form, the other actions in one form each,
// and a de-allocation that carries two sections has its second refused.
// After each, the row shows what the server holds.
#include "RefusalSweep.h"

#include "frames/allocated/TFrameAllocated.h"
#include "frames/unallocated/TFrameUnallocated.h"

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace list_rows {

// The job the row works on, by its key (rows are never kept across a request).
int g_book = 0, g_bday = 0;
QString g_held;   // the booking as the server held it before the action

QString Booking(RefusalSweep &t, int book, int bday)
{
    return t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = %1 AND bday = %2").arg(book).arg(bday));
}

// The value of one attribute of the stored booking's root ("" when absent).
QString BookingAttr(RefusalSweep &t, const char *name)
{
    pugi::xml_document doc;
    const QByteArray text = Booking(t, g_book, g_bday).toUtf8();
    if (!doc.load_buffer(text.constData(), size_t(text.size())))
        return QString();
    return QString::fromUtf8(doc.document_element().attribute(name).value());
}

const TListJob *Row() { return JobListHandler->GetJob(g_book, g_bday); }

// The allocated frame with the driver of an allocated, not picked-up job of
// today selected and that job's row chosen; the job's key kept.
TFrameAllocated *ChooseAllocated(RefusalSweep &t, bool pickedUp = false)
{
    auto *f = t.Frame<TFrameAllocated>();
    if (!f)
        return nullptr;
    // The allocated list's own tests' size: at 1400 pixels its heading cuts
    // a long driver line (a finding of the readability check).
    t.Main()->resize(1500, 900);
    MyChannels.fill(true);
    const TListJob *pick = nullptr;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->time_a > 0 && (r->time_p > 0) == pickedUp && r->time_c == 0 && r->drno < 20
            && r->bday == DayNumber(ServerToday()) && r->boxstat.str() != QLatin1String("B")) {
            pick = r.get();
            break;
        }
    if (!pick)
        return nullptr;
    g_book = pick->book;
    g_bday = pick->bday;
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
    t.Main()->currentJob = nullptr;
    g_held = Booking(t, g_book, g_bday);
    return f->lastBook == g_book ? f : nullptr;
}

// The unallocated frame with a job of today chosen: pre-allocated to a
// driver when `preallocated`, else without one.
TFrameUnallocated *ChooseUnallocated(RefusalSweep &t, bool preallocated)
{
    auto *f = t.Frame<TFrameUnallocated>();
    if (!f)
        return nullptr;
    // The workstation works every channel; the list is built again for it.
    for (auto &c : MyChannelServAreas)
        for (bool &b : c)
            b = true;
    TFrameUnallocated::UnallocatedRefresh(f);
    int preDriver = 0;
    g_book = 0;
    // A job the frame lists, without a driver.
    QCoreApplication::processEvents();
    const TJobRows &shown = f->unallocatedList.Rows();
    for (size_t i = 0; i < shown.size() && g_book == 0; ++i) {
        const SJob &s = shown[i];
        const TListJob *j = s.group ? nullptr : s.JobOf();
        if (j && j->time_a == 0 && j->drno == 0) {
            g_book = j->book;
            g_bday = j->bday;
        }
    }
    if (g_book == 0) {
        ADD_FAILURE() << "no job without a driver among " << shown.size() << " unallocated rows";
        return nullptr;
    }
    if (preallocated) {
        // Pre-allocated first, as a despatcher does, to a driver no rule stops.
        preDriver = 4;
        ScriptedMessageAnswerer yes;
        yes.fallback = MsgResult::Yes;
        if (!DCPreallocate(preDriver, JobListHandler->GetJob(g_book, g_bday))
            || !WaitFor([] { return Row() && Row()->drno == 4; }))
            return nullptr;
    }
    const int index = f->unallocatedList.IndexOf(g_book, g_bday);
    if (index < 0)
        return nullptr;
    f->JobList->setFocus();
    f->SetSelectedRow(index + 1);
    f->JobListClick();
    QCoreApplication::processEvents();
    g_held = Booking(t, g_book, g_bday);
    return f->lastJob.book == g_book ? f : nullptr;
}

// Nothing changed: the server holds what it held, and the row shows it.
void CheckKept(RefusalSweep &t)
{
    EXPECT_EQ(Booking(t, g_book, g_bday), g_held) << "the server changed the job";
    const TListJob *row = Row();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->drno, BookingAttr(t, "allocatedTo").toInt());
    EXPECT_EQ(row->time_p > 0, !BookingAttr(t, "ptime").isEmpty());
    EXPECT_EQ(row->servarea, BookingAttr(t, "sa").toInt());
    t.ExpectRowsAsHeld();
}

QString EventCodes(RefusalSweep &t) { return t.Held(QStringLiteral("SELECT COUNT(*) FROM eventcodes")); }

// An unallocated job chosen and its quick event code set; the event codes
// the server held go to heldBefore.
void QuickEventCode(RefusalSweep &t, const Done &done)
{
    TFrameUnallocated *f = ChooseUnallocated(t, false);
    if (!f)
        return;
    t.heldBefore = EventCodes(t);
    t.Arm();
    f->quickeventCodeBtnClick();
    done(f);
}

std::vector<SweepRow> ListRows()
{
    const SweepRow pickup{"Allocated Pick up", "despatch", "job", "pickup", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameAllocated *f = ChooseAllocated(t);
            if (!f)
                return;
            t.Arm();
            f->PickupClick();
            done(f);
        },
        QStringLiteral("was not marked picked up."), true, [](RefusalSweep &t, QWidget *) { CheckKept(t); }};

    // The path of every list action (its command, the one judgement, the
    // one message) in every form.
    std::vector<SweepRow> rows = EveryForm(pickup);
    // Conflicting signals in the reply, and a stray earlier reply on the
    // link, on the same path.
    for (const SweepRow &r : ConflictingForms(pickup))
        rows.push_back(r);
    rows.push_back(StrayReplyForm(pickup));

    rows.push_back({"Allocated Un-pickup", "despatch", "job", "unpickup", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
            TFrameAllocated *f = ChooseAllocated(t, true);
            if (!f)
                return;
            a.push(MsgResult::Yes);
            t.Arm();
            f->PickupClick();
            done(f);
        },
        QStringLiteral("was not un-picked up."), true, [](RefusalSweep &t, QWidget *) { CheckKept(t); },
        "status=\"LOCKED\""});

    rows.push_back({"Allocated De-allocate", "despatch", "job", "deallocate", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameAllocated *f = ChooseAllocated(t);
            if (!f)
                return;
            t.Arm();
            f->DeallocateClick();
            done(f);
        },
        QStringLiteral("was not de-allocated."), true, [](RefusalSweep &t, QWidget *) { CheckKept(t); },
        "status=\"FAILED\"", kReason});

    // Two sections: "deallocate" carried out, "preallocate" refused. The
    // failure is said, and the row follows the server (no longer allocated).
    rows.push_back({"Allocated De-allocate, the second section refused", "despatch", "job", "", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameAllocated *f = ChooseAllocated(t);
            if (!f)
                return;
            PrefLeaveDriverNumberOnDealloc = true;
            t.Arm();
            f->DeallocateClick();
            PrefLeaveDriverNumberOnDealloc = false;
            done(f);
        },
        QStringLiteral("was not de-allocated."), true,
        [](RefusalSweep &t, QWidget *) {
            EXPECT_EQ(BookingAttr(t, "allocatedTo").toInt(), 0) << "the first section is carried out";
            ASSERT_TRUE(WaitFor([] { return Row() && Row()->time_a == 0; }));
            EXPECT_EQ(Row()->drno, BookingAttr(t, "allocatedTo").toInt());
            t.ExpectRowsAsHeld();
        },
        "position=\"2\" form=\"nostatus\"", kReason});

    rows.push_back({"Unallocated De-allocate", "despatch", "job", "deallocate", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameUnallocated *f = ChooseUnallocated(t, true);
            if (!f)
                return;
            t.Arm();
            QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
            done(f);
        },
        QStringLiteral("was not de-allocated."), true, [](RefusalSweep &t, QWidget *) { CheckKept(t); },
        "form=\"nosection\"", QStringLiteral("the server's reply has no \"job\" section")});

    rows.push_back({"Unallocated service area move", "despatch", "job", "switcharea", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameUnallocated *f = ChooseUnallocated(t, false);
            if (!f)
                return;
            t.Arm();
            f->SwitchArea(Row() && Row()->servarea == 2 ? 1 : 2);
            done(f);
        },
        QStringLiteral("was not moved to the other service area."), true,
        [](RefusalSweep &t, QWidget *) { CheckKept(t); }, "form=\"commanderror\"", kReason});

    rows.push_back({"Unallocated quick event code", "despatch", "eventcode", "set", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { QuickEventCode(t, done); },
        QStringLiteral("The event code was not set on job"), true,
        [](RefusalSweep &t, QWidget *) {
            EXPECT_EQ(EventCodes(t), t.heldBefore);
        },
        "status=\"LOCKED\"", kReason});

    // Done, without STATUS: the quick event code reads none and is taken;
    // the pick-up reads "SUCCESS" and is refused while the server picked the
    // job up, and the row shows it picked up.
    rows.push_back({"Unallocated quick event code", "despatch", "eventcode", "set", Fail::NoStatus,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { QuickEventCode(t, done); },
        QString(), false,
        [](RefusalSweep &t, QWidget *) {
            EXPECT_NE(EventCodes(t), t.heldBefore);
        }});
    rows.push_back({"Allocated Pick up", "despatch", "job", "pickup", Fail::NoStatus,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameAllocated *f = ChooseAllocated(t);
            if (!f)
                return;
            t.Arm();
            f->PickupClick();
            done(f);
        },
        QStringLiteral("was not marked picked up."), true,
        [](RefusalSweep &t, QWidget *) {
            EXPECT_FALSE(BookingAttr(t, "ptime").isEmpty()) << "the server picked the job up";
            ASSERT_TRUE(WaitFor([] { return Row() && Row()->time_p > 0; }));
            t.ExpectRowsAsHeld();
        },
        "", QStringLiteral("the server's reply to \"job\" gave no status")});
    return rows;
}

REFUSAL_SWEEP_ROWS(ListRows)
} // namespace list_rows
} // namespace

