/*
 * Shows a frameless list of rates under an edit and moves its selection as the edit's text
 * changes. InitSearch builds a sorted list of pointers whose index equals the grid row, and the
 * search, the selection and the callback rely on that match. The first RunSearch only shows and
 * places the list, remembering the edit; later calls search from near the current selection.
 * Accepting a row passes its rate and the remembered edit to the callback, and the window turns
 * slightly transparent while it is not active.
 */
#include "screens/lookups/TFRateSearch.h"

#include "core/Themes.h"
#include "model/TRate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// About 0.82, used while the host window has the activation.
constexpr double kInactiveOpacity = 210.0 / 255.0;

// Used both for sorting and for searching; the two must order codes alike, or the walk in
// RunSearch would stop at wrong rows.
int CompareText(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive); }

} // namespace

TFRateSearch::TFRateSearch(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Showing the list must not take the activation from the window where the user is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("FRateSearch"));
    resize(288, 141);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StringGrid = new QTableWidget(1, 2, this);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    StringGrid->verticalHeader()->setDefaultSectionSize(18);
    StringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StringGrid->setWordWrap(false);
    // The filter sits on the grid and, below, on the pop-up itself, so Enter and Escape work
    // whichever of them has the focus.
    StringGrid->installEventFilter(this);
    layout->addWidget(StringGrid);
    installEventFilter(this);
    connect(StringGrid, &QTableWidget::cellDoubleClicked, this, [this] { AcceptSelection(); });
    setWindowOpacity(kInactiveOpacity);
}

TFRateSearch::~TFRateSearch() = default;

// The rates are kept as plain pointers and not copied. Null entries are left out, so row i of the
// grid is always ratelist[i].
void TFRateSearch::InitSearch(bool forceValidSelection, const TOwnedList<TRate> &rl, PRateSearchCallback callback)
{
    forceValid = forceValidSelection;
    scallback = std::move(callback);
    ratelist.clear();
    for (const auto &r : rl)
        if (r)
            ratelist.push_back(r.get());
    std::stable_sort(ratelist.begin(), ratelist.end(), [](const TRate *a, const TRate *b) {
        return CompareText(a->code, b->code) < 0;
    });
    StringGrid->clearContents();
    // An empty list still shows one blank row; SelectedRate gives null for it because the row is
    // not below the list's size.
    StringGrid->setRowCount(std::max<int>(1, int(ratelist.size())));
    for (int i = 0; i < int(ratelist.size()); ++i) {
        StringGrid->setItem(i, 0, new QTableWidgetItem(ratelist[i]->code.str()));
        StringGrid->setItem(i, 1, new QTableWidgetItem(ratelist[i]->desc.str()));
    }
    SetColumnWidths();
    SelectRow(0);
}

// Splits the width less 10 pixels into 15 and 85 percent, rounded down: a grid 288 wide gives 278,
// so 41 and 236. It is repeated after showing and moving, since the layout sets the grid's width.
void TFRateSearch::SetColumnWidths()
{
    const int w = StringGrid->width() - 10;
    StringGrid->setColumnWidth(0, int(std::floor(w * 0.15)));
    StringGrid->setColumnWidth(1, int(std::floor(w * 0.85)));
}

// Rows out of range are ignored and the selection stays.
void TFRateSearch::SelectRow(int row)
{
    if (row < 0 || row >= StringGrid->rowCount())
        return;
    StringGrid->setCurrentCell(row, 0);
    StringGrid->selectRow(row);
}

int TFRateSearch::SelectedRow() const { return StringGrid->currentRow(); }

const TRate *TFRateSearch::SelectedRate() const
{
    const int row = SelectedRow();
    return row >= 0 && row < int(ratelist.size()) ? ratelist[size_t(row)] : nullptr;
}

// Two jobs by state: a hidden list is shown and no search is made; a visible one searches for the
// text. Blank text leaves the selection alone.
void TFRateSearch::RunSearch(QLineEdit *edit)
{
    if (!isVisible()) {
        MyControl = edit;
        Move(true);
        // A pop-up made after its dialog was coloured: the theme in force.
        ApplyTheme(this);
        show();
        raise();
        SetColumnWidths();
        // Hands the activation and the focus back to the edit so that typing goes on there.
        if (MyControl) {
            MyControl->window()->activateWindow();
            MyControl->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!edit)
        return;
    const QString text = edit->text();
    if (text.trimmed().isEmpty())
        return;
    const int n = int(text.size());
    const int count = int(ratelist.size());
    // The search starts one row above the selection, as the text usually changes by a single
    // character. With no rates or just one there is nothing to move to, and the next check
    // returns.
    const int start = std::max(0, SelectedRow() - 1);
    if (start >= count - 1)
        return;
    // Codes are cut to the text's length, so "AB" compares equal to "AB12".
    auto prefix = [&](int i) { return ratelist[size_t(i)]->code.str().left(n); };
    // The text sorts before the starting row, so the walk goes up to the nearest smaller code and
    // selects the row after it. For codes A1, B1, C1, C2, D1 with D1 selected, "B" starts at C2,
    // passes C1 and B1, stops at A1 and selects B1.
    if (CompareText(text, prefix(start)) < 0) {
        for (int i = start - 1; i >= 0; --i) {
            if (CompareText(prefix(i), text) < 0) {
                SelectRow(i + 1);
                return;
            }
        }
        SelectRow(0);
        return;
    }
    // Otherwise the walk goes down to a code at or after the text; if all of them sort before it,
    // the selection stays.
    for (int i = start; i < count; ++i) {
        if (CompareText(prefix(i), text) >= 0) {
            SelectRow(i);
            return;
        }
    }
}

void TFRateSearch::HideSearch()
{
    if (isVisible())
        hide();
}

// Needs the edit remembered by RunSearch; without one, or once it is destroyed, the list stays
// where it is.
void TFRateSearch::Move(bool force)
{
    if (!force && !isVisible())
        return;
    if (!MyControl)
        return;
    QPoint p = MyControl->mapToGlobal(QPoint(0, MyControl->height()));
    QScreen *screen = QGuiApplication::screenAt(p);
    if (!screen)
        screen = MyControl->screen();
    // The virtual geometry spans all screens of the desktop, so the limits are the desktop's
    // edges, not those of one screen.
    const QRect desk = screen ? screen->virtualGeometry() : QRect();
    if (!desk.isEmpty()) {
        const int deskWidth = desk.x() + desk.width();
        const int deskHeight = desk.y() + desk.height();
        if (p.x() + width() >= deskWidth)
            p.setX(deskWidth - width());
        // Flips the list above the edit. With a desktop 1080 high, an edit 22 high ending at 1000
        // and a list 141 high, 1000 + 141 passes the edge, so y becomes 1000 - 22 - 141 - 1 = 836.
        if (p.y() + height() >= deskHeight)
            p.setY(p.y() - MyControl->height() - height() - 1);
    }
    move(p.x(), p.y() - 1);
    SetColumnWidths();
}

// With a callback the list does not hide itself; that is left to the host. The edit passed on is
// null if RunSearch never set one or it has been destroyed.
void TFRateSearch::AcceptSelection()
{
    if (!scallback) {
        hide();
        return;
    }
    const TRate *rate = SelectedRate();
    if (!rate)
        return;
    scallback(MyControl, *rate);
}

// Enter acts on the press and Escape on the release; both are used up here.
bool TFRateSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this || watched == StringGrid) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                AcceptSelection();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                hide();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFRateSearch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        setWindowOpacity(isActiveWindow() ? 1.0 : kInactiveOpacity);
    QWidget::changeEvent(event);
}
