/*
 * Shows the despatcher check list in a single window and checks jobs off it. The constructor fills
 * the rows from the active job list and then listens for job list events; each event that changes
 * the rows leads to UpdateGrid, and the delegate paints from the same rows the model counts. The
 * chosen job is remembered by booking number and day rather than by row, so it can be found again
 * after a regrouping. "Confirm" asks the server to clear the job from the list and then files a
 * note; it does not remove the row itself, which goes when a job list event says so.
 */
#include "screens/checklists/TFDespatcherCheckList.h"
#include "platform/WindowShowing.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "commands/ScreenServices.h"
#include "core/GridLook.h"
#include "screens/checklists/TFviewChecklist.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "platform/Colour.h"
#include "platform/MessageDialog.h"
#include "shell/TFQivDespatch.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds the one open window without owning it, and turns null by itself when the window is
// destroyed.
QPointer<TFDespatcherCheckList> g_checkListWindow;

constexpr int TextIndent = 4;
constexpr int LineGap = 2;
const QColor CheckListCream(0xFF, 0xFB, 0xF0);

void DrawOneLine(QPainter *p, const QRect &r, int align, const QString &text)
{
    // A column narrower than the indent gives a negative width, which is taken as 0.
    const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, r.width()));
    p->drawText(r, align | Qt::TextSingleLine, shown);
}

}  // namespace

// ---------------------------------------------------------------------------
// Model

int TCheckListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows and columns, so a valid parent has none.
    return parent.isValid() ? 0 : m_rows->Count();
}

int TCheckListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : CheckListColumns;
}

QVariant TCheckListModel::data(const QModelIndex &index, int role) const
{
    const TCheckListRow *r = m_rows->At(index.row());
    if (!r)
        return QVariant();
    // The tooltip repeats the cell's text, so a text cut off by its column can still be read
    // whole. A group row answers in column 0 only, as its text belongs to the line and not to a
    // column.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return r->group ? (index.column() == 0 ? CheckListGroupText(r->dd) : QString())
                        : CheckListCellText(index.column(), r->job.get());
    return QVariant();
}

QVariant TCheckListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return CheckListTitle(section);
    return QVariant();
}

// ---------------------------------------------------------------------------
// Painting

TCheckListDelegate::TCheckListDelegate(TFDespatcherCheckList *window) : QStyledItemDelegate(window), m_window(window)
{
}

QColor TCheckListDelegate::GridColour() const { return FollowThemeColour(CheckListCream, ThemeTagGrid, CheckListCream); }
QColor TCheckListDelegate::TextColour() const { return ThemeColour(ThemeTagGrid + 1); }
QColor TCheckListDelegate::SelectedColour() const { return ColorToQColor(PrefSelectedJobColour); }
QColor TCheckListDelegate::SelectedTextColour() const
{
    // The yellow where it reads at 4.5:1 on the selected-job colour (on the
    // demo's blue it read at 3.5:1), else black or white.
    const QColor band = SelectedColour();
    return LegibleVariant(band, ReadableText(band, QColor(0xFF, 0xFF, 0x00)));
}

// Reads the row from the window rather than through the model's data, because it needs the job and
// its full style. The smaller texts are drawn first in the plain font, then the main line in its
// own font and colour.
void TCheckListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TCheckListRow *row = m_window->rows.At(index.row());
    if (!row)
        return;
    QTableView *grid = m_window->JobList;
    const QRect cell = option.rect;
    const int gridWidth = grid->viewport()->width();
    // Each cell of a group row is handed the full grid width, since its text runs across the
    // columns. This returns before the painter is saved, so no restore is due.
    if (row->group) {
        PaintGroupCell(p, cell, gridWidth, grid->font(), TGroupStyle{GridColour(), TextColour()},
                       CheckListGroupText(row->dd), -1);
        return;
    }
    const TListJob &job = *row->job;
    const int c = index.column();
    // The state alone is not enough: the row must also be the grid's current one to be painted as
    // selected.
    const bool selected = (option.state & QStyle::State_Selected) && grid->currentIndex().row() == index.row();
    const QColor back = selected ? SelectedColour() : GridColour();
    const QColor plainText = selected ? SelectedTextColour() : TextColour();
    p->save();
    // Clipping is off because the row background and the address blocks reach beyond their own
    // cell; the restore at the end brings it back. The column at the left edge of the view, not
    // always column 0 once scrolled, fills the whole row, and has to do so before the other cells
    // draw, or it would cover their text.
    p->setClipping(false);
    // The row's background, laid once under all its columns.
    if (c == grid->horizontalHeader()->logicalIndexAt(0))
        p->fillRect(QRect(0, cell.top(), gridWidth, cell.height()), back);
    const TCellStyle st = CheckListCellStyle(c, job);
    QFont f = grid->font();
    f.setBold(false);
    f.setItalic(false);
    p->setFont(f);
    p->setPen(plainText);
    const int right = cell.right();
    // Serv: the extra services, each with its driver on multi-driver sites.
    if (!st.lines.isEmpty()) {
        // Each extra service stands one step lower, leaving the first step to the main line: with
        // a font height of 13 the step is 15, so the extras begin 15, 30 and 45 pixels below the
        // cell's top.
        const int step = p->fontMetrics().height() + LineGap;
        for (int i = 0; i < st.lines.size(); ++i) {
            const QRect line(cell.left() + TextIndent, cell.top() + (i + 1) * step, right - cell.left() - TextIndent,
                             cell.bottom() - LineGap - (cell.top() + (i + 1) * step));
            // The list of drivers is empty on sites without multiple drivers, so its size is
            // checked for each line.
            if (i < st.rightLines.size())
                DrawTextBesideRight(p, line, Qt::AlignTop, st.lines[i], st.rightLines[i]);
            else
                DrawOneLine(p, line, Qt::AlignTop | Qt::AlignLeft, st.lines[i]);
        }
    }
    if (!st.secondLine.isEmpty()) {
        const int h = p->fontMetrics().height();
        DrawOneLine(p, QRect(cell.left() + TextIndent, cell.top() + h, right - cell.left() - TextIndent, h),
                    Qt::AlignTop | Qt::AlignLeft, st.secondLine);
    }
    if (!st.block.isEmpty()) {
        // From and To: the address block runs on to the grid's right edge.
        const QRect blockRect(cell.left() + TextIndent, cell.top() + 14, gridWidth - cell.left() - TextIndent,
                              cell.bottom() - LineGap - (cell.top() + 14));
        const int h = p->fontMetrics().height();
        int y = blockRect.top();
        for (const QString &line : st.block.split(QLatin1Char('\n'))) {
            // Stops before a line that would not fit whole. QRect's bottom is one less than top
            // plus height, hence the + 1: with top 14, height 30 and lines of 15, the second line
            // ends at 44 and is drawn, the third would end at 59 and is not.
            if (y + h > blockRect.bottom() + 1)
                break;
            DrawOneLine(p, QRect(blockRect.left(), y, blockRect.width(), h), Qt::AlignTop | Qt::AlignLeft, line);
            y += h;
        }
    }
    // The main line.
    f.setBold(st.bold);
    f.setItalic(st.italic);
    p->setFont(f);
    // A job's own colour is used only on an unselected row, adjusted to read against the
    // background; a selected row keeps the one selected text colour.
    p->setPen(st.foreground.isValid() && !selected ? ReadableText(back, st.foreground) : plainText);
    // The main line gets a band of one group row's height at the top of the cell, so it does not
    // drift to the middle of the taller job row.
    const QRect band(cell.left() + TextIndent, cell.top(), right - cell.left() - TextIndent, TFDespatcherCheckList::GroupRowHeight);
    if (!st.rightText.isEmpty())
        DrawTextBesideRight(p, band, Qt::AlignVCenter, st.text, st.rightText);
    else
        DrawOneLine(p, band, Qt::AlignVCenter | Qt::AlignLeft, st.text);
    p->restore();
}

// Lists the texts of a cell with the ink and background they are drawn in, without painting. The
// colours are worked out here a second time, so a change to them in paint has to be made here too.
// The selected pair is given for the main text only.
QList<TCellInk> TCheckListDelegate::CellInks(const QModelIndex &index) const
{
    QList<TCellInk> inks;
    const TCheckListRow *row = m_window->rows.At(index.row());
    if (!row)
        return inks;
    if (row->group) {
        inks << TCellInk{CheckListGroupText(row->dd), ReadableText(GridColour(), TextColour()), GridColour(),
                         QStringLiteral("group")};
        return inks;
    }
    const TCellStyle st = CheckListCellStyle(index.column(), *row->job);
    const QColor main = st.foreground.isValid() ? ReadableText(GridColour(), st.foreground) : TextColour();
    inks << TCellInk{st.text, main, GridColour(), QStringLiteral("plain")};
    for (const QString &t : st.lines + QStringList{st.secondLine, st.block})
        if (!t.isEmpty())
            inks << TCellInk{t, TextColour(), GridColour(), QStringLiteral("plain")};
    inks << TCellInk{st.text, SelectedTextColour(), SelectedColour(), QStringLiteral("selected")};
    return inks;
}

// ---------------------------------------------------------------------------
// Window

TFDespatcherCheckList *TFDespatcherCheckList::Instance() { return g_checkListWindow.data(); }

TFDespatcherCheckList::TFDespatcherCheckList(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FDespatcherCheckList"));
    setWindowTitle(QStringLiteral("Despatcher Check List"));
    // Closing deletes the window, so each opening builds a new one and fills it again from the
    // active job list.
    setAttribute(Qt::WA_DeleteOnClose, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    JobList = new QTableView(this);
    JobList->setObjectName(QStringLiteral("JobList"));
    SetTag(JobList, ThemeTagGrid);
    // The model keeps a pointer to the window's rows and has no copy, so UpdateGrid must follow
    // each change to them.
    model = new TCheckListModel(&rows, this);
    JobList->setModel(model);
    auto *header = new TGridLookHeader(JobList);
    JobList->setHorizontalHeader(header);
    // The headings do not sort; the order comes from the two radio buttons alone.
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setFixedHeight(TFDespatcherCheckList::GroupRowHeight + 2);
    JobList->verticalHeader()->hide();
    JobList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets the row heights set in UpdateGrid stand, without the style's own minimum pushing them
    // up.
    JobList->verticalHeader()->setMinimumSectionSize(1);
    JobList->verticalHeader()->setDefaultSectionSize(GroupRowHeight);
    JobList->setSelectionBehavior(QAbstractItemView::SelectRows);
    JobList->setSelectionMode(QAbstractItemView::SingleSelection);
    JobList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JobList->setShowGrid(false);
    JobList->setWordWrap(false);
    JobList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    delegate = new TCheckListDelegate(this);
    JobList->setItemDelegate(delegate);
    // The design widths go in first, because the next step only has to widen the columns whose
    // heading needs more.
    for (int c = 0; c < CheckListColumns; ++c)
        JobList->setColumnWidth(c, CheckListWidth(c));
    WidenToHeadings(JobList);
    WatchColumnSizing(JobList);
    // The filter sits on the viewport, as that is the widget which receives the mouse events of a
    // table view.
    JobList->viewport()->installEventFilter(this);
    layout->addWidget(JobList, 1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *pl = new QHBoxLayout(panel);
    pl->setContentsMargins(8, 6, 8, 6);
    RadioButton1 = new QRadioButton(QStringLiteral("Sort By Driver"), panel);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("Sort by Time"), panel);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // The buttons do not exclude each other by themselves; each click handler sets the other
    // button to the opposite. Clicking the one already on therefore switches to the other order:
    // with "Sort By Driver" on, a click on it turns it off and "Sort by Time" on.
    RadioButton1->setAutoExclusive(false);
    RadioButton2->setAutoExclusive(false);
    RadioButton1->setChecked(true);
    connect(RadioButton1, &QRadioButton::clicked, this, [this] {
        RadioButton2->setChecked(!RadioButton1->isChecked());
        RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] {
        RadioButton1->setChecked(!RadioButton2->isChecked());
        RadioButton1Click();
    });
    pl->addWidget(RadioButton1);
    pl->addWidget(RadioButton2);
    pl->addStretch(1);
    layout->addWidget(panel);

    // "Confirm" floats over the grid at the selected job row.
    btnConfirm = new QPushButton(QStringLiteral("Confirm"), JobList->viewport());
    // As a child of the viewport the button shares the coordinates that visualRect gives, and it
    // is cut off at the grid's edges. It does not scroll with the rows, so the connections below
    // place it again after each scroll or column change.
    btnConfirm->setObjectName(QStringLiteral("btnConfirm"));
    btnConfirm->setFixedSize(55, 21);
    btnConfirm->hide();
    connect(btnConfirm, &QPushButton::clicked, this, &TFDespatcherCheckList::btnConfirmClick);
    connect(JobList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceConfirm(); });
    connect(JobList->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceConfirm(); });
    connect(header, &QHeaderView::sectionResized, this, [this] { PlaceConfirm(); });

    // The window opens wide enough for every column (the last, "Despatch
    // Note", included) once the columns are widened to their headings.
    resize(std::max(933, ColumnsWidth()), 579);
    // The general theme goes first, since Theme then puts the list's own colours over it.
    ApplyTheme(this);
    Theme();

    // Rows from the active list, then the listener (no replay).
    if (JobListHandler) {
        rows.Fill(JobListHandler->_activeJobList);
        JobListHandler->AddJobListHandler(&TFDespatcherCheckList::DespatcherCheckListJobListEvent, this, false);
        // Remembers that the handler holds a pointer to this window, so that closeEvent or the
        // destructor takes it back, whichever comes first.
        m_registered = true;
    }
    UpdateGrid(rows.Count());
}

TFDespatcherCheckList::~TFDespatcherCheckList()
{
    // Covers a window destroyed without being closed, for example along with its parent; the
    // handler would otherwise go on calling with a dead pointer. After a normal close the flag is
    // already false.
    if (m_registered && JobListHandler)
        JobListHandler->RemoveJobListHandler(&TFDespatcherCheckList::DespatcherCheckListJobListEvent, this);
    if (g_checkListWindow == this)
        g_checkListWindow = nullptr;
}

// Takes the list's colours from the delegate, so that what the view fills in itself matches what
// the delegate paints. The palette is set on the list and not on the window, so it does not set
// off the window's changeEvent again.
void TFDespatcherCheckList::Theme()
{
    if (auto *h = dynamic_cast<TGridLookHeader *>(JobList->horizontalHeader())) {
        h->fixedColour = ThemeColour(ThemeTagGrid + 2);
        h->viewport()->update();
    }
    QPalette pal = JobList->palette();
    pal.setColor(QPalette::Base, delegate->GridColour());
    pal.setColor(QPalette::Text, delegate->TextColour());
    // The view lays its row highlight under each cell: the selected-job colour too.
    pal.setColor(QPalette::Highlight, delegate->SelectedColour());
    pal.setColor(QPalette::HighlightedText, delegate->SelectedTextColour());
    JobList->setPalette(pal);
    JobList->viewport()->update();
}

// The queued call is tied to this window and is dropped if the window is deleted before it runs.
void TFDespatcherCheckList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme colours the window before the controls in it, the list with
    // the plain list colours: the list takes its own once the whole window
    // is coloured.
    if (event->type() == QEvent::PaletteChange && delegate && JobList)
        QMetaObject::invokeMethod(this, [this] { Theme(); }, Qt::QueuedConnection);
}

void TFDespatcherCheckList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // "Confirm" appears only after a click on a job, so each showing starts without it.
    btnConfirm->hide();
}

void TFDespatcherCheckList::closeEvent(QCloseEvent *event)
{
    // Deletion comes some time after the close, so the listener is removed here already and no
    // event reaches a closed window in between. Clearing the flag keeps the destructor from
    // removing it twice, and clearing the pointer lets a new window be opened at once.
    if (m_registered && JobListHandler)
        JobListHandler->RemoveJobListHandler(&TFDespatcherCheckList::DespatcherCheckListJobListEvent, this);
    m_registered = false;
    if (g_checkListWindow == this)
        g_checkListWindow = nullptr;
    QWidget::closeEvent(event);
}

bool TFDespatcherCheckList::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release of the left button and then passes the event on, so the view still
    // handles it as usual. A click below the last row is reported as row -1.
    if (watched == JobList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            const QModelIndex at = JobList->indexAt(me->position().toPoint());
            JobListClick(at.isValid() ? at.row() : -1);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TFDespatcherCheckList::DespatcherCheckListJobListEvent(int code, void *data, int book, int bday, TListJob *row)
{
    // The data pointer is the window given when the listener was added in the constructor; a
    // static function has no other way to reach it.
    auto *w = static_cast<TFDespatcherCheckList *>(data);
    if (!w)
        return true;
    if (w->rows.Event(code, book, bday, row)) {
        w->UpdateGrid(w->rows.Count());
        // The selection follows its job; "Confirm" only while it is shown.
        const int at = w->rows.FindJob(w->m_selectedBook, w->m_selectedBday);
        if (at >= 0) {
            // The job may stand in another row now: a new group row above it moves it down by one.
            // That is why it is looked up by its key and not by its old row number.
            w->JobList->selectRow(at);
            w->PlaceConfirm();
        } else {
            // The remembered key is kept, so the job's row is selected again if a later event
            // brings it back; "Confirm" then stays hidden until the next click.
            w->JobList->clearSelection();
            w->btnConfirm->hide();
        }
    }
    return true;
}

void TFDespatcherCheckList::AddGroups()
{
    rows.AddGroups();
    UpdateGrid(rows.Count());
}

// Brings the grid in line with the rows after they have changed; rowCount has to be their current
// count. It may widen columns and the window, but does not make the window narrower.
void TFDespatcherCheckList::UpdateGrid(int rowCount)
{
    model->Reset();
    for (int i = 0; i < rowCount; ++i) {
        const TCheckListRow *r = rows.At(i);
        // The two kinds of row differ in height and may have changed places, so each height is set
        // anew.
        JobList->setRowHeight(i, r && r->group ? GroupRowHeight : JobRowHeight);
    }
    // The client's name, the services with their drivers and the despatch
    // note whole (their design widths show a few letters of each), until
    // the despatcher sizes the column. The window grows with them, to the
    // screen's width at most.
    bool widened = false;
    if (!ColumnSizedByHand(JobList, CheckListClientColumn))
        widened |= WidenToCells(JobList, CheckListClientColumn, 200);
    if (!ColumnSizedByHand(JobList, CheckListServColumn))
        widened |= WidenToTexts(JobList, CheckListServColumn, 160, rowCount,
                                [this](int r) { return ServLineText(rows.At(r)); });
    if (!ColumnSizedByHand(JobList, CheckListNoteColumn))
        widened |= WidenToCells(JobList, CheckListNoteColumn, 320);
    if (widened) {
        const QScreen *screen = this->screen();
        // The room is the screen's width less the window's frame. On a screen of 1920 with 16
        // pixels of frame it is 1904: columns needing 1100 widen a window of 933 to 1100, columns
        // needing 2000 stop at 1904. A window already wider than the room keeps its width, and
        // without a screen it does not grow.
        const int room = screen ? screen->availableGeometry().width() - (frameGeometry().width() - width()) : width();
        if (ColumnsWidth() > width())
            resize(std::min(ColumnsWidth(), std::max(width(), room)), height());
    }
    JobList->viewport()->update();
}

QString TFDespatcherCheckList::ServLineText(const TCheckListRow *row) const
{
    // The widest of the Serv cell's lines: the job's service with its driver
    // beside it, and each extra service with its driver.
    if (!row || row->group || !row->job)
        return QString();
    const TCellStyle st = CheckListCellStyle(CheckListServColumn, *row->job);
    const auto beside = [](const QString &text, const QString &right) {
        return right.isEmpty() ? text : text + QLatin1Char(' ') + right;
    };
    // Lines are compared by their width in pixels in the grid's font, as the one with more letters
    // need not be the wider one.
    const QFontMetrics fm(JobList->font());
    QString widest = beside(st.text, st.rightText);
    for (int i = 0; i < st.lines.size(); ++i) {
        const QString line = beside(st.lines[i], i < st.rightLines.size() ? st.rightLines[i] : QString());
        if (fm.horizontalAdvance(line) > fm.horizontalAdvance(widest))
            widest = line;
    }
    return widest;
}

int TFDespatcherCheckList::ColumnsWidth() const
{
    int columns = 0;
    for (int c = 0; c < CheckListColumns; ++c)
        columns += JobList->columnWidth(c);
    // The scroll bar's width is counted whether the bar shows or not, so that its appearing does
    // not cover the last column.
    return columns + 2 * JobList->frameWidth()
           + JobList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, JobList);
}

const TCheckListRow *TFDespatcherCheckList::Selected() const
{
    const QModelIndex cur = JobList->currentIndex();
    // The current index can outlive clearSelection, so the row must be selected as well; otherwise
    // "Confirm" could act on a job that no longer looks chosen.
    if (!cur.isValid() || !JobList->selectionModel()->isRowSelected(cur.row(), QModelIndex()))
        return nullptr;
    return rows.At(cur.row());
}

// Handles a click on any spot of the grid. A job row is remembered, selected and shown in the main
// window, and gets the button. A group row or empty space (-1, for which At gives null) forgets
// the job and empties the main window's display.
void TFDespatcherCheckList::JobListClick(int viewRow)
{
    btnConfirm->hide();
    const TCheckListRow *r = rows.At(viewRow);
    if (r && !r->group && r->job) {
        m_selectedBook = r->job->book;
        m_selectedBday = r->job->bday;
        JobList->selectRow(viewRow);
        if (FQivDespatch) {
            // The main window shows the handler's own row.
            TListJob *live = JobListHandler ? JobListHandler->GetJob(m_selectedBook, m_selectedBday) : nullptr;
            FQivDespatch->ShowJob(live, true, false);
        }
        // Finds the row again by its key, so nothing here relies on r after the call into the main
        // window.
        ShowConfirmButton();
        return;
    }
    m_selectedBook = m_selectedBday = 0;
    if (FQivDespatch)
        FQivDespatch->ShowJob(static_cast<TListJob *>(nullptr), true, false);
}

void TFDespatcherCheckList::PlaceConfirm()
{
    // A hidden button is left alone, so this can follow each scroll and resize without bringing it
    // up.
    if (!btnConfirm->isVisible())
        return;
    const int at = rows.FindJob(m_selectedBook, m_selectedBday);
    // The job has left the list, so there is no row for the button to stand on.
    if (at < 0) {
        btnConfirm->hide();
        return;
    }
    // The column at the view's left edge is used, so the button stays in sight when the grid is
    // scrolled sideways; qMax covers the -1 given when no column is there.
    const int column = qMax(0, JobList->horizontalHeader()->logicalIndexAt(0));
    const QRect cell = JobList->visualRect(model->index(at, column));
    // Sits at the foot of the job row: with the button 21 high and 2 pixels left free, its top is
    // 23 pixels above the row's end.
    btnConfirm->move(cell.left() + 3, cell.top() + JobRowHeight - btnConfirm->height() - 2);
}

void TFDespatcherCheckList::ShowConfirmButton()
{
    if (rows.FindJob(m_selectedBook, m_selectedBday) < 0)
        return;
    // The button must be shown before it is placed, because PlaceConfirm returns at once for a
    // hidden one.
    btnConfirm->show();
    btnConfirm->raise();
    PlaceConfirm();
}

void TFDespatcherCheckList::RadioButton1Click()
{
    // Only the first button is read; the click handlers have already set the second to its
    // opposite. The remembered job is then selected again at its new position.
    rows.byDriver = RadioButton1->isChecked();
    AddGroups();
    const int at = rows.FindJob(m_selectedBook, m_selectedBday);
    if (at >= 0) {
        JobList->selectRow(at);
        PlaceConfirm();
    }
}

void TFDespatcherCheckList::btnConfirmClick()
{
    // Hidden before anything is sent, so a second click cannot send the request again during the
    // wait. After a refusal it stays hidden until the job is clicked once more.
    btnConfirm->hide();
    const TCheckListRow *r = Selected();
    if (!r || r->group || !r->job || !FQivP)
        return;
    // The link pumps events while it waits: the key and driver go first.
    const int book = r->job->book;
    const int bday = r->job->bday;
    const int driver = r->job->drno;
    TFQivP *link = FQivP;
    // Starts a new request on the shared link; the job element is added below its root. Booking
    // number and day together name the job, the day going out as a date and not as a day number.
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node job = link->xml.document_element().append_child("job");
    SetAttr(job, "command", "mask");
    SetAttrInt(job, "book", book);
    SetAttr(job, "bday", DayNumberToDateAttr(bday));
    SetAttrInt(job, "driver", driver);
    SetAttr(job, "optr", OperatorName);
    SetAttr(job, "mask", "clear");
    SetAttr(job, "mode", "despatchchecklist");
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    // A refused request ends here with its reason, so no note claims a check that was not made.
    if (!j) {
        ShowErrorMessage(QStringLiteral("The job could not be checked off.\r") + j.reason);
        return;
    }
    // The note goes out as a second request on the same link, under the key copied before the
    // first one. Code and operator name are cut to 10 and 20 characters, while the text holds the
    // name in full.
    TNote note;
    note.created = ServerNow();
    note.code = PrefDefaultNoteCode.left(10);
    note.note = QStringLiteral("Despatcher %1 checked job off despatcher check list").arg(OperatorName);
    note.optr = OperatorName.left(20);
    note.driver = 0;
    // The job is checked off whatever becomes of its note; a note not filed
    // is said.
    if (!link->AddQivPNote(book, bday, &note))
        ShowErrorMessage(
            RefusalText(QStringLiteral("Job %1 was checked off but its note was not added.").arg(book), NoteRefusalOf(link)));
}

// ---------------------------------------------------------------------------
// Entry

void ShowDespatcherCheckList()
{
    // A second call brings the open window to the front, so there is at most one list and one
    // listener at work.
    if (!g_checkListWindow) {
        g_checkListWindow = new TFDespatcherCheckList(FQivDespatch);
        if (FQivDespatch) {
            const QRect main = FQivDespatch->frameGeometry();
            // Moving sets the top left corner, so half the window's size is taken from the centre:
            // with the main window centred on 960, 540 and a size of 933 by 579, it lands at 494,
            // 251. Without a main window the position is left to the system.
            g_checkListWindow->move(main.center() - QPoint(g_checkListWindow->width() / 2, g_checkListWindow->height() / 2));
        }
        g_checkListWindow->show();
        return;
    }
    BringToFront(g_checkListWindow);
}

// Hooks both check list screens into the service tables through which the rest of the program
// opens them; it has to run before either is asked for.
void RegisterCheckListScreens()
{
    ShellServices.onShowDespatcherCheckList = ShowDespatcherCheckList;
    ScreenServices.onShowDriverChecklist = ShowDriverChecklist;
}
