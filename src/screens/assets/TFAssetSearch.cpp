/*
 * Offers a floating two-column list of asset codes and names that follows the typing in an edit
 * box and hands back the chosen asset. InitSearch has to run first: it stores the callback and
 * fills m_list and the grid together, so a grid row number is also an index into m_list. RunSearch
 * on a hidden pop-up remembers the edit and shows the list; on a visible one it moves the
 * selection instead. Enter and a double click both end in AcceptSelection, which calls back with
 * the remembered edit and then hides the pop-up.
 */
#include "screens/assets/TFAssetSearch.h"

#include "core/Themes.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The width is a minimum that FitTexts exceeds for long texts; the height stays fixed, and further
// rows are reached by scrolling.
constexpr int PopupWidth = 207;
constexpr int PopupHeight = 141;
constexpr double InactiveOpacity = 210.0 / 255.0;

} // namespace

TFAssetSearch::TFAssetSearch(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FAssetSearch"));
    // Shown beside the dialog without taking the activation from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(PopupWidth, PopupHeight);
    setWindowOpacity(InactiveOpacity);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StringGrid = new QTableWidget(0, 2, this);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    StringGrid->verticalHeader()->setDefaultSectionSize(18);
    StringGrid->verticalHeader()->setMinimumSectionSize(5);
    StringGrid->setColumnWidth(0, 69);
    StringGrid->setColumnWidth(1, 131);
    StringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    StringGrid->setShowGrid(false);
    StringGrid->setWordWrap(false);
    layout->addWidget(StringGrid);
    // Once the table has the focus, key presses go to it first; the filter catches Enter and
    // Escape before the table handles them.
    StringGrid->installEventFilter(this);
    connect(StringGrid, &QTableWidget::cellDoubleClicked, this, [this] { AcceptSelection(); });
}

void TFAssetSearch::InitSearch(bool trailer, bool forceValidSelection, PAssetSearchCallback callback)
{
    m_trailer = trailer;
    m_force = forceValidSelection;  // kept; the pop-up does not act on it
    m_callback = std::move(callback);
    m_list.clear();
    // The entries are borrowed pointers, valid only while AllAssets keeps those assets, so the
    // list has to be filled again when AllAssets is rebuilt.
    for (const TAssetPtr &a : std::as_const(AllAssets)) {
        const bool isTrailer = a->acat.str().compare(QLatin1String("TRAILER"), Qt::CaseInsensitive) == 0;
        if (isTrailer == trailer)
            m_list << a.get();
    }
    // FollowRow depends on this order, since it stops at the first code that is not below the
    // typed text. The stable sort keeps codes that differ only in case in their AllAssets order.
    std::stable_sort(m_list.begin(), m_list.end(), [](const TAsset *x, const TAsset *y) {
        return x->code.str().compare(y->code.str(), Qt::CaseInsensitive) < 0;
    });
    StringGrid->clearContents();
    StringGrid->setRowCount(int(m_list.size()));
    for (int r = 0; r < m_list.size(); ++r) {
        StringGrid->setItem(r, 0, new QTableWidgetItem(m_list.at(r)->code.str()));
        StringGrid->setItem(r, 1, new QTableWidgetItem(m_list.at(r)->name.str()));
    }
    FitTexts();
}

// Starts again from the design widths on each call, so the pop-up can shrink back after a list
// with long texts. For example, codes needing 90 pixels and names within 131 total 221; with a 17
// pixel scroll bar and a 2 pixel frame the pop-up becomes 240 wide instead of 207.
void TFAssetSearch::FitTexts()
{
    // Each column as wide as its design, or as its widest code or name needs;
    // the pop-up as wide as its design, or as its columns and scroll bar need.
    const QFontMetrics fm(StringGrid->font());
    const int margin = 2 * (StringGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, StringGrid) + 1);
    const int design[2] = {69, 131};
    int total = 0;
    for (int c = 0; c < 2; ++c) {
        int width = design[c];
        for (int r = 0; r < StringGrid->rowCount(); ++r)
            if (const QTableWidgetItem *item = StringGrid->item(r, c))
                width = std::max(width, fm.horizontalAdvance(item->text()) + margin);
        StringGrid->setColumnWidth(c, width);
        total += width;
    }
    const int bar = StringGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid);
    const int frame = 2 * StringGrid->frameWidth();
    setFixedSize(std::max(PopupWidth, total + bar + frame), PopupHeight);
}

// With the codes AB1, AC2 and B10, typing "ac" gives row 1 (equal prefix), "ad" gives row 2 (the
// next code above it) and "c" gives -1.
int TFAssetSearch::FollowRow(const QString &text) const
{
    if (text.trimmed().isEmpty() || m_list.isEmpty())
        return -1;
    const int n = int(text.size());
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list.at(i)->code.str().left(n).compare(text, Qt::CaseInsensitive) >= 0)
            return i;
    return -1;
}

void TFAssetSearch::RunSearch(QLineEdit *edit)
{
    if (!edit)
        return;
    if (!isVisible()) {
        m_edit = edit;
        // A pop-up made after its dialog was coloured: the theme in force,
        // its texts measured in the font it gives.
        ApplyTheme(this);
        FitTexts();
        // Placement works with the current size, so FitTexts has to come before this. The move is
        // forced because the pop-up is not visible yet.
        Move(true);
        show();
        raise();
        // Gives activation and focus back to the edit, so that typing goes on there while the list
        // is open.
        edit->activateWindow();
        edit->setFocus();
        return;
    }
    // A result of -1 leaves the present selection as it is.
    const int row = FollowRow(edit->text());
    if (row >= 0)
        StringGrid->selectRow(row);
}

void TFAssetSearch::HideSearch()
{
    if (isVisible())
        hide();
}

// On a 1920 by 1080 screen, a 207 by 141 pop-up for a 20 pixel high edit with its bottom left at
// (1800, 1000) would cross both edges: x becomes 1920 - 207 = 1713, and y becomes 1000 - 20 - 141
// - 1 = 838, returned as 837, which puts the list just above the edit.
QPoint TFAssetSearch::Placement(QPoint bottomLeft, int editHeight, QSize popup, QSize available)
{
    int x = bottomLeft.x(), y = bottomLeft.y();
    if (x + popup.width() >= available.width())
        x = available.width() - popup.width();
    if (y + popup.height() >= available.height())
        y = y - editHeight - popup.height() - 1;
    return {x, y - 1};
}

void TFAssetSearch::Move(bool force)
{
    if ((!force && !isVisible()) || !m_edit)
        return;
    const QPoint bottomLeft = m_edit->mapToGlobal(QPoint(0, m_edit->height()));
    QScreen *screen = m_edit->screen() ? m_edit->screen() : QGuiApplication::primaryScreen();
    // Without a screen the huge size keeps Placement from shifting the pop-up at all.
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1 << 20, 1 << 20);
    move(Placement(bottomLeft, m_edit->height(), size(), available));
}

int TFAssetSearch::CurrentRow() const { return StringGrid->currentRow(); }

TAsset *TFAssetSearch::SelectedAsset() const
{
    // The current row is -1 when nothing is selected, which gives a null asset.
    const int r = CurrentRow();
    return r >= 0 && r < m_list.size() ? m_list.at(r) : nullptr;
}

void TFAssetSearch::AcceptSelection()
{
    // The callback runs while the pop-up is still visible. Its edit argument is null if the edit
    // has been destroyed since, because m_edit is a QPointer.
    if (m_callback)
        if (TAsset *a = SelectedAsset())
            m_callback(m_edit.data(), a);
    HideSearch();
}

bool TFAssetSearch::event(QEvent *e)
{
    // Opaque while it is the active window, translucent otherwise.
    if (e->type() == QEvent::WindowActivate)
        setWindowOpacity(1.0);
    else if (e->type() == QEvent::WindowDeactivate)
        setWindowOpacity(InactiveOpacity);
    return QWidget::event(e);
}

void TFAssetSearch::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        AcceptSelection();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        HideSearch();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TFAssetSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == StringGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            // Returning true stops the table from handling the same key a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
