// The refusal sweep's rows of the all-allocated frame: its toolbar's pick-up
// and un-pickup, de-allocation, the check site's finishing and reopening of a
// job and clearing of a costed mark, and an asset dropped on a row. Each is
// refused in one form (the pick-up's path runs in every form in the allocated
// list's rows); the costed mark, a request of the frame's own, is refused in
// every form. After each, every list row shows what the server holds.
#include "RefusalSweep.h"

#include "frames/allallocated/TFrameAllAllocated.h"
#include "core/ReferenceLists.h"

#include <QDropEvent>

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace list_rows_all_allocated {

int g_book = 0, g_bday = 0;
QString g_held;

QString Booking(RefusalSweep &t)
{
    return t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = %1 AND bday = %2").arg(g_book).arg(g_bday));
}

// The frame in a window of its own beside the main window, on every channel,
// for one row: made, the row's action run, and destroyed again.
class TAllAllocatedWindow
{
public:
    explicit TAllAllocatedWindow(RefusalSweep &t)
        : savedChannels(MyChannels)
    {
        MyChannels.fill(true);
        host = std::make_unique<QWidget>();
        host->resize(1300, 520);
        made = TFrameAllAllocated::Make(host.get());
        frame = static_cast<TFrameAllAllocated *>(made.frame);
        frame->setObjectName(QStringLiteral("FrameAllAllocatedSweep"));
        frame->setGeometry(0, 0, host->width(), host->height());
        made.hooks.pCreate(t.Main(), made.hooks.obj);
        host->show();
        (void)QTest::qWaitForWindowExposed(host.get());
        QCoreApplication::processEvents();
    }
    ~TAllAllocatedWindow()
    {
        made.hooks.pDestroy(made.hooks.obj);
        host.reset();
        MyChannels = savedChannels;
    }
    // Chooses the first shown job `pick` takes, with the mouse; its key kept.
    template <class P>
    bool Choose(RefusalSweep &t, P pick)
    {
        for (int i = 0; i < frame->ShownCount(); ++i) {
            const SJob &s = frame->allocatedList[size_t(i)];
            const TListJob *j = s.group ? nullptr : s.JobOf();
            if (!j || !pick(*j))
                continue;
            g_book = j->book;
            g_bday = j->bday;
            frame->JobList->scrollTo(frame->model->index(i, 0));
            const QRect cell = frame->JobList->visualRect(frame->model->index(i, 1));
            QTest::mouseClick(frame->JobList->viewport(), Qt::LeftButton, {}, cell.center());
            QCoreApplication::processEvents();
            g_held = Booking(t);
            return frame->CurrentGridRow() == i + 1 && frame->ToolbarShown();
        }
        return false;
    }
    std::unique_ptr<QWidget> host;
    TFrameMade made;
    TFrameAllAllocated *frame = nullptr;
    decltype(MyChannels) savedChannels;
};

bool TwoStops(const TListJob &j) { return j.stops.size() <= 2 && j.time_c == 0; }

// One toolbar button on a job `pick` takes, with the check site's options.
template <class P>
void ToolbarAction(RefusalSweep &t, const Done &done, QToolButton *TFrameAllAllocated::*button, P pick,
                   bool doubleCheck = false, QToolButton *TFrameAllAllocated::*view = nullptr)
{
    PrefDoubleCheckJobs = doubleCheck;
    PrefSingleCheckJobs = false;
    {
        TAllAllocatedWindow w(t);
        if (view)
            QTest::mouseClick(w.frame->*view, Qt::LeftButton);
        if (w.Choose(t, pick)) {
            t.Arm();
            QTest::mouseClick(w.frame->*button, Qt::LeftButton);
            done(w.host.get());
        }
    }
    PrefDoubleCheckJobs = false;
}

void CheckKept(RefusalSweep &t)
{
    EXPECT_EQ(Booking(t), g_held) << "the server changed the job";
    t.ExpectRowsAsHeld();
}

std::vector<SweepRow> AllAllocatedRows()
{
    std::vector<SweepRow> rows;
    const auto kept = [](RefusalSweep &t, QWidget *) { CheckKept(t); };
    rows.push_back({"All allocated Pick up", "despatch", "job", "pickup", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            ToolbarAction(t, done, &TFrameAllAllocated::SpeedButton5,
                          [](const TListJob &j) { return TwoStops(j) && j.time_p == 0; });
        },
        QStringLiteral("was not marked picked up."), true, kept, "form=\"commanderror\"", kReason});
    rows.push_back({"All allocated Un-pickup", "despatch", "job", "unpickup", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
            a.push(MsgResult::Yes);
            ToolbarAction(t, done, &TFrameAllAllocated::SpeedButton5,
                          [](const TListJob &j) { return TwoStops(j) && j.time_p > 0; });
        },
        QStringLiteral("was not un-picked up."), true, kept, "form=\"nosection\"",
        QStringLiteral("the server's reply has no \"job\" section")});
    rows.push_back({"All allocated De-allocate", "despatch", "job", "deallocate", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            ToolbarAction(t, done, &TFrameAllAllocated::SpeedButton3, [](const TListJob &j) { return j.time_c == 0; });
        },
        QStringLiteral("was not de-allocated."), true, kept, "status=\"LOCKED\"", kReason});
    // Complete: no proof of delivery and no times asked for.
    rows.push_back({"All allocated Complete", "despatch", "job", "complete", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            const bool pod = PrefRequirePODOnAllJobs, dontAsk = PrefDontAskForPOD, times = PrefPromptTimeBasedJobs,
                       price = PrefConfirmPriceAllJobs;
            PrefRequirePODOnAllJobs = PrefPromptTimeBasedJobs = PrefConfirmPriceAllJobs = false;
            PrefDontAskForPOD = true;
            ToolbarAction(t, done, &TFrameAllAllocated::SpeedButton1, [](const TListJob &j) {
                return j.time_c == 0 && j.bday <= DayNumber(ServerToday()) && !j.bflags.str().contains(QLatin1Char('r'));
            });
            PrefRequirePODOnAllJobs = pod;
            PrefDontAskForPOD = dontAsk;
            PrefPromptTimeBasedJobs = times;
            PrefConfirmPriceAllJobs = price;
        },
        QStringLiteral("was not completed."), true, kept, "form=\"nostatus\"", kReason});
    // F5 on the list de-allocates the job chosen.
    rows.push_back({"All allocated F5 de-allocate", "despatch", "job", "deallocate", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TAllAllocatedWindow w(t);
            if (!w.Choose(t, [](const TListJob &j) { return j.time_c == 0; }))
                return;
            w.host->activateWindow();
            w.frame->JobList->setFocus();
            QCoreApplication::processEvents();
            QChar key;
            quint16 f5 = 0x74;
            t.Arm();
            if (TFrameAllAllocated::AllAllocatedKeypress(w.frame, key, f5, Qt::NoModifier))
                done(w.host.get());
        },
        QStringLiteral("was not de-allocated."), true, kept, "form=\"commanderror\"", kReason});
    // A check site: "Finish Job" marks an open job finished (its status);
    // the proof of delivery it may ask for is answered without a name.
    rows.push_back({"All allocated Finish Job", "despatch", "job", "setstatus", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            const auto details = ScreenServices.onGetPodDetails;
            const auto reference = ScreenServices.onGetPodReference;
            ScreenServices.onGetPodDetails = [](TListJob *, int, TDateTime &, QString &) { return true; };
            ScreenServices.onGetPodReference = ScreenServices.onGetPodDetails;
            ToolbarAction(t, done, &TFrameAllAllocated::SpeedButton1,
                          [](const TListJob &j) {
                              return j.mobstat != QLatin1Char('F') && j.time_c == 0 && j.bday <= DayNumber(ServerToday());
                          },
                          true, &TFrameAllAllocated::btnActiveJobs);
            ScreenServices.onGetPodDetails = details;
            ScreenServices.onGetPodReference = reference;
        },
        QStringLiteral("was not marked finished."), true, kept, "status=\"FAILED\"", kReason});
    // A check site: a finished job not yet costed is reopened (its status).
    rows.push_back({"All allocated Un-Finish Job", "despatch", "job", "setstatus", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            ToolbarAction(t, done, &TFrameAllAllocated::SpeedButton3,
                          [](const TListJob &j) { return j.mobstat == QLatin1Char('F') && !j.isCosted; }, true,
                          &TFrameAllAllocated::btnFirstCheck);
        },
        QStringLiteral("was not reopened."), true, kept, "form=\"nostatus\"", kReason});
    // A check site: a finished, costed job has its costed mark cleared, a
    // request of the frame's own: every form.
    const SweepRow costed{"All allocated clear costed", "despatch", "job", "mask", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            ToolbarAction(t, done, &TFrameAllAllocated::SpeedButton3,
                          [](const TListJob &j) { return j.mobstat == QLatin1Char('F') && j.isCosted; }, true,
                          &TFrameAllAllocated::btnSecondCheck);
        },
        QStringLiteral("was not cleared."), true, kept};
    for (const SweepRow &r : EveryForm(costed, TReplyContract::RefusalOnly))
        rows.push_back(r);

    // An asset dragged from the asset list onto a job's row.
    rows.push_back({"All allocated asset drop", "despatch", "asset", "add", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            if (AllAssets.isEmpty())
                return;
            TAllAllocatedWindow w(t);
            if (!w.Choose(t, [](const TListJob &j) { return j.time_c == 0; }))
                return;
            const int i = w.frame->allocatedList.IndexOf(g_book, g_bday);
            const QPoint at = w.frame->JobList->visualRect(w.frame->model->index(i, 1)).center();
            auto *asset = new TDragDrop;
            asset->fromAsset = true;
            asset->asset = AllAssets.front().get();
            QWidget *view = w.frame->JobList->viewport();
            QDragEnterEvent enter(at, Qt::CopyAction, asset, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction, asset, Qt::LeftButton, Qt::NoModifier);
            t.Arm();
            QCoreApplication::sendEvent(view, &drop);
            WaitFor([&] {
                for (const auto &l : t.server->requests(QStringLiteral("despatch")))
                    if (l.text.contains(QLatin1String("<asset")))
                        return !DespatchBusy;
                return false;
            });
            QCoreApplication::processEvents();
            delete asset;
            done(w.host.get());
        },
        QStringLiteral("was not given the asset."), true, kept, "status=\"FAILED\"", kReason});
    return rows;
}

REFUSAL_SWEEP_ROWS(AllAllocatedRows)
} // namespace list_rows_all_allocated
} // namespace

