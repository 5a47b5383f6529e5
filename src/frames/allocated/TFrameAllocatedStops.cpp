/*
 * Shows one driver's stops in two grids, the despatch order on the left and the order reported for
 * the driver's device on the right, and lets the user reorder the left one by dragging. Events of
 * the "seq" list fill a sequence table shared by the frames, and a frame showing that driver then
 * rebuilds both lists from the active jobs. Job list events patch the lists in between. A drag
 * works on a copy of the despatch list, which a drop makes current and a cancelled drag discards.
 * The new order stays local until the update button sends it to the server.
 */
#include "frames/allocated/TFrameAllocatedStops.h"

#include "commands/DespatchCommands.h"
#include "core/Themes.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/joblist/ActionRefusals.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/JobListView.h"
#include "model/DistanceGrid.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

// Sorts after real positions, which count up from 0, so stops without a place in the sequence go
// to the bottom.
constexpr int Unsequenced = 9999;

// One map per set, from driver number to stop ids in running order. Being a local static it is
// built on first use and outlives the frames that read it.
std::array<std::unordered_map<int, std::vector<int>>, 3> &Sequences()
{
    static std::array<std::unordered_map<int, std::vector<int>>, 3> table;
    return table;
}

// Gives null for a drag that is not a TDragDrop, such as one from another program, and callers
// take that as a refusal.
const TDragDrop *AsDrag(const QMimeData *data)
{
    return qobject_cast<const TDragDrop *>(data);
}

// The reply's answer section of that name (under the root), whatever its
// command; none when the reply holds none.
pugi::xml_node AnswerSection(TFQivP *link, const char *name)
{
    for (pugi::xml_node c = link->xml.document_element().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && qstricmp(c.name(), name) == 0)
            return c;
    return {};
}

bool IsBoxed(const TListJob &job)
{
    return job.boxstat.str().compare(QStringLiteral("B"), Qt::CaseInsensitive) == 0;
}

// The first stop (number 0) is done once time_p or time_ld is set, later stops only by time_ld. A
// stop number 1 with time_p set and time_ld still 0 therefore counts as open.
bool StopDone(const TListJobStop &s, int stopno)
{
    return (stopno == 0 && s.time_p > 0) || s.time_ld > 0;
}

TFQivDespatch *MainWindowOf(QWidget *parent)
{
    if (auto *w = qobject_cast<TFQivDespatch *>(parent))
        return w;
    return FQivDespatch;
}

}  // namespace

// Returns a reference into the table, or to a shared empty list for an unknown set or driver. It
// must not be kept across SetDeviceSequence or ClearDeviceSequences, which replace or destroy the
// vector behind it.
const std::vector<int> &DeviceSequence(int set, int drno)
{
    static const std::vector<int> none;
    if (set < 0 || set > 2)
        return none;
    auto &m = Sequences()[size_t(set)];
    auto it = m.find(drno);
    return it == m.end() ? none : it->second;
}

// Replaces the driver's whole sequence rather than merging into it. Sets outside 0 to 2 and
// drivers outside 1 to 9999 are ignored, which keeps the array index in range.
void SetDeviceSequence(int set, int drno, std::vector<int> stopids)
{
    if (set < 0 || set > 2 || drno < 1 || drno > 9999)
        return;
    Sequences()[size_t(set)][drno] = std::move(stopids);
}

void ClearDeviceSequences()
{
    for (auto &m : Sequences())
        m.clear();
}

// Takes one driver's new sequence from the server's list: "id" names the set and "subid" the
// driver. Function codes other than 0 and null items are ignored.
void AllocatedStopsSeqListEvent(int func, pugi::xml_node item, int)
{
    if (func != 0 || !item)
        return;
    const int set = GetAttrInt(item, "id");
    const int driver = GetAttrInt(item, "subid");
    if (driver == 0)
        return;
    // Events outside the table are discarded.
    if (set < 0 || set > 2 || driver < 1 || driver > 9999)
        return;
    // The first child element, whatever its name, carries the device attributes, and its own child
    // elements are the stops in running order.
    pugi::xml_node content;
    for (pugi::xml_node n = item.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) {
            content = n;
            break;
        }
    std::vector<int> ids;
    if (content)
        for (pugi::xml_node e = content.first_child(); e; e = e.next_sibling())
            if (e.type() == pugi::node_element)
                ids.push_back(GetAttrInt(e, "stopid"));
    // Stored even when ids is empty, so an item without stops wipes the driver's earlier sequence
    // instead of leaving a stale one.
    SetDeviceSequence(set, driver, std::move(ids));
    if (DriverListHandler) {
        if (TdriverDetails *d = DriverListHandler->GetDriverDetails(driver)) {
            d->battery = GetAttrText(content, "battery").left(20);
            d->carrier = GetAttrText(content, "carrier").left(20);
            d->device = GetAttrText(content, "device").left(1);
        }
    }
    // Loops over a copy of the list, so a refresh that adds or removes frames cannot upset the
    // iteration. The guarded pointers in it turn null if a frame is destroyed meanwhile.
    const auto frames = TFrameAllocatedStops::Frames();
    for (const auto &f : frames)
        if (f && f->currentDriver == driver)
            f->RefreshDriver(driver);
}

// Makes the row for one stop, or none. A stop found in the driver's sequence gets a row even when
// it is done; one that is not found gets a row only if the caller wants unsequenced stops and it
// is still open.
std::optional<SStop> MakeStop(int set, const TListJob &job, const TListJobStop &stop, int driver, int stopno,
                              bool wantUnsequenced)
{
    const std::vector<int> &seq = DeviceSequence(set, driver);
    const auto it = std::find(seq.begin(), seq.end(), stop.stopid);
    SStop r;
    r.book = job.book;
    r.bday = job.bday;
    r.stopid = stop.stopid;
    r.stopno = stopno;
    if (it != seq.end()) {
        // The position in the sequence becomes the sort key: with the sequence 40, 12, 7 the stop
        // with id 12 gets 1.
        r.seq = int(it - seq.begin());
        return r;
    }
    if (!wantUnsequenced || StopDone(stop, stopno))
        return std::nullopt;
    r.seq = Unsequenced;
    return r;
}

// Orders by sequence position, then by the job's time_a, then by job key and stop number. The
// later keys matter mainly for unsequenced rows, which all share the value 9999.
bool StopLess(const SStop &a, const SStop &b)
{
    if (a.seq != b.seq)
        return a.seq < b.seq;
    const TListJob *ja = JobListHandler ? a.Job(*JobListHandler) : nullptr;
    const TListJob *jb = JobListHandler ? b.Job(*JobListHandler) : nullptr;
    // A job that can no longer be found counts as time 0, so its rows come first among those with
    // an equal sequence. The comparison stays consistent without needing the job.
    const double ta = ja ? ja->time_a : 0, tb = jb ? jb->time_a : 0;
    if (ta != tb)
        return ta < tb;
    if (a.book != b.book)
        return a.book < b.book;
    if (a.bday != b.bday)
        return a.bday < b.bday;
    return a.stopno < b.stopno;
}

void SortStops(std::vector<SStop> &rows)
{
    std::stable_sort(rows.begin(), rows.end(), StopLess);
}

// Fills both lists afresh from the active jobs. Both take their order from set 0, but they admit
// different stops, so one stop may appear in both, in one or in neither. Without a job list both
// end up empty.
void BuildDriverStops(int drno, std::vector<SStop> &despatch, std::vector<SStop> &device)
{
    despatch.clear();
    device.clear();
    if (!JobListHandler)
        return;
    for (const auto &jp : JobListHandler->_activeJobList) {
        const TListJob &job = *jp;
        // Driver 0 means that no driver is chosen; without the second test the jobs that have no
        // driver would be listed.
        if (job.drno != drno || drno == 0)
            continue;
        for (size_t j = 0; j < job.stops.size(); ++j) {
            const TListJobStop &s = *job.stops[j];
            auto r = MakeStop(0, job, s, drno, int(j), false);
            // MakeStop also returns finished stops when they are in the sequence, so they are
            // filtered out here. For the first stop the job's own time_p counts as well.
            if (r && !(s.time_ld > 0) && !(j == 0 && job.time_p > 0))
                device.push_back(*r);
        }
        // The despatch side takes only jobs with time_a set that are not boxed, and includes their
        // open stops that have no place in the sequence yet. AllocatedStopsJobListEvent applies
        // the same test to single jobs.
        if (job.time_a > 0 && !IsBoxed(job)) {
            for (size_t j = 0; j < job.stops.size(); ++j)
                if (auto r = MakeStop(0, job, *job.stops[j], drno, int(j), true))
                    despatch.push_back(*r);
        }
    }
    SortStops(despatch);
    SortStops(device);
}

int StopCardTextLeft(const QFontMetrics &big, const QFontMetrics &small, const QString &book, const QString &rate,
                     const QString &pieces)
{
    // The job's column starts 20 pixels in; a six-figure job number in the
    // card's 10-point font ran into the suburb at a fixed 60.
    const int widest = std::max({big.horizontalAdvance(book), big.horizontalAdvance(rate),
                                 small.horizontalAdvance(pieces)});
    // The widest text on the left plus a gap of 8 sets the column, but never below 60. A widest
    // text of 45 gives 20 + 45 + 8 = 73, while one of 30 gives 58 and so stays at 60.
    return std::max(60, 20 + widest + 8);
}

// Adds up the distances between neighbouring rows in the order given, so the same stops in another
// order can give another total. The count covers all rows, including those whose stop can't be
// found.
QString StopRunDetails(const std::vector<SStop> &rows)
{
    int kms = 0;
    const TListJobStop *prev = nullptr;
    const TListJob *prevJob = nullptr;
    for (const SStop &r : rows) {
        const TListJob *job = JobListHandler ? r.Job(*JobListHandler) : nullptr;
        const TListJobStop *s = JobListHandler ? r.Stop(*JobListHandler) : nullptr;
        // A leg needs both of its ends. A row whose stop is gone sets prev to null, so the legs
        // before and after it are both left out: with A, gone, C nothing is added.
        if (prev && s && prevJob)
            kms += GetDistance(prevJob->company, prev->subno, s->subno);
        prev = s;
        prevJob = job;
    }
    return QStringLiteral("%1 stops %2kms").arg(rows.size()).arg(kms);
}

// Writes the rows in the order they stand. The "seq" sent is the row's index from 0, not the seq
// field kept in the row, because dragging moves rows without changing that field.
void BuildResequenceRequest(pugi::xml_node root, int driver, const std::vector<SStop> &rows)
{
    pugi::xml_node dm = root.append_child("drivermessage");
    dm.append_attribute("driver") = IntToAttr(driver).toUtf8().constData();
    pugi::xml_node seq = dm.append_child("sequence");
    seq.append_attribute("command") = "resequence";
    for (size_t i = 0; i < rows.size(); ++i) {
        pugi::xml_node s = seq.append_child("stop");
        s.append_attribute("seq") = IntToAttr(qint64(i)).toUtf8().constData();
        s.append_attribute("stopid") = IntToAttr(rows[i].stopid).toUtf8().constData();
        s.append_attribute("book") = IntToAttr(rows[i].book).toUtf8().constData();
        s.append_attribute("bday") = IntToAttr(rows[i].bday).toUtf8().constData();
    }
}

// Builds the request for a sorted run: the driver's last known position as a stop with id 0, if
// his details are known, followed by his jobs and their open stops.
void BuildOptimiseRequest(pugi::xml_node root, int driver)
{
    auto attr = [](pugi::xml_node n, const char *name, const QString &v) {
        n.append_attribute(name) = v.toUtf8().constData();
    };
    pugi::xml_node op = root.append_child("optimise");
    attr(op, "driver", IntToAttr(driver));
    attr(op, "command", QStringLiteral("optimise"));
    if (DriverListHandler) {
        if (const TdriverDetails *d = DriverListHandler->GetDriverDetails(driver)) {
            pugi::xml_node s = op.append_child("stop");
            attr(s, "stopid", IntToAttr(0));
            attr(s, "lat", FloatToAttr(d->drlat));
            attr(s, "lon", FloatToAttr(d->drlong));
        }
    }
    if (!JobListHandler)
        return;
    const auto &list = JobListHandler->_activeJobList;
    for (size_t i = 0; i < list.size(); ++i) {
        const TListJob &job = *list[i];
        if (job.drno != driver)
            continue;
        // Checked before the job element is added, so a job whose stops all have a time is left
        // out instead of being sent empty. Here either time closes a stop, whatever its number,
        // unlike in StopDone.
        bool open = false;
        for (const auto &s : job.stops)
            if (!(s->time_p > 0) && !(s->time_ld > 0))
                open = true;
        if (!open)
            continue;
        pugi::xml_node j = op.append_child("job");
        attr(j, "pieces", IntToAttr(job.pcs));
        attr(j, "weight", IntToAttr(job.wgt));
        for (size_t k = 0; k < job.stops.size(); ++k) {
            const TListJobStop &s = *job.stops[k];
            if (s.time_p > 0 || s.time_ld > 0)
                continue;
            pugi::xml_node st = j.append_child("stop");
            // "seq" is the job's index in the active list and is shared by its stops, while
            // "stopno" counts from 1 within the job. The job at index 4 with two open stops sends
            // 4 and 1, then 4 and 2.
            attr(st, "seq", IntToAttr(qint64(i)));
            attr(st, "stopid", IntToAttr(s.stopid));
            attr(st, "stopno", IntToAttr(qint64(k) + 1));
            attr(st, "lat", FloatToAttr(s.slat));
            attr(st, "lon", FloatToAttr(s.slong));
            attr(st, "name", TrimText(s.name));
            attr(st, "address", TrimText(s.addr));
            attr(st, "suburb", TrimText(s.sub));
        }
    }
}

// ---------------------------------------------------------------------------

TStopGrid::TStopGrid(TFrameAllocatedStops *frame, bool despatch, QWidget *parent)
    : QTableView(parent), m_frame(frame), m_despatch(despatch)
{
    // The model holds no data, only a number of rows. What a row shows is read from the frame's
    // lists at paint time, so a change to a list needs SetRowCount or a repaint to become visible.
    setModel(new QStandardItemModel(0, 1, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(80);
    horizontalHeader()->setDefaultSectionSize(395);
    horizontalHeader()->setStretchLastSection(true);
    setShowGrid(false);
    // Qt's own selection is switched off because the grid keeps the chosen row in current, which
    // the delegate passes on to PaintRow.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(45, 47, 50));
    setPalette(pal);
    // The delegate hands each row to the frame with the side it belongs to. Its parent is the
    // grid, so the captured pointer cannot outlive the object it points to.
    setItemDelegate(new TJobListDelegate(
        [this](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) {
            m_frame->PaintRow(p, o.rect, m_despatch, i.row(), i.row() == current);
        },
        this));
}

// Must follow each change in the length of the list behind the grid. A current row past the end
// moves to the last one: row 4 becomes 2 when three rows remain, and -1 when none do.
void TStopGrid::SetRowCount(int n)
{
    m_rows = n;
    auto *m = static_cast<QStandardItemModel *>(model());
    m->setRowCount(n);
    if (current >= n)
        current = n - 1;
    viewport()->update();
}

int TStopGrid::RowAt(QPoint pos) const
{
    const int r = rowAt(pos.y());
    return r >= 0 && r < m_rows ? r : -1;
}

// The base class is not called, so Qt's own selection and drag handling do not start;
// mouseMoveEvent starts the drag instead. A press outside the rows leaves current as it was.
void TStopGrid::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int r = RowAt(e->position().toPoint());
    if (r >= 0) {
        current = r;
        viewport()->update();
    }
    m_pressPos = e->position().toPoint();
    m_pressed = true;
    setFocus();
}

// A click is reported on release rather than on press, so a press that grows into a drag does not
// also open the job.
void TStopGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_pressed && e->button() == Qt::LeftButton) {
        m_pressed = false;
        m_frame->GridClick(m_despatch, current);
    }
}

void TStopGrid::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressed || !(e->buttons() & Qt::LeftButton))
        return;
    // Small movements of the hand stay a click until the platform's drag distance is reached.
    if ((e->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag begins, so the release that ends it is not taken for a click.
    m_pressed = false;
    TDragDrop *drag = m_despatch ? m_frame->despListStartDrag() : m_frame->drLIstStartDrag();
    if (!drag)
        return;
    // exec() runs an event loop of its own, in which the frame may be destroyed together with this
    // grid. The guarded pointer is therefore tested before any member is touched afterwards.
    QPointer<TFrameAllocatedStops> frame(m_frame);
    auto *d = new QDrag(this);
    // QDrag takes ownership of the mime data, so the TDragDrop is not deleted here.
    d->setMimeData(drag);
    d->exec(Qt::MoveAction | Qt::CopyAction);
    // Called whether the drag was dropped or cancelled. After a committed reorder the copy is
    // already gone and this only clears the dragged id.
    if (frame && m_despatch)
        frame->despListEndDrag();
}

void TStopGrid::dragEnterEvent(QDragEnterEvent *e)
{
    dragMoveEvent(e); // an enter is judged as a move over the same point
}

// Qt delivers a drop only where the last move was accepted, so this decides what can reach
// dropEvent. On the despatch side the check also moves the dragged row while the mouse travels.
void TStopGrid::dragMoveEvent(QDragMoveEvent *e)
{
    const bool ok = m_despatch ? m_frame->despListDragOver(e->mimeData(), e->position().toPoint())
                               : m_frame->drLIstDragOver(e->mimeData());
    if (ok)
        e->acceptProposedAction();
    else
        e->ignore();
}

// Both grids share one drop handler. A reorder drag cannot arrive through the device grid, since
// drLIstDragOver refuses it.
void TStopGrid::dropEvent(QDropEvent *e)
{
    if (m_frame->despListDragDrop(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

// ---------------------------------------------------------------------------

QList<QPointer<TFrameAllocatedStops>> &TFrameAllocatedStops::Frames()
{
    // Holds guarded pointers and owns nothing. An entry for a deleted frame turns null, which is
    // why the code that adds or removes frames clears out null entries first.
    static QList<QPointer<TFrameAllocatedStops>> frames;
    return frames;
}

// Builds the widgets and the two button connections only. The job list and sequence subscriptions
// are made later, in AllocatedStopsCreate.
TFrameAllocatedStops::TFrameAllocatedStops(QWidget *owner) : QWidget(owner)
{
    resize(1205, 417);
    // Slate with white captions in both themes, coloured by the theme.
    SetTag(this, ThemeTagFramePanel);

    auto *outer = NewColumnLayout(this, 0);

    auto *headBar = new QWidget(this);
    headBar->setFixedHeight(28);
    auto *hl = new QHBoxLayout(headBar);
    hl->setContentsMargins(0, 0, 4, 0);
    AllocHeading = new QLabel(QStringLiteral("        Allocated Stops"), headBar);
    AllocHeading->setObjectName(QStringLiteral("AllocHeading"));
    QFont hf(QStringLiteral("Tahoma"));
    hf.setPixelSize(13);
    AllocHeading->setFont(hf);
    btnSMS = new QPushButton(QStringLiteral("SMS"), headBar);
    btnSMS->setToolTip(QStringLiteral("SMS Driver"));
    // Stays hidden until UpdateDriverDetails finds a driver with a long enough mobile number.
    btnSMS->hide();
    hl->addWidget(AllocHeading, 1);
    hl->addWidget(btnSMS);
    outer->addWidget(headBar);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    OptionsPanel = new QWidget(this);
    OptionsPanel->setFixedWidth(0);
    body->addWidget(OptionsPanel);

    // The two columns share the frame's width in their design proportions
    // (416 to 424). Neither insists on its design width: a column held at a
    // width the frame cannot give would lie over its neighbour, and the run
    // details of the two headers over each other.
    auto *panel3 = new QWidget(this);
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto *p3 = NewColumnLayout(panel3, 0);
    auto *panel4 = new QWidget(panel3);
    panel4->setFixedHeight(51);
    auto *p4 = new QHBoxLayout(panel4);
    p4->setContentsMargins(4, 2, 4, 2);
    DriverNumber = new QLabel(panel4);
    QFont df(QStringLiteral("Tahoma"));
    df.setPixelSize(16);
    df.setBold(true);
    DriverNumber->setFont(df);
    lhdriverName = new QLabel(panel4);
    lhdriverName->setWordWrap(true);
    // 246 wide where the header has room, narrower where it has not (the
    // text wraps on), so that the run details beside it keep their place.
    lhdriverName->setMaximumWidth(246);
    lhdriverName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *p4r = new QVBoxLayout;
    despRunDetails = new QLabel(panel4);
    despRunDetails->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *btns = new QHBoxLayout;
    btnSortJobs = new QPushButton(QStringLiteral("Sort Jobs"), panel4);
    btnUpdate = new QPushButton(QStringLiteral("Update Drv"), panel4);
    btns->addWidget(btnSortJobs);
    btns->addWidget(btnUpdate);
    p4r->addWidget(despRunDetails);
    p4r->addLayout(btns);
    p4->addWidget(DriverNumber);
    p4->addWidget(lhdriverName, 1);
    p4->addLayout(p4r);
    despList = new TStopGrid(this, true, panel3);
    despList->setObjectName(QStringLiteral("despList"));
    p3->addWidget(panel4);
    p3->addWidget(despList, 1);
    body->addWidget(panel3, 416);

    auto *panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *p1 = NewColumnLayout(panel1, 0);
    auto *panel2 = new QWidget(panel1);
    panel2->setFixedHeight(50);
    auto *p2 = new QHBoxLayout(panel2);
    p2->setContentsMargins(4, 2, 4, 2);
    driverRunDetails = new QLabel(panel2);
    drBattery = new QLabel(QStringLiteral("Bat"), panel2);
    drCarrier = new QLabel(QStringLiteral("Carrier"), panel2);
    driverDevice = new QLabel(panel2);
    driverDevice->setFixedSize(50, 40);
    driverDevice->setAlignment(Qt::AlignCenter);
    p2->addWidget(driverRunDetails, 1);
    p2->addWidget(drBattery);
    p2->addWidget(drCarrier);
    p2->addWidget(driverDevice);
    drLIst = new TStopGrid(this, false, panel1);
    drLIst->setObjectName(QStringLiteral("drLIst"));
    p1->addWidget(panel2);
    p1->addWidget(drLIst, 1);
    body->addWidget(panel1, 424);
    outer->addLayout(body, 1);

    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnSortJobs, &QPushButton::clicked, this, [this] { btnSortJobsClick(); });
}

TFrameAllocatedStops::~TFrameAllocatedStops()
{
    // The job list holds a raw pointer to this frame as the callback's argument, so it has to be
    // removed before the object goes. AllocatedStopsDestroy clears created, which keeps this from
    // running twice.
    if (created && JobListHandler)
        JobListHandler->RemoveJobListHandler(&TFrameAllocatedStops::AllocatedStopsJobListEvent, this);
    Frames().removeAll(QPointer<TFrameAllocatedStops>(this));
    Frames().removeAll(QPointer<TFrameAllocatedStops>());
}

// Brings a constructed frame into service: it finds the main window, empties lists and labels, and
// subscribes to jobs and sequences. It returns false when the object is not of this class.
bool TFrameAllocatedStops::AllocatedStopsCreate(QWidget *parent, QObject *obj)
{
    auto *f = qobject_cast<TFrameAllocatedStops *>(obj);
    if (!f)
        return false;
    f->parentForm = MainWindowOf(parent);
    ApplyTheme(f);
    f->OptionsPanel->setFixedWidth(0);
    f->allocatedList.clear();
    f->stopsList.clear();
    for (QLabel *l : {f->lhdriverName, f->drBattery, f->drCarrier, f->DriverNumber, f->despRunDetails,
                      f->driverRunDetails})
        l->clear();
    f->_allocatedList.reset();
    f->_draggedStopID = -1;
    f->btnUpdate->hide();
    f->btnSortJobs->hide();
    // The created flag keeps a repeated call from adding the same callback again, which would make
    // each job event run twice for this frame.
    if (JobListHandler && !f->created)
        JobListHandler->AddJobListHandler(&TFrameAllocatedStops::AllocatedStopsJobListEvent, f, true);
    f->created = true;
    // Only the first such frame on the main despatch screen is recorded with the window; later
    // ones leave that entry alone. AllocatedStopsDestroy clears it only for the frame that holds
    // it.
    if (f->parentForm && f->parentForm->IsOnMainDespatchScreen(f) && !f->parentForm->allocatedStopsData) {
        f->parentForm->allocatedStopsData = f;
        f->parentForm->FocusAllocatedStops = [](QObject *) {};
    }
    auto &frames = Frames();
    // The "seq" list is subscribed once for all frames, by the first of them. Null entries are
    // removed beforehand, since a deleted frame left in the list would make it look as if the
    // subscription had been taken care of.
    frames.removeAll(QPointer<TFrameAllocatedStops>());
    if (frames.isEmpty()) {
        if (f->parentForm)
            f->parentForm->SubscribeList(1, QStringLiteral("seq"), &AllocatedStopsSeqListEvent, true);
        else if (DListComms1)
            DListComms1->RegisterList(QStringLiteral("seq"), &AllocatedStopsSeqListEvent, true);
    }
    if (!frames.contains(f))
        frames.append(f);
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix
                    + QStringLiteral("\\frmAllocatedStops") + f->objectName(),
                true);
    reg.CloseKey();
    f->processExits = true;
    return true;
}

// Undoes AllocatedStopsCreate without deleting the frame. Clearing created tells the destructor
// that the job callback is already gone.
bool TFrameAllocatedStops::AllocatedStopsDestroy(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllocatedStops *>(obj);
    if (!f)
        return false;
    if (JobListHandler && f->created)
        JobListHandler->RemoveJobListHandler(&TFrameAllocatedStops::AllocatedStopsJobListEvent, f);
    f->created = false;
    if (f->parentForm && f->parentForm->IsOnMainScreen(f)) {
        TRegistry reg(HKEY_CURRENT_USER);
        reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix
                        + QStringLiteral("\\frmAllocatedStops") + f->objectName(),
                    true);
        reg.CloseKey();
    }
    if (f->parentForm && f->parentForm->allocatedStopsData == f) {
        f->parentForm->allocatedStopsData = nullptr;
        f->parentForm->FocusAllocatedStops = nullptr;
    }
    auto &frames = Frames();
    frames.removeAll(QPointer<TFrameAllocatedStops>());
    // Tested before this frame leaves the list: when it is the only one left, nobody needs the
    // sequence events any more. With other frames open the subscription stays for them.
    if (frames.size() == 1 && frames.first() == f) {
        if (f->parentForm)
            f->parentForm->UnsubscribeList(1, QStringLiteral("seq"));
        else if (DListComms1)
            DListComms1->UnregisterList(QStringLiteral("seq"));
    }
    // The list does not own the frame: its owner (the main window) frees it.
    frames.removeAll(QPointer<TFrameAllocatedStops>(f));
    return true;
}

// Choosing the driver already shown does nothing, so a forced rebuild has to call RefreshDriver
// directly, as the sequence event does.
bool TFrameAllocatedStops::AllocatedStopsSelectDriver(QObject *obj, int drno)
{
    auto *f = qobject_cast<TFrameAllocatedStops *>(obj);
    if (!f || drno == f->currentDriver)
        return true;
    f->currentDriver = drno;
    f->currDrBook = 0;
    f->currDrBDay = 0;
    // The lists are about to be rebuilt from the job list and the device sequence. A dragged order
    // that was not sent is lost with that, so the buttons for sending it go too.
    f->btnUpdate->hide();
    f->btnSortJobs->hide();
    f->RefreshDriver(drno);
    return true;
}

// Rebuilds everything shown for the driver. The lists come first, because the row counts and both
// run summaries are taken from them.
void TFrameAllocatedStops::RefreshDriver(int drno)
{
    currentDriver = drno;
    BuildDriverStops(drno, allocatedList, stopsList);
    UpdateDriverDetails();
    drLIst->SetRowCount(int(stopsList.size()));
    despList->SetRowCount(int(DespatchShown().size()));
    ShowDriverRunDetails();
    ShowDespatchRunDetails();
    if (parentForm)
        parentForm->ShowJob(static_cast<TListJob *>(nullptr), false, false);
}

// Positions in removedAt are those at the moment of removal, after earlier rows have gone. Taking
// job B out of A, B, B, C records 1 and 1, not 1 and 2.
void TFrameAllocatedStops::RemoveJobRows(std::vector<SStop> &rows, int book, int bday, std::vector<int> *removedAt)
{
    for (size_t i = 0; i < rows.size();) {
        if (rows[i].book == book && rows[i].bday == bday) {
            if (removedAt)
                removedAt->push_back(int(i));
            // The index stays put after an erase, because the next row has slid into its place and
            // must be tested as well.
            rows.erase(rows.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// Removes rows whose job or stop can no longer be looked up, from both lists and from the drag
// copy if there is one. Without a job list nothing can be judged, so the rows stay.
void TFrameAllocatedStops::DropGoneRows()
{
    if (!JobListHandler)
        return;
    auto gone = [](const SStop &r) { return !r.Stop(*JobListHandler); };
    stopsList.erase(std::remove_if(stopsList.begin(), stopsList.end(), gone), stopsList.end());
    if (_allocatedList)
        _allocatedList->erase(std::remove_if(_allocatedList->begin(), _allocatedList->end(), gone),
                              _allocatedList->end());
    allocatedList.erase(std::remove_if(allocatedList.begin(), allocatedList.end(), gone), allocatedList.end());
}

// Adds the job's rows at the end of the despatch list, out of order, so the caller has to sort
// afterwards. It does not look for rows already there; they must be removed first to avoid
// duplicates.
void TFrameAllocatedStops::AppendJobRows(const TListJob &job, int set)
{
    for (size_t j = 0; j < job.stops.size(); ++j)
        if (auto r = MakeStop(set, job, *job.stops[j], currentDriver, int(j), true))
            allocatedList.push_back(*r);
}

// Applies one change of the job list without a full rebuild. Code 0 adds a job's rows, 1 removes
// them, 2 empties the lists and 5 replaces or removes the rows of a changed job; other codes are
// ignored. The object pointer is the one given to AddJobListHandler.
bool TFrameAllocatedStops::AllocatedStopsJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    auto *f = static_cast<TFrameAllocatedStops *>(obj);
    const size_t before = f->allocatedList.size();
    bool changed = false;
    auto qualifies = [f](const TListJob &j) {
        return j.drno != 0 && j.drno == f->currentDriver && j.time_a > 0 && !IsBoxed(j);
    };
    switch (code) {
    case 0:
        if (job && qualifies(*job)) {
            f->AppendJobRows(*job, 1);
            changed = f->allocatedList.size() != before;
        }
        break;
    case 1:
        // The copy used during a drag has to lose the rows too, because a drop moves that copy
        // over allocatedList and would bring them back.
        f->RemoveJobRows(f->allocatedList, book, bday);
        if (f->_allocatedList)
            f->RemoveJobRows(*f->_allocatedList, book, bday);
        f->RemoveJobRows(f->stopsList, book, bday);
        changed = true;
        break;
    case 2:
        f->allocatedList.clear();
        if (f->_allocatedList)
            f->_allocatedList->clear();
        f->stopsList.clear();
        changed = true;
        break;
    case 5: {
        // The stored row holds the new values.
        if (job && qualifies(*job)) {
            // Old rows go before new ones are added, so the job does not appear twice. The rows
            // are rebuilt rather than edited because its stops may have changed as well.
            f->RemoveJobRows(f->allocatedList, book, bday);
            if (TListJob *stored = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr)
                f->AppendJobRows(*stored, 1);
            changed = true;
        } else {
            // The changed job does not belong in the despatch list, for instance because it has
            // another driver or is boxed.
            std::vector<int> removedAt;
            f->RemoveJobRows(f->allocatedList, book, bday, &removedAt);
            // The job had no rows here, so the change does not concern this list, and the sorting
            // and summaries below are skipped.
            if (removedAt.empty()) {
                f->DropGoneRows();
                return true;
            }
            // Keeps the current row on the same stop as rows above it disappear. With row 3
            // current and removals recorded at 1 and 1, it moves to row 1.
            int cur = f->despList->current;
            for (int at : removedAt)
                if (at < f->despList->current && cur > 0)
                    --cur;
            f->despList->current = cur;
            changed = true;
        }
        break;
    }
    default:
        return true;
    }
    // Rows whose job or stop is gone leave every list.
    f->DropGoneRows();
    // Puts newly appended rows into their places; it has to come before the grids repaint from the
    // list.
    SortStops(f->allocatedList);
    f->despList->SetRowCount(int(f->DespatchShown().size()));
    f->drLIst->SetRowCount(int(f->stopsList.size()));
    if (changed) {
        f->ShowDespatchRunDetails();
        f->UpdateDriverDetails();
    }
    f->despList->viewport()->update();
    f->drLIst->viewport()->update();
    return true;
}

// Fills the header from the driver's details, or blanks the number, name and device when there is
// no driver or he is unknown.
void TFrameAllocatedStops::UpdateDriverDetails()
{
    TdriverDetails *d = DriverListHandler && currentDriver ? DriverListHandler->GetDriverDetails(currentDriver) : nullptr;
    if (!d) {
        btnSMS->hide();
        DriverNumber->clear();
        lhdriverName->clear();
        driverDevice->clear();
        devicePicture.clear();
        return;
    }
    lhdriverName->setText(d->GetDriverDescription() + d->drmobile.str());
    drBattery->setText(d->battery);
    drCarrier->setText(d->carrier);
    DriverNumber->setText(d->despno);
    devicePicture.clear();
    // Compared in upper case, so "a" and "A" both show Android. Any other letter leaves the
    // picture code and the label empty.
    const QString dev = d->device.str().toUpper();
    if (dev == QLatin1String("A") || dev == QLatin1String("I") || dev == QLatin1String("W"))
        devicePicture = dev;
    static const char *const names[] = {"Android", "iPhone", "Windows"};
    const int idx = dev == QLatin1String("A") ? 0 : dev == QLatin1String("I") ? 1 : dev == QLatin1String("W") ? 2 : -1;
    driverDevice->setText(idx >= 0 ? QString::fromLatin1(names[idx]) : QString());
    // Needs at least seven characters in the mobile field, so an empty or very short entry does
    // not offer the SMS button.
    btnSMS->setVisible(d->drmobile.str().length() > 6);
}

void TFrameAllocatedStops::ShowDriverRunDetails()
{
    driverRunDetails->setText(StopRunDetails(stopsList));
}

void TFrameAllocatedStops::ShowDespatchRunDetails()
{
    despRunDetails->setText(StopRunDetails(DespatchShown()));
}

// Each channel stops at 0 instead of going negative, which QColor would treat as invalid: 30, 100,
// 200 darkened by 34 gives 0, 66, 166.
QColor TFrameAllocatedStops::DarkenColorBy(const QColor &base, int amount)
{
    return QColor(std::max(0, base.red() - amount), std::max(0, base.green() - amount),
                  std::max(0, base.blue() - amount));
}

// Draws seven lines below and seven to the right of the rectangle, from the outermost inwards. The
// colour comes from the painter's brush, so the caller must set that first. Darkening runs from 10
// at offset 6 to 34 at offset 0.
void TFrameAllocatedStops::PaintShadow(QPainter *c, const QRect &r)
{
    const QColor b = c->brush().color();
    const auto mode = c->compositionMode();
    // Combines line and background with a bitwise AND, so the shadow can only darken what is
    // there. The former mode is put back at the end, because the caller goes on drawing with the
    // same painter.
    c->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    for (int i = 6; i >= 0; --i) {
        c->setPen(DarkenColorBy(b, (6 - i) * 4 + 10));
        c->drawLine(r.left() + i, r.bottom() + i, r.right() + i + 1, r.bottom() + i);
    }
    for (int i = 6; i >= 0; --i) {
        c->setPen(DarkenColorBy(b, (6 - i) * 4 + 10));
        c->drawLine(r.right() + i, r.top() + i, r.right() + i, r.bottom() + i);
    }
    c->setCompositionMode(mode);
}

// Draws one stop as a card straight from the job and stop records, so it shows their present
// values. Rows without a usable stop get the background only, and each early return restores the
// painter.
void TFrameAllocatedStops::PaintRow(QPainter *p, const QRect &rect, bool despatch, int row, bool selected)
{
    p->save();
    // The row's white and the card's cream and black show the theme's list
    // colours in Dark Mode.
    p->fillRect(rect, selected ? QApplication::palette().color(QPalette::Highlight)
                               : ThemeListColour(QColor(Qt::white), ThemeTagGrid));
    const std::vector<SStop> &list = despatch ? DespatchShown() : stopsList;
    // A row can be asked for before the grid's count has caught up with the list. Device rows are
    // also limited to the length of the driver's sequence.
    if (row < 0 || row >= int(list.size())
        || (!despatch && row >= int(DeviceSequence(0, currentDriver).size()))) {
        p->restore();
        return;
    }
    const SStop &r = list[size_t(row)];
    const TListJob *job = JobListHandler ? r.Job(*JobListHandler) : nullptr;
    const TListJobStop *stop = JobListHandler ? r.Stop(*JobListHandler) : nullptr;
    if (!job || !stop) {
        p->restore();
        return;
    }
    // Marks the job last clicked on this side, not a single row, so the job's other stops are
    // marked too. The selected flag is separate and colours only the background of the grid's
    // current row.
    const bool current = despatch ? (job->book == currDespBook && job->bday == currDespBDay)
                                  : (job->book == currDrBook && job->bday == currDrBDay);
    const bool dragged = despatch && r.stopid == _draggedStopID;
    const QColor silver(192, 192, 192);
    const QColor cream = ThemeListColour(QColor(255, 251, 240), ThemeTagGrid);
    const QColor black = ThemeListColour(QColor(Qt::black), ThemeTagGrid + 1);
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setBrush(cream);
    p->setPen(QPen(dragged ? silver : (current ? black : silver), 1));
    // The edges are inclusive. A row 395 wide and 80 high at 0, 0 ends at 394, 79, so its card
    // runs from 5, 5 to 388, 73.
    const QRect card(QPoint(rect.left() + 5, rect.top() + 5), QPoint(rect.right() - 6, rect.bottom() - 6));
    p->drawRoundedRect(card, 2.5, 2.5);
    if (current) {
        // Uses the cream brush set above as the base of the shadow, so it has to come before the
        // brush turns green for the bar.
        PaintShadow(p, rect.adjusted(-3, -3, 3, 3));
        const QColor green = dragged ? silver : QColor(108, 255, 182);
        p->setBrush(green);
        p->setPen(green);
        p->drawRoundedRect(QRect(QPoint(rect.left() + 6, rect.top() + 6), QPoint(rect.left() + 15, rect.bottom() - 7)),
                           2.5, 2.5);
        p->setBrush(cream);
        p->setPen(dragged ? silver : black);
    }
    const QColor ink = dragged ? silver : black;
    p->setPen(ink);
    QFont f10(QStringLiteral("Arial"));
    f10.setPointSize(10);
    QFont f7(QStringLiteral("Arial"));
    f7.setPointSize(7);
    p->setFont(f10);
    const int h10 = p->fontMetrics().height();
    int y = rect.top() + 8;
    const int x = rect.left() + 20;
    // Drawing at a point places the baseline there, so the font's ascent is added to treat y as
    // the top of the line.
    p->drawText(QPoint(x, y + p->fontMetrics().ascent()), QString::number(job->book));
    y += h10 + 2;
    p->drawText(QPoint(x, y + p->fontMetrics().ascent()), job->rate);
    y += h10 + 2;
    p->setFont(f7);
    p->drawText(QPoint(x, y + p->fontMetrics().ascent()), QStringLiteral("%1pc %2kg").arg(job->pcs).arg(job->wgt));
    // The stop must be the job's first both by id and by number before the card is marked PU and
    // gets the extra finstr line.
    const bool pickup = !job->stops.empty() && job->stops[0]->stopid == stop->stopid && r.stopno == 0;
    p->setFont(f10);
    if (pickup) {
        const int w = p->fontMetrics().horizontalAdvance(QStringLiteral("PU"));
        p->drawText(QPoint(rect.right() - w - 10, rect.top() + 8 + p->fontMetrics().ascent()), QStringLiteral("PU"));
    }
    // Measures the same texts in the same fonts as drawn on the left. If one of them changes
    // there, it must change here too, or the two columns may overlap.
    const int sx = rect.left()
                   + StopCardTextLeft(QFontMetrics(f10), QFontMetrics(f7), QString::number(job->book), job->rate,
                                      QStringLiteral("%1pc %2kg").arg(job->pcs).arg(job->wgt));
    int sy = rect.top() + 8;
    p->drawText(QPoint(sx, sy + p->fontMetrics().ascent()), stop->sub);
    sy += h10 + 2;
    p->setFont(f7);
    const int h7 = p->fontMetrics().height();
    p->drawText(QPoint(sx, sy + p->fontMetrics().ascent()), stop->name);
    sy += h7 + 2;
    p->drawText(QPoint(sx, sy + p->fontMetrics().ascent()), stop->addr);
    if (pickup) {
        sy += h7 + 2;
        p->drawText(QPoint(sx, sy + p->fontMetrics().ascent()), job->finstr);
    }
    p->restore();
}

// Opens the clicked job in the main window and remembers it as this side's current job. A row
// outside the list, such as -1 in an empty grid, is ignored.
void TFrameAllocatedStops::GridClick(bool despatch, int row)
{
    const std::vector<SStop> &list = despatch ? allocatedList : stopsList;
    if (row < 0 || row >= int(list.size()))
        return;
    const int book = list[size_t(row)].book, bday = list[size_t(row)].bday;
    if (parentForm)
        parentForm->ShowJob(book, bday, false, false);
    int &cb = despatch ? currDespBook : currDrBook;
    int &cd = despatch ? currDespBDay : currDrBDay;
    // Repaints only when another job was clicked; the job is shown again either way.
    if (cb != book || cd != bday) {
        cb = book;
        cd = bday;
        (despatch ? despList : drLIst)->viewport()->update();
    }
}

// Starts a drag of the whole job, without a stop. Null means that no drag begins: despatch is
// busy, dragging is switched off, or the row's job is gone, has no time_a or belongs to another
// driver by now.
TDragDrop *TFrameAllocatedStops::drLIstStartDrag()
{
    if (DespatchBusy || PrefNoDragDrop || !JobListHandler)
        return nullptr;
    const int row = drLIst->current;
    if (row < 0 || row >= int(stopsList.size()))
        return nullptr;
    TListJob *job = stopsList[size_t(row)].Job(*JobListHandler);
    if (!job || !(job->time_a > 0) || job->drno != currentDriver)
        return nullptr;
    auto *d = new TDragDrop;
    d->SetLj(job);
    return d;
}

// Starts a drag of one stop for reordering. Unlike the device side it does not ask PrefNoDragDrop.
// The frame's drag state is set only after the last refusal, so a refused drag leaves nothing to
// undo.
TDragDrop *TFrameAllocatedStops::despListStartDrag()
{
    if (DespatchBusy || !JobListHandler)
        return nullptr;
    const int row = despList->current;
    if (row < 0 || row >= int(allocatedList.size()))
        return nullptr;
    const SStop &r = allocatedList[size_t(row)];
    TListJob *job = r.Job(*JobListHandler);
    if (!job || !(job->time_a > 0) || job->drno != currentDriver || !r.Stop(*JobListHandler))
        return nullptr;
    _draggedStopID = r.stopid;
    auto *d = new TDragDrop;
    d->fromAlloc = true;
    d->SetLj(job);
    int index = 0;
    for (size_t k = 0; k < job->stops.size(); ++k)
        if (job->stops[k]->stopid == r.stopid) {
            index = int(k);
            break;
        }
    d->SetStop(job, index);
    // Rows move in this copy while the mouse travels, so a cancelled drag can fall back to the
    // untouched allocatedList.
    _allocatedList = std::make_unique<std::vector<SStop>>(allocatedList);
    despList->viewport()->update();
    return d;
}

// Judges a drag over the despatch grid and, for a reorder, shows the result at once by moving the
// row in the copy. Other drags are accepted by where they come from, provided a driver is chosen.
bool TFrameAllocatedStops::despListDragOver(const QMimeData *data, QPoint pos)
{
    const TDragDrop *d = AsDrag(data);
    if (!d)
        return false;
    if (d->fromAlloc && d->HasStop()) {
        if (!_allocatedList)
            return false;
        const int row = despList->rowAt(pos.y());
        if (row < 0 || row >= int(_allocatedList->size()))
            return false;
        // The mouse is over the dragged row itself: the position is fine and nothing has to move,
        // which avoids a repaint on each small movement.
        if ((*_allocatedList)[size_t(row)].stopid == _draggedStopID)
            return true;
        auto it = std::find_if(_allocatedList->begin(), _allocatedList->end(),
                               [this](const SStop &s) { return s.stopid == _draggedStopID; });
        if (it == _allocatedList->end())
            return false;
        // Taken by value, because erasing the row ends the life of what the iterator points to.
        const SStop moved = *it;
        _allocatedList->erase(it);
        // The row lands exactly where the mouse is. With A, B, C, D and A dragged over row 2,
        // erasing leaves B, C, D and inserting at 2 gives B, C, A, D. Over the last row the
        // insertion point is the end of the shortened list.
        _allocatedList->insert(_allocatedList->begin() + std::min<std::ptrdiff_t>(row, std::ptrdiff_t(_allocatedList->size())), moved);
        despList->viewport()->update();
        ShowDespatchRunDetails();
        return true;
    }
    return (d->fromUnalloc || d->fromBox) && currentDriver > 0;
}

// Refuses reorder drags, since the device's order comes from the server and is not edited here.
bool TFrameAllocatedStops::drLIstDragOver(const QMimeData *data)
{
    const TDragDrop *d = AsDrag(data);
    return d && (d->fromUnalloc || d->fromBox) && currentDriver > 0;
}

// Takes a drop from either grid. A reorder is committed at once, while a job from elsewhere is
// handed on to RunJobDrop.
bool TFrameAllocatedStops::despListDragDrop(const QMimeData *data)
{
    const TDragDrop *d = AsDrag(data);
    if (!d || !(d->fromUnalloc || d->fromBox || d->fromAlloc) || currentDriver == 0)
        return false;
    if (d->fromAlloc) {
        if (!_allocatedList)
            return false;
        // Done while the drag is still running, so that despListEndDrag, which follows it, finds
        // no copy left and cannot throw the new order away.
        CommitResequence();
        return true;
    }
    // The drop runs once the drag's own loop has returned; it keeps the key.
    const TMultijob key = d->LjKey();
    const bool fromBox = d->fromBox;
    QPointer<TFrameAllocatedStops> self(this);
    QTimer::singleShot(0, this, [self, key, fromBox] {
        if (self)
            self->RunJobDrop(key.book, key.bday, fromBox);
    });
    return true;
}

// Gives the dropped job to the current driver. One that is not from a box is preallocated if it
// has no driver and then confirmed; one from a box goes through DCBoxAllocate.
void TFrameAllocatedStops::RunJobDrop(int book, int bday, bool fromBox)
{
    TDespatchBusyHold hold;
    if (!JobListHandler || currentDriver == 0)
        return;
    // Looked up by key because time has passed since the drop; a job that has vanished meanwhile
    // ends the matter quietly.
    TListJob *job = JobListHandler->GetJob(book, bday);
    if (!job)
        return;
    if (!fromBox) {
        if (job->drno == 0) {
            if (!DCPreallocate(currentDriver, job))
                return;
            // Fetched again after the preallocation instead of relying on the earlier pointer, as
            // the job may have left the list during that call.
            job = JobListHandler->GetJob(book, bday);
            if (!job)
                return;
            job->drno = currentDriver;
        }
        DCConfirm(job, false);
        return;
    }
    // Only a preallocation to a different driver stops the drop. With drno2 at 0, or equal to the
    // current driver, it goes on.
    if (job->drno2 > 0 && job->drno2 != currentDriver) {
        ShowErrorMessage(QStringLiteral("Job is preallocated to driver %1, \rif you want to allocate it to this "
                                        "driver deallocate it first")
                             .arg(job->despno2.str()));
        return;
    }
    int driver = currentDriver;
    if (!PrefNoSplitHub && AdvancedSplit) {
        // If the job already belongs to this driver there is no one to choose, so it is allocated
        // without showing the split dialog.
        if (currentDriver == job->drno) {
            QString why;
            SayIfRefused(DCBoxAllocate(driver, book, bday, false, 0, &why), book, QStringLiteral("allocated"), why);
            return;
        }
        int percent = 0;
        bool flag = false;
        // The dialog's answer replaces the driver, so the job may go to someone other than the one
        // shown. An answer below 1 ends the drop without allocating.
        driver = ScreenServices.AdvancedSplitDialog(despList->mapToGlobal(QPoint(0, 0)), job, percent, flag,
                                                    QString::number(currentDriver), currentDriver);
    }
    if (!PrefNoSplitHub && driver < 1)
        return;
    QString why;
    SayIfRefused(DCBoxAllocate(driver, book, bday, false, 0, &why), book, QStringLiteral("allocated"), why);
}

// Ends a reorder drag. If the copy still exists nothing was committed, so it is dropped and the
// grid returns to the order in allocatedList.
void TFrameAllocatedStops::despListEndDrag()
{
    _draggedStopID = 0;
    if (!_allocatedList)
        return;
    _allocatedList.reset();
    despList->SetRowCount(int(allocatedList.size()));
    despList->viewport()->update();
    ShowDespatchRunDetails();
}

// Makes the dragged order the frame's own and offers the two buttons. Nothing goes to the server
// here; btnUpdateClick sends it.
void TFrameAllocatedStops::CommitResequence()
{
    if (!_allocatedList)
        return;
    allocatedList = std::move(*_allocatedList);
    _allocatedList.reset();
    _draggedStopID = 0;
    despList->SetRowCount(int(allocatedList.size()));
    despList->viewport()->update();
    ShowDespatchRunDetails();
    btnUpdate->show();
    btnSortJobs->show();
}

// Sends the despatch order as it stands in allocatedList. The buttons are hidden only after a
// reply with the expected section, so after a failure the user can try again.
void TFrameAllocatedStops::btnUpdateClick()
{
    if (!FQivP)
        return;
    // A link waiting for another request keeps its request: nothing is sent.
    if (FQivP->busy) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send resequence to QIV. Contact support"), LinkBusyReason()));
        return;
    }
    // The request is built inside the link's own document, which is why the busy test has to come
    // first: starting afresh would destroy a request still in progress.
    FQivP->InitXML(QStringLiteral("qiv"));
    BuildResequenceRequest(FQivP->xml.document_element(), currentDriver, allocatedList);
    // The new order stays shown with Update until the server took it: its
    // answer's lower-case `status` must say "SUCCESS". A reply without the
    // answer refuses nothing, and nothing more is done.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1,
                                           TReplyTerms(TReplyContract::StatusIfSection).ReadFrom("status"));
    if (j) {
        if (AnswerSection(FQivP, "drivermessage")) {
            btnUpdate->hide();
            btnSortJobs->hide();
        }
    } else if (!j.node && j.section.isEmpty()) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send resequence to QIV. Contact support"), j.reason));
    } else {
        ShowErrorMessage(QStringLiteral("Failed to send update [") + j.reason + QStringLiteral("]"));
    }
}

// Asks the server to work out an order for the driver's open stops. The reply is only judged here;
// no rows are moved.
void TFrameAllocatedStops::btnSortJobsClick()
{
    if (!FQivP)
        return;
    if (FQivP->busy) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send sort to QIV. Contact support"), LinkBusyReason()));
        return;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    BuildOptimiseRequest(FQivP->xml.document_element(), currentDriver);
    // Its answer's lower-case `status` must say "SUCCESS"; a reply without
    // the answer refuses nothing, and nothing more is done.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 180, 1, 1,
                                           TReplyTerms(TReplyContract::StatusIfSection).ReadFrom("status"));
    // No answer arrived, so both buttons stay and the request can be repeated.
    if (!j && !j.node && j.section.isEmpty()) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send sort to QIV. Contact support"), j.reason));
        return;
    }
    if (j && !AnswerSection(FQivP, "optimise"))
        return;
    // Once an answer is there the sort button goes, whether it was accepted or refused. The update
    // button goes only on acceptance, so after a refusal the dragged order can still be sent.
    if (j)
        btnUpdate->hide();
    else
        ShowErrorMessage(QStringLiteral("Failed to send update [") + j.reason + QStringLiteral("]"));
    btnSortJobs->hide();
}

// The table through which the frame's owner drives it. Creation, destruction and driver selection
// do real work; the other entries return fixed answers, and the key handler's false leaves the key
// unhandled. The initialisers must keep the order in which the fields are declared.
const TCallbackRegister &TFrameAllocatedStops::Hooks()
{
    static const TCallbackRegister hooks{
        .pCreate = &AllocatedStopsCreate,
        .pDestroy = &AllocatedStopsDestroy,
        .pRefresh = [](QObject *) { return true; },
        .pKeypress = [](QObject *, QChar &, quint16 &, Qt::KeyboardModifiers) { return false; },
        .pSelectDriver = &AllocatedStopsSelectDriver,
        .pSelectJob = [](QObject *, int, int) { return true; },
        .pFormMoved = [](QObject *) {},
        .pDrivAvailableRefresh = [](QObject *, int) { return true; },
    };
    return hooks;
}

void TFrameAllocatedStops::RegisterFrame()
{
    // Ties the name to a factory that pairs a new frame with its hooks, so the frame can be made
    // by name once this has run.
    FrameRegistry.Register(QStringLiteral("allocatedstops"), &MakeWithHooks<TFrameAllocatedStops>);
}
