#pragma once
// Small helpers shared by the units of the pricing summary.

#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "core/Themes.h"
#include "platform/WindowShowing.h"
#include "frames/joblist/JobListStyle.h"
#include "commands/CommandServices.h"
#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "commands/SignatureUpload.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/ShapedText.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "platform/Colour.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/Scanner.h"
#include "screens/common/TDialogFields.h"
#include "screens/pricing/TClosedJobWorker.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {


QPointer<TFPricingSummaryPardo2> g_pricingSummaryWindow;

const char *const BlankFormat = " ";

// Paints every cell of the grid itself: colours by the row's state, text at
// 3, 3 on one line with an ellipsis, bold for the current row and the
// customer columns.
class TSummaryDelegate : public QStyledItemDelegate
{
public:
    explicit TSummaryDelegate(TFPricingSummaryPardo2 *window) : QStyledItemDelegate(window), m_window(window) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TFPricingSummaryPardo2 &w = *m_window;
        const int n = index.row();
        QColor background = option.palette.color(QPalette::Base);
        QColor font = option.palette.color(QPalette::Text);
        bool bold = false;
        QString text;
        const TListJob *shown = n >= 0 && n < w.filteredList.size() ? w.filteredList[n] : nullptr;
        if (shown) {
            const TListJob &row = *shown;
            const int kind = w.KindOfColumn(index.column());
            // The row's own rules hold for all its cells: once a paint.
            if (m_rowPaint != w.paintSerial || m_row != &row || m_rowIndex != n || w.paintSerial == 0) {
                m_rowPaint = w.paintSerial;
                m_row = &row;
                m_rowIndex = n;
                m_rowBack = m_rowFont = PrefNoColour;
                SummaryRowColours(row, w.paintNow > 0 ? w.paintNow : ServerNow(), m_rowBack, m_rowFont);
                m_rowCurrent = w.ps_grid->currentIndex().row() == n;
            }
            TSummaryCellState cell;
            cell.kind = kind;
            cell.openedRow = m_rowCurrent && w.rowDetails->isVisible();
            cell.multiSelected = w.MultiSelect() && (option.state & QStyle::State_Selected);
            TColor b = m_rowBack, f = m_rowFont;
            SummaryCellOverrides(row, cell, b, f);
            if (b != PrefNoColour)
                background = ColorToQColor(b);
            if (f != PrefNoColour)
                font = ColorToQColor(f);
            bold = SummaryCellBold(kind, m_rowCurrent);
            text = SummaryCellText(row, kind);
        }
        const QRect r = option.rect;
        if (!m_fontsReady || !(m_fontsFor == option.font)) {
            m_fontsReady = true;
            m_fontsFor = option.font;
            m_fonts[0] = m_fonts[1] = option.font;
            m_fonts[1].setBold(true);
        }
        if (background != m_penFor[0] || font != m_penFor[1]) {
            m_penFor[0] = background;
            m_penFor[1] = font;
            // A site's text colour rule may meet a background rule that hides it.
            m_pen = LegibleVariant(background, ReadableText(background, font));
        }
        p->save();
        p->fillRect(r.adjusted(-5, 0, 0, 0).intersected(option.rect.adjusted(-5, 0, 0, 0)), background);
        if (!text.isEmpty()) {
            p->setFont(m_fonts[bold ? 1 : 0]);
            p->setPen(m_pen);
            // At 3, 3 on one line, ending in an ellipsis when it does not
            // fit; laid out once for its font and width.
            DrawTextLine(p, QRect(r.left() + 3, r.top() + 3, qMax(0, r.width() - 4), qMax(0, r.height() - 3)),
                         Qt::AlignLeft | Qt::AlignTop, text);
        }
        p->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *e = new QLineEdit(parent);
        e->setProperty("summaryRow", index.row());
        e->setProperty("summaryColumn", index.column());
        return e;
    }
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect.left(), option.rect.top(), option.rect.width(), m_window->defaultRowHeight);
    }

protected:
    // Tab, Enter, Up and Down commit the typed text: the cell goes back to
    // the row's value and the job is priced with the edit.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QLineEdit *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
                key == Qt::Key_Up || key == Qt::Key_Down) {
                const QString text = editor->text();
                const int n = editor->property("summaryRow").toInt();
                const int column = editor->property("summaryColumn").toInt();
                TFPricingSummaryPardo2 *w = m_window;
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (!text.isEmpty() && n >= 0 && n < w->filteredList.size() && column < w->gridColumns.size()) {
                    const int book = w->filteredList.Book(n), bday = w->filteredList.Bday(n);
                    const QString caption = w->gridColumns[column];
                    QTimer::singleShot(0, w, [w, book, bday, caption, text] { w->CommitEdit(book, bday, caption, text); });
                }
                return true;
            }
            if (key == Qt::Key_Escape) {
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TFPricingSummaryPardo2 *m_window;
    // What the current paint worked out already.
    mutable quint64 m_rowPaint = 0;
    mutable const TListJob *m_row = nullptr;
    mutable int m_rowIndex = -1;
    mutable bool m_rowCurrent = false;
    mutable TColor m_rowBack = PrefNoColour, m_rowFont = PrefNoColour;
    mutable bool m_fontsReady = false;
    mutable QFont m_fontsFor, m_fonts[2];
    mutable QColor m_penFor[2], m_pen;
};

inline QString StyleOf(const QColor &back, const QColor &text = QColor())
{
    QString s = QStringLiteral("background-color: %1;").arg(back.name());
    if (text.isValid())
        s += QStringLiteral(" color: %1;").arg(text.name());
    return s;
}

// Property of a money box of the row details: its colour in Classic.
constexpr const char *MoneyColourProperty = "moneyColour";

// A money box of the row details in its colour with black text; in Dark Mode
// a pale one (the grey, the money green) in a dark shade of its hue with
// the lists' light text, so that no light box stands on the dark panel; a
// strong one (a margin's red, yellow or green) stays as it is.
inline void PaintMoneyBox(QWidget *box, const QColor &classic)
{
    box->setProperty(MoneyColourProperty, classic);
    QColor back = classic, text = Qt::black;
    if (CurrentTheme == 0 && classic.hsvSaturationF() < 0.45 && classic.lightness() > 150) {
        back = ThemeRowShade(classic);
        text = LegibleOn(back, ThemeColour(ThemeTagGrid + 1));
    }
    const QString sheet = StyleOf(back, text);
    if (box->styleSheet() != sheet)
        box->setStyleSheet(sheet);
}

}  // namespace
