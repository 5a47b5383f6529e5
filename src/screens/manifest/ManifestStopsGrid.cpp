/*
 * Reads manifests with their jobs from a reply and shows such jobs in a read-only table of 16
 * columns. ReadHistoryManifests keeps each job in two forms, and the TListJob form is what
 * TManifestStopsModel takes in SetJobs. The delegate bypasses the model's data roles and asks the
 * model directly for the job and its text. Widths, captions, the cell text cases and the column
 * count given to the base class all go by the same column numbers and must be changed together.
 * Two further functions clear and fill plain table widgets without raising their signals.
 */
#include "screens/manifest/ManifestStopsGrid.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

namespace {

// Smallest widths in pixels, indexed by column; MakeManifestStopsGrid widens a column whose
// heading needs more.
const int StopsWidths[16] = {53, 64, 68, 68, 75, 64, 64, 159, 57, 43, 45, 45, 44, 94, 76, 102};

QString WindowHours(int hhmm)
{
    // The hours are the hundreds of the number: 905 gives "9:05" and 1705 gives "17:05". Zero or
    // less means no time and gives an empty text.
    return hhmm > 0 ? QString::asprintf("%d:%.02d", hhmm / 100, hhmm % 100) : QString();
}

} // namespace

std::shared_ptr<TListJob> ListJobOfManifestJob(const tmanjob &mj)
{
    // Several fields change their name on the way, such as cust to client, dws to mandws and
    // topcode to top. Fields not listed here keep the defaults of TListJob, so a column that shows
    // another field needs its line here first.
    auto j = std::make_shared<TListJob>();
    j->book = mj.book;
    j->bday = mj.bday;
    j->client = mj.cust.str();
    j->userno = mj.userno.str();
    j->cref1 = mj.ref1.str();
    j->cref2 = mj.ref2.str();
    j->caller = mj.caller.str();
    j->mandws = mj.dws;
    j->mandwf = mj.dwf;
    j->time_b = mj.time_b;
    j->time_p = mj.time_p;
    j->time_c = mj.time_c;
    j->time_a = mj.time_a;
    j->time_pod = mj.time_pod;
    j->podname = mj.pod_name.str();
    j->drno = mj.driver;
    j->rate = mj.rate.str();
    j->fromsub = mj.fromsub.str();
    j->tosub = mj.tosub.str();
    j->top = mj.topcode;
    j->sms = mj.sms.str();
    j->bflags = mj.bflags.str();
    j->pcs = mj.pcs;
    j->wgt = mj.wgt;
    j->dwgt = mj.dwgt;
    j->fname = mj.fname.str();
    j->faddr = mj.faddr.str();
    j->finstr = mj.finstr.str();
    j->tname = mj.tname.str();
    j->taddr = mj.taddr.str();
    j->tinstr = mj.tinstr.str();
    j->company = mj.company;
    j->frs = mj.frs;
    j->tos = mj.tos;
    j->basis = mj.basis;
    j->qty = mj.qty;
    j->vol = mj.vol;
    return j;
}

THistoryManifests ReadHistoryManifests(const pugi::xml_node &section, TManifestListRequest request)
{
    THistoryManifests out;
    for (pugi::xml_node me = section.first_child(); me; me = me.next_sibling()) {
        // Comments and text between the elements are nodes as well and must not become manifests;
        // the inner loop does the same for jobs.
        if (me.type() != pugi::node_element)
            continue;
        auto m = std::make_shared<THistoryManifest>();
        ReadManifestElement(me, request, m->man);
        for (pugi::xml_node je = me.first_child(); je; je = je.next_sibling()) {
            if (je.type() != pugi::node_element)
                continue;
            auto mj = std::make_shared<tmanjob>();
            ReadManifestJobElement(je, request, *mj);
            // The raw job and its converted form are appended together, which keeps the two lists
            // in the same order.
            m->man.manJobs << mj;
            m->jobs << ListJobOfManifestJob(*mj);
        }
        out << m;
    }
    return out;
}

TManifestStopsModel::TManifestStopsModel(bool rawDriver, QObject *parent)
    : TManifestJobsModel(16, parent), m_rawDriver(rawDriver)
{
}

void TManifestStopsModel::SetJobs(const QList<std::shared_ptr<TListJob>> &jobs)
{
    m_jobs = jobs;
    beginResetModel();
    endResetModel();
}

int TManifestStopsModel::rowCount(const QModelIndex &parent) const
{
    // A header row and one row per job, at least one row under the header.
    return parent.isValid() ? 0 : std::max(1, int(m_jobs.size()));
}

const TListJob *TManifestStopsModel::JobAt(int row) const
{
    // An empty list still shows one row, so row 0 can arrive here without a job; callers must test
    // for null. The pointer is borrowed from m_jobs.
    return row >= 0 && row < m_jobs.size() ? m_jobs[row].get() : nullptr;
}

QString TManifestStopsModel::ColumnCaption(int section) const
{
    // The first caption is empty because the delegate paints the flag marks in that column.
    static const char *const heads[16] = {"",        "Job No", "Job Date", "Cust", "Own No", "Ref 1",
                                          "Ref 2",   "Suburb", "Postcode", "Rate", "Drno",   "DWS",
                                          "DWF",     "Completed", "POD Name", "SMS Number"};
    return section >= 0 && section < 16 ? QString::fromLatin1(heads[section]) : QString();
}

QVariant TManifestStopsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The other roles are left empty, so the look of the headings comes from the style sheet set
    // on the header.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnCaption(section);
    return QVariant();
}

QString TManifestStopsModel::CellText(const TListJob &j, int column) const
{
    switch (column) {
    case 1: return QString::number(j.book);
    case 2: return DayNumberShortText(j.bday);
    case 3: return j.client;
    case 4: return j.userno;
    case 5: return j.cref1;
    case 6: return j.cref2;
    case 7: {
        const bool pickup = j.bflags.str().contains(QLatin1Char('y'));
        // The limit of 36 includes the prefix: "P/U - " takes 6 characters and leaves 30 for the
        // suburb.
        return (pickup ? QStringLiteral("P/U - ") + j.tosub.str() : j.tosub.str()).left(36);
    }
    case 8: return j.top > 0 ? QString::number(j.top) : QString();
    case 9: return j.rate;
    case 10:
        // Driver number 0 means no driver and leaves the cell blank. The stored number is shown
        // when the model was made with rawDriver, or when there is no driver list to translate it.
        if (j.drno == 0)
            return QString();
        if (!m_rawDriver && DriverListHandler)
            return DriverListHandler->GetDriverDisplayNumber(j.drno);
        return QString::number(j.drno);
    case 11: return WindowHours(j.mandws);
    case 12: return WindowHours(j.mandwf);
    case 13:
        // A time of 0 means not completed and leaves the cell blank.
        return j.time_c > 0 ? FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"),
                                             j.time_c)
                            : QString();
    case 14: return j.podname;
    case 15: return j.sms;
    default: return QString();
    }
}

QVariant TManifestStopsModel::data(const QModelIndex &index, int role) const
{
    const TListJob *j = JobAt(index.row());
    // Colours and fonts are not given here, because the delegate chooses them itself.
    if (!j || role != Qt::DisplayRole)
        return QVariant();
    return CellText(*j, index.column());
}

void TManifestStopsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked, so this delegate may only serve a view set directly on a
    // TManifestStopsModel. With a proxy model in between, index.model() would be of another class.
    const auto *model = static_cast<const TManifestStopsModel *>(index.model());
    const TListJob *job = model->JobAt(index.row());
    // The blank row of an empty list has no job and is never painted as selected.
    const bool selected = job && (option.state & QStyle::State_Selected);
    const QColor back = selected ? QColor(61, 149, 255) : option.palette.color(QPalette::Base);
    const QColor ink = selected ? option.palette.color(QPalette::WindowText) : option.palette.color(QPalette::Text);
    // Pen, brush and antialiasing are changed below; without the save and restore they would carry
    // over into the cells painted next.
    p->save();
    p->fillRect(option.rect, back);
    if (job && index.column() == 0) {
        const QString flags = job->bflags;
        const QRect r = option.rect;
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        // The three marks are independent and have fixed places side by side, starting 1, 16 and
        // 32 pixels from the left. The last ends at 48, within the column's least width of 53.
        if (flags.contains(QLatin1Char('c'))) {
            p->setBrush(ThemeMarkColour(QColor(0, 170, 0), back));
            p->drawEllipse(QRect(r.left() + 1, r.top() + 2, 15, r.height() - 4));
        }
        if (flags.contains(QLatin1Char('d'))) {
            p->setBrush(ThemeMarkColour(QColor(0, 0, 220), back));
            p->drawEllipse(QRect(r.left() + 16, r.top() + 2, 16, r.height() - 4));
        }
        if (flags.contains(QLatin1Char('y'))) {
            const QRect m(r.left() + 32, r.top() + 3, 16, 16);
            p->setBrush(ThemeMarkColour(QColor(0, 150, 0), back));
            p->drawEllipse(m);
            p->setPen(QPen(Qt::white, 2));
            p->setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. The arc starts at 30 degrees and spans 240, which leaves a gap at the lower
            // right.
            p->drawArc(m.adjusted(4, 4, -4, -4), 30 * 16, 240 * 16);
        }
    } else if (job) {
        DrawManifestCellText(p, option.rect, option.font, back, ink, model->CellText(*job, index.column()));
    }
    // Drawn last, so that neither the background nor the cell's content covers the outline.
    if (selected)
        DrawManifestRowOutline(p, option.palette, option.rect, index);
    p->restore();
}

namespace {

QString HeadingStyle()
{
    // Theme 0 takes its heading colours from the theme tables; the other themes share one fixed
    // pair.
    const bool dark = CurrentTheme == 0;
    return QStringLiteral("QHeaderView::section { background-color: %1; color: %2; }")
        .arg(dark ? ThemeColour(ThemeTagGrid + 2).name() : QStringLiteral("rgb(135,206,235)"),
             dark ? ThemeHeaderFontColour(ThemeTagGrid).name() : QStringLiteral("black"));
}

} // namespace

bool TManifestStopsDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's own events are its own; the base class filters editors.
    if (auto *grid = qobject_cast<QTableView *>(watched)) {
        // The style is compared first, so a palette change that leaves the headings as they are
        // does not restyle them.
        if (event->type() == QEvent::PaletteChange && grid->horizontalHeader()->styleSheet() != HeadingStyle())
            grid->horizontalHeader()->setStyleSheet(HeadingStyle());
        // False lets the event go on to the grid itself.
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

QTableView *MakeManifestStopsGrid(QWidget *parent, TManifestStopsModel *model)
{
    auto *grid = new QTableView(parent);
    grid->setModel(model);
    // The view does not own its delegate, so the grid is made its parent and deletes it. The model
    // is not owned by the view either; its lifetime is the caller's matter.
    auto *delegate = new TManifestStopsDelegate(grid);
    grid->setItemDelegate(delegate);
    grid->installEventFilter(delegate);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    // The model and this style are set before the widths, because the columns must exist and the
    // size hints below depend on the heading's style.
    grid->horizontalHeader()->setStyleSheet(HeadingStyle());
    // Never narrower than a heading needs in the workstation's font.
    for (int c = 0; c < 16; ++c)
        grid->setColumnWidth(c, std::max(StopsWidths[c], grid->horizontalHeader()->sectionSizeHint(c)));
    return grid;
}

void ClearManifestList(QTableWidget *list)
{
    // Blocked until the function returns, so that handlers connected to the list do not take the
    // clearing for a change by the user.
    QSignalBlocker block(list);
    list->clearContents();
    // One blank row stays, and PutManifestListRow fills it when it is given row 0.
    list->setRowCount(1);
}

void PutManifestListRow(QTableWidget *list, int row, const QStringList &cells)
{
    QSignalBlocker block(list);
    // The list only grows: row 5 in a list of one row makes six rows, and the rows already there
    // are kept.
    if (list->rowCount() < row + 1)
        list->setRowCount(row + 1);
    // The table takes ownership of each new item and deletes the one it replaces. Columns beyond
    // the given cells keep what they had.
    for (int c = 0; c < cells.size(); ++c)
        list->setItem(row, c, new QTableWidgetItem(cells[c]));
}
