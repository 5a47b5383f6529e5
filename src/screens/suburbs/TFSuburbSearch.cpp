/*
 * Shows a drop-down list of suburbs under an edit and moves its current row as the user types.
 * RunSearch places and shows the window on the first call and on later calls looks for the text,
 * while ChooseList decides which list is loaded. The rows are read straight from the global
 * SuburbList, so whoever refills or sorts it must call RePopulateGrid afterwards, and the order
 * must agree with postcodeSearch because the search walks rely on it. m_row is the current choice;
 * AcceptSelection passes its suburb to the callback given to InitSearch.
 */
#include "screens/suburbs/TFSuburbSearch.h"

#include "core/Globals.h"
#include "core/TextHelpers.h"
#include "core/Themes.h"

#include <QAbstractTableModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The grid's rows: SuburbList entries read where they stand, so 25,000
// suburbs make no items. The row count is taken when the grid is refilled.
class TSuburbSearchModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    // A table has no child rows, so a valid parent gets 0; the same holds for the columns.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Tested against the list as it is now, not against rows: the global list may have become
        // shorter since the last refill.
        if (role != Qt::DisplayRole || !SuburbList || index.row() >= SuburbList->size())
            return {};
        const TSuburb &s = *SuburbList->at(index.row());
        if (index.column() == 0)
            return s.name.str();
        if (UsaSettings)
            return s.abbrev.str();
        // A postcode of 0 is shown as a blank cell.
        return s.postcode != 0 ? QString::number(s.postcode) : QString();
    }
    void refill()
    {
        // The reset makes the view drop all it knew of the old rows, which is needed as the list
        // may have been replaced or sorted anew.
        beginResetModel();
        rows = SuburbList ? int(SuburbList->size()) : 0;
        endResetModel();
    }
    int rows = 0;
};

namespace {

// About 0.82, used while the pop-up is not the active window; event switches to full opacity when
// it becomes active.
constexpr double InactiveOpacity = 210.0 / 255.0;
// The walks compare name prefixes in the order SortSuburbs sorts names (only
// a..z folded to capitals, CompareFolded), or they would stop at the wrong row.

} // namespace

// Where the pop-up may lie, as a function that can be replaced. Without a screen a desktop of 1024
// by 768 is assumed.
std::function<QRect()> TFSuburbSearch::Desktop = [] {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
};

TFSuburbSearch::TFSuburbSearch(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FSuburbSearch"));
    // The focus has to stay in the edit when the list appears, or typing would be interrupted.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(InactiveOpacity);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new TSuburbSearchModel(this);
    StringGrid = new QTableView(this);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    StringGrid->setModel(m_model);
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    // Rows of one fixed height spare the view from measuring thousands of them.
    StringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid->verticalHeader()->setDefaultSectionSize(18);
    StringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid->setWordWrap(false);
    StringGrid->setColumnWidth(0, 141);
    StringGrid->setColumnWidth(1, 59);
    layout->addWidget(StringGrid);
    resize(207, 141);
    StringGrid->installEventFilter(this);
    connect(StringGrid, &QTableView::doubleClicked, this, [this] { AcceptSelection(); });
    // Follows clicks and arrow keys in the grid. An invalid index is ignored, so losing the view's
    // current index does not lose m_row.
    connect(StringGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_row = current.row();
            });
}

// Shares the grid's width, less 10, three to one between the columns. A grid 207 wide leaves 197,
// giving 147 and 49 after rounding down.
void TFSuburbSearch::SetWidths()
{
    const int w = StringGrid->width() - 10;
    StringGrid->setColumnWidth(0, int(std::floor(w * 0.75)));
    StringGrid->setColumnWidth(1, int(std::floor(w * 0.25)));
}

void TFSuburbSearch::InitSearch(int company, bool forceValidSelection, PSuburbSearchCallback callback)
{
    forceValid = forceValidSelection;
    scallback = std::move(callback);
    comp = company;
    // Must agree with the flag passed to FillSuburbList, because ChooseList refills only when
    // allSuburbs changes.
    allSuburbs = false;
    FillSuburbList(comp, false);
    SortSuburbs(comp, 0);
    // Goes with sort order 0, by name; order 1 is by postcode. RunSearch picks its way of
    // comparing by this flag.
    postcodeSearch = false;
    SetWidths();
    RePopulateGrid();
}

// Does nothing if the order is already by postcode, which saves a sort. The row number is kept,
// not the suburb, so after the sort the same row can hold another suburb.
void TFSuburbSearch::SetPostcodeSearch()
{
    if (postcodeSearch)
        return;
    postcodeSearch = true;
    SortSuburbs(comp, 1);
    RePopulateGrid();
}

void TFSuburbSearch::SetNameSearch()
{
    if (!postcodeSearch)
        return;
    postcodeSearch = false;
    SortSuburbs(comp, 0);
    RePopulateGrid();
}

// Shows the list anew and puts the current index back on m_row, with signals blocked as the row
// has not changed. If the list is now too short for m_row, no row is selected and currentSuburb
// returns null.
void TFSuburbSearch::RePopulateGrid()
{
    m_model->refill();
    // A refill drops the view's current index; the row itself stays.
    if (m_row >= 0 && m_row < m_model->rows) {
        const QSignalBlocker block(StringGrid->selectionModel());
        StringGrid->selectionModel()->setCurrentIndex(m_model->index(m_row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// m_row is stored even when it is out of range; currentSuburb then returns null.
void TFSuburbSearch::selectRow(int row)
{
    m_row = row;
    if (row >= 0 && row < m_model->rows) {
        StringGrid->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        StringGrid->scrollTo(m_model->index(row, 0));
    }
}

TSuburbPtr TFSuburbSearch::currentSuburb() const
{
    if (!SuburbList || m_row < 0 || m_row >= SuburbList->size())
        return nullptr;
    return SuburbList->at(m_row);
}

// Loads the list the text asks for and returns the text to look for. A leading '+' switches
// allSuburbs on and is cut off, so "+Syd" searches for "Syd"; once the '+' is deleted the ordinary
// list comes back.
QString TFSuburbSearch::ChooseList(QLineEdit *edit, bool alwaysRepopulate)
{
    const QString text = edit->text();
    QString search;
    bool changed = false;
    if (!text.isEmpty() && text.at(0) == QLatin1Char('+')) {
        if (!allSuburbs) {
            allSuburbs = true;
            FillSuburbList(comp, true);
            changed = true;
        }
        search = text.mid(1, 999);
    } else {
        if (allSuburbs) {
            allSuburbs = false;
            FillSuburbList(comp, false);
            changed = true;
        }
        search = text;
    }
    // RunSearch dereferences SuburbList right after this call, so a missing list is loaded here.
    if (!SuburbList) {
        FillSuburbList(comp, allSuburbs);
        changed = true;
    }
    // Most keystrokes leave the list as it is, and the grid is then not reset.
    if (alwaysRepopulate || changed)
        RePopulateGrid();
    return search;
}

void TFSuburbSearch::RunSearch(QLineEdit *edit)
{
    if (!edit)
        return;
    if (!isVisible()) {
        // Has to be set before Move, which returns at once without it; AcceptSelection later
        // passes it to the callback.
        MyControl = edit;
        // Its dialog coming up (or back) brings the list up with it.
        if (QWidget *dialog = edit->window(); dialog != this)
            dialog->installEventFilter(this);
        // Forced, because Move otherwise ignores a hidden window.
        Move(true);
        // A pop-up made after its dialog was coloured: the theme in force.
        ApplyTheme(this);
        show();
        edit->setFocus();
        const QString search = ChooseList(edit, true);
        // If the current row already begins with the text, it is kept: with "New" typed and the
        // row on Newtown, no search moves it to another name in New.
        if (forceValid && !search.isEmpty() && SuburbList && m_row >= 0 && m_row < SuburbList->size()
            && SuburbList->at(m_row)->name.str().left(search.size()).compare(search, Qt::CaseInsensitive) == 0)
            return;
        SetWidths();
        // The window is visible now, so this nested call skips the first-show branch and does the
        // search.
        RunSearch(edit);
        return;
    }
    // Each keystroke keeps the list in front of what is typed.
    raise();
    if (!edit->text().trimmed().isEmpty()) {
        // The walk starts near the current row instead of at the top, since a further letter
        // seldom moves it far.
        const int start = std::max(m_row - 1, 0);
        const QString search = ChooseList(edit, false);
        const QList<TSuburbPtr> &list = *SuburbList;
        // ChooseList may just have loaded a shorter list, or an empty one, so start can lie past
        // its end.
        if (start < list.size()) {
            int found = -1;
            if (postcodeSearch) {
                bool ok = false;
                // Text that is not a number counts as 0.
                int n = search.trimmed().toInt(&ok);
                if (!ok)
                    n = 0;
                if (n < list.at(start)->postcode) {
                    for (int i = start - 1; i >= 0 && found < 0; --i)
                        if (list.at(i)->postcode < n)
                            found = i;
                } else {
                    // Stops at the first postcode not below the number: with 2000, 2010 and 2026,
                    // typing 2011 from the first row gives 2026.
                    for (int i = start; i < list.size() && found < 0; ++i)
                        if (list.at(i)->postcode >= n)
                            found = i;
                }
            } else {
                // The name's start against the search, read in place from
                // the stored name (no text made per name walked over).
                auto prefixAgainstSearch = [&](int i) { return CompareNameStart(*list.at(i), search); };
                if (prefixAgainstSearch(start) > 0) {
                    for (int i = start - 1; i >= 0 && found < 0; --i)
                        if (prefixAgainstSearch(i) < 0)
                            found = i;
                } else {
                    // Stops at the first name whose start is not below the search. With Auburn,
                    // Bondi and Coogee and the row on Auburn, "Co" finds Coogee, and so does "Bz",
                    // which matches nothing. Past the last name found stays -1 and the row stays
                    // where it was.
                    for (int i = start; i < list.size() && found < 0; ++i)
                        if (prefixAgainstSearch(i) >= 0)
                            found = i;
                }
            }
            if (found >= 0)
                selectRow(found);
        }
    }
    // Needed for blank text, which skips the search above: deleting a lone '+' has to bring the
    // ordinary list back. After a search it finds nothing to change.
    ChooseList(edit, false);
}

// The window is only hidden, so m_row and the callback survive, and the next RunSearch places and
// shows it again.
void TFSuburbSearch::HideSearch()
{
    if (isVisible())
        hide();
}

void TFSuburbSearch::Move(bool force)
{
    if ((!force && !isVisible()) || !MyControl)
        return;
    const QPoint p = MyControl->mapToGlobal(QPoint(0, MyControl->height()));
    const QRect desk = Desktop();
    int x = p.x();
    int y = p.y();
    // Pushed left to end at the desktop's right edge: at x 900, a window 207 wide on a desktop
    // 1024 wide moves to 817.
    if (x + width() >= desk.x() + desk.width())
        x = desk.x() + desk.width() - width();
    // No room below, so the list goes above the edit. With the edit 21 high and its bottom at 700,
    // a list 141 high on a desktop 768 high gets 700 - 21 - 141 - 1 = 537, and the move below
    // makes it 536.
    if (y + height() >= desk.y() + desk.height())
        y = y - MyControl->height() - height() - 1;
    move(x, y - 1);
}

// Without a current suburb it only hides the list. HideSearch runs after the callback, which may
// close the dialog, so this object must still exist when the callback returns.
void TFSuburbSearch::AcceptSelection()
{
    const TSuburbPtr s = currentSuburb();
    if (scallback && s)
        scallback(MyControl.data(), s);
    HideSearch();
}

bool TFSuburbSearch::eventFilter(QObject *watched, QEvent *event)
{
    // Shown as its dialog is, the list can be stacked below the window the
    // dialog was opened from (a window manager puts the dialog up after it);
    // once the dialog is up and active the list is raised in front of it.
    if (event->type() == QEvent::WindowActivate && MyControl && watched == MyControl->window() && isVisible())
        raise();
    if (watched == StringGrid) {
        // Return is caught before the table view can handle it; Escape acts on release, not on
        // press.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                AcceptSelection();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                HideSearch();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Handles the same keys when they reach the window itself instead of the grid. Activation changes
// only the opacity and still goes on to QWidget.
bool TFSuburbSearch::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        setWindowOpacity(1.0);
        break;
    case QEvent::WindowDeactivate:
        setWindowOpacity(InactiveOpacity);
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AcceptSelection();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            HideSearch();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
