// The refusal sweep's rows of drops on the job lists: an asset dragged onto
// a job of the unallocated list, and a job of the box dropped on the
// allocated list and on the allocated stops list of a driver (allocated out
// of the box). Each is refused in one form; the message names the job, and
// every list row shows what the server holds.
#include "RefusalSweep.h"

#include "core/ReferenceLists.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedStops.h"
#include "frames/unallocated/TFrameUnallocated.h"

#include <QDropEvent>

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace list_rows_drops {

int g_book = 0, g_bday = 0, g_driver = 0;
QString g_held;

QString Booking(RefusalSweep &t)
{
    return t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = %1 AND bday = %2").arg(g_book).arg(g_bday));
}

// Delivers a drag that enters `view` at `at`, moves there and drops, as the
// windowing system does; true when the drop was taken. The frames run the
// drop once the drag's loop has returned: waits until a request carrying
// `mark` has been answered.
bool DropAt(RefusalSweep &t, QWidget *view, QPoint at, TDragDrop *data, const QString &mark)
{
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    if (!drop.isAccepted())
        return false;
    const bool sent = WaitFor([&] {
        for (const auto &l : t.server->requests(QStringLiteral("despatch")))
            if (l.text.contains(mark))
                return !DespatchBusy;
        return false;
    });
    QCoreApplication::processEvents();
    return sent;
}

// A job in a box, with no second driver and not completed; its key kept.
const TListJob *BoxJob(RefusalSweep &t)
{
    for (const auto &r : JobListHandler->_activeJobList)
        if (!r->boxstat.str().trimmed().isEmpty() && r->drno2 == 0 && r->time_c == 0) {
            g_book = r->book;
            g_bday = r->bday;
            g_held = Booking(t);
            return r.get();
        }
    return nullptr;
}

// A driver with allocated work of today, the lists showing him.
int WorkingDriver()
{
    MyChannels.fill(true);
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->drno < 20 && r->time_a > 0 && r->time_c == 0 && r->bday == DayNumber(ServerToday()))
            return r->drno;
    return 0;
}

// A frame made in a window of its own for one row, hooked to the main window.
template <class F>
class TFrameWindow
{
public:
    TFrameWindow(RefusalSweep &t, const char *name)
    {
        host = std::make_unique<QWidget>();
        host->resize(1200, 560);
        made = F::Make(host.get());
        frame = static_cast<F *>(made.frame);
        frame->setObjectName(QLatin1String(name));
        frame->setGeometry(0, 0, host->width(), host->height());
        made.hooks.pCreate(t.Main(), made.hooks.obj);
        host->show();
        (void)QTest::qWaitForWindowExposed(host.get());
        QCoreApplication::processEvents();
    }
    ~TFrameWindow()
    {
        made.hooks.pDestroy(made.hooks.obj);
        host.reset();
    }
    std::unique_ptr<QWidget> host;
    TFrameMade made;
    F *frame = nullptr;
};

void CheckKept(RefusalSweep &t)
{
    EXPECT_EQ(Booking(t), g_held) << "the server changed the job";
    t.ExpectRowsAsHeld();
}

std::vector<SweepRow> DropRows()
{
    std::vector<SweepRow> rows;
    const auto kept = [](RefusalSweep &t, QWidget *) { CheckKept(t); };

    rows.push_back({"Unallocated asset drop", "despatch", "asset", "add", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            auto *f = t.Frame<TFrameUnallocated>();
            if (!f || AllAssets.isEmpty())
                return;
            for (auto &c : MyChannelServAreas)
                for (bool &b : c)
                    b = true;
            TFrameUnallocated::UnallocatedRefresh(f);
            QCoreApplication::processEvents();
            int index = -1;
            const TJobRows &shown = f->unallocatedList.Rows();
            for (size_t i = 0; i < shown.size() && index < 0; ++i)
                if (!shown[i].group && shown[i].JobOf() && shown[i].JobOf()->drno == 0) {
                    index = int(i);
                    g_book = shown[i].book;
                    g_bday = shown[i].bday;
                }
            if (index < 0)
                return;
            g_held = Booking(t);
            f->JobList->scrollTo(f->model->index(index, 0));
            const QPoint at = f->JobList->visualRect(f->model->index(index, 1)).center();
            TDragDrop asset;
            asset.fromAsset = true;
            asset.asset = AllAssets.front().get();
            t.Arm();
            if (DropAt(t, f->JobList->viewport(), at, &asset, QStringLiteral("<asset")))
                done(f);
        },
        // (The asset command reads the STATUS of an answer it finds: one
        // without STATUS refuses, none at all does not.)
        QStringLiteral("was not given the asset."), true, kept, "form=\"nostatus\"", kReason});

    // The site splits no hub work: the box job is allocated to the driver
    // shown without a dialog between.
    rows.push_back({"Allocated drop from the box", "despatch", "job", "boxallocate", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            auto *f = t.Frame<TFrameAllocated>();
            g_driver = WorkingDriver();
            const TListJob *job = BoxJob(t);
            if (!f || !job || g_driver == 0)
                return;
            t.Main()->resize(1500, 900);
            t.Main()->SelectDriver(g_driver);
            QCoreApplication::processEvents();
            PrefNoSplitHub = true;
            TDragDrop data;
            data.fromBox = true;
            data.SetLj(job);
            t.Arm();
            const bool dropped =
                DropAt(t, f->JobList->viewport(), f->JobList->viewport()->rect().center(), &data, QStringLiteral("boxallocate"));
            PrefNoSplitHub = false;
            if (dropped)
                done(f);
        },
        QStringLiteral("was not allocated."), true, kept, "status=\"FAILED\"", kReason});

    rows.push_back({"Allocated stops drop from the box", "despatch", "job", "boxallocate", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            g_driver = WorkingDriver();
            const TListJob *job = BoxJob(t);
            if (!job || g_driver == 0)
                return;
            TFrameWindow<TFrameAllocatedStops> w(t, "FrameAllocatedStopsSweep");
            TFrameAllocatedStops::AllocatedStopsSelectDriver(w.frame, g_driver);
            QCoreApplication::processEvents();
            PrefNoSplitHub = true;
            TDragDrop data;
            data.fromBox = true;
            data.SetLj(job);
            t.Arm();
            QWidget *view = w.frame->despList->viewport();
            const bool dropped = DropAt(t, view, view->rect().center(), &data, QStringLiteral("boxallocate"));
            PrefNoSplitHub = false;
            if (dropped)
                done(w.host.get());
        },
        QStringLiteral("was not allocated."), true, kept, "status=\"LOCKED\"", kReason});
    return rows;
}

REFUSAL_SWEEP_ROWS(DropRows)
} // namespace list_rows_drops
} // namespace

