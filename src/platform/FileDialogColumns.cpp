#include "platform/FileDialogColumns.h"

#include "platform/WindowShowing.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QMargins>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

// The model's columns: names first, dates last.
constexpr int NameColumn = 0;
constexpr int DateColumn = 3;

// The narrowest the names column is made to give room to the others.
int LeastNameWidth(const QTreeView *view)
{
    return std::max(view->header()->sectionSizeHint(NameColumn), view->fontMetrics().averageCharWidth() * 12);
}

// The width a cell of `view` needs for `text`: the text and the margins the
// style keeps at each side of a cell's text.
int CellWidth(const QTreeView *view, const QString &text)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

// The widest date the model writes (its dates are the system locale's short
// form): two-digit day, month and hour.
int DateWidth(const QTreeView *view)
{
    const QDateTime wide(QDate(2000, 12, 28), QTime(23, 58));
    return CellWidth(view, QLocale::system().toString(wide, QLocale::ShortFormat));
}

// The width column `c` needs: its heading (in bold too where the header
// marks a selected row's sections so), its widest entry in view and, for the
// dates, the widest date.
int NeededWidth(const QTreeView *view, int c)
{
    const QHeaderView *header = view->header();
    int width = header->sectionSizeHint(c);
    if (header->highlightSections()) {
        QFont bold = header->font();
        bold.setBold(true);
        const QString heading = header->model()->headerData(c, Qt::Horizontal).toString();
        width += QFontMetrics(bold).horizontalAdvance(heading) - header->fontMetrics().horizontalAdvance(heading);
    }
    // (Public as a view's; the tree's own measure of the entries in view.)
    width = std::max(width, static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(c));
    if (c == DateColumn)
        width = std::max(width, DateWidth(view));
    return width;
}

class TFileDialogColumns : public QObject
{
public:
    TFileDialogColumns(QFileDialog *dialog)
        : QObject(dialog), dialog_(dialog)
    {
        settle_.setSingleShot(true);
        settle_.setInterval(0);
        connect(&settle_, &QTimer::timeout, this, [this] { Fit(); });
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // As it shows: after the program has placed it (platform/
        // WindowShowing.h), before it is on the screen. (The type first: a
        // dialog being destroyed, no longer a file dialog, still sends
        // events.)
        if (event->type() == QEvent::Show && watched == parent()) {
            Watch();
            Fit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The model's changes (a folder listed, its entries and their details
    // come in batches) fit the columns again once per turn of the event loop.
    void Watch()
    {
        if (model_)
            return;
        model_ = dialog_->findChild<QFileSystemModel *>();
        if (!model_)
            return;
        connect(model_, &QFileSystemModel::directoryLoaded, &settle_, qOverload<>(&QTimer::start));
        connect(model_, &QAbstractItemModel::rowsInserted, &settle_, qOverload<>(&QTimer::start));
        connect(model_, &QAbstractItemModel::layoutChanged, &settle_, qOverload<>(&QTimer::start));
        connect(model_, &QAbstractItemModel::dataChanged, &settle_, qOverload<>(&QTimer::start));
    }

    void Fit()
    {
        auto *view = dialog_->findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!view)
            return;
        QHeaderView *header = view->header();
        const int count = header->count();
        int last = -1;
        for (int c = 0; c < count; ++c)
            if (!header->isSectionHidden(c))
                last = c;
        if (last <= NameColumn)
            return;
        // The columns after the names at their widths; the last one is
        // stretched over what the others leave, so its width is what it needs.
        std::vector<int> wanted(count, 0);
        int total = 0;
        for (int c = 0; c < count; ++c) {
            if (header->isSectionHidden(c))
                continue;
            if (c == NameColumn)
                wanted[c] = header->sectionSize(c);
            else if (c == last && header->stretchLastSection())
                wanted[c] = NeededWidth(view, c);
            else
                wanted[c] = std::max(header->sectionSize(c), NeededWidth(view, c));
            total += wanted[c];
        }
        const int lastSized = header->stretchLastSection() ? last - 1 : last;
        for (int c = NameColumn + 1; c <= lastSized; ++c)
            if (!header->isSectionHidden(c) && header->sectionSize(c) != wanted[c])
                header->resizeSection(c, wanted[c]);
        // A vertical scroll bar takes room from the columns when the entries
        // outgrow the view: kept free before it shows.
        const int scrollBar = view->verticalScrollBar()->isVisible() ? 0 : view->verticalScrollBar()->sizeHint().width();
        auto shortfall = [&] { return total + scrollBar - view->viewport()->width(); };
        // The window grows to the width the columns need, within its screen,
        // about the middle it had (where it was centred as it showed); the
        // layout may share the growth with the places list, so measured again
        // after each step.
        const QScreen *screen = dialog_->screen();
        const int screenWidth = screen ? screen->availableGeometry().width() : dialog_->width();
        const QMargins frame = ExpectedFrame(dialog_);
        const QPoint middle = dialog_->frameGeometry().center();
        const bool fixedSize = dialog_->isMaximized() || dialog_->isFullScreen();
        bool grown = false;
        for (int step = 0; step < 4 && !fixedSize && shortfall() > 0; ++step) {
            const int grow = std::min(shortfall(), screenWidth - frame.left() - frame.right() - dialog_->width());
            if (grow <= 0)
                break;
            const int oldWidth = dialog_->width();
            dialog_->resize(oldWidth + grow, dialog_->height());
            if (dialog_->width() == oldWidth)
                break;
            grown = true;
        }
        if (grown)
            CentreFrameAt(dialog_, middle);
        // What the screen cannot give, the names give up.
        if (const int still = shortfall(); still > 0) {
            const int names = std::max(LeastNameWidth(view), header->sectionSize(NameColumn) - still);
            header->resizeSection(NameColumn, names);
        }
    }

    QPointer<QFileDialog> dialog_;
    QPointer<QFileSystemModel> model_;
    QTimer settle_;
};

} // namespace

void FitFileDialogColumns(QFileDialog *dialog)
{
    if (dialog)
        new TFileDialogColumns(dialog);
}
