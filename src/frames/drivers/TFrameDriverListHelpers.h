/*
 * Paints the cells of the driver list frame and supplies short lookups and widget builders for it.
 * TTileDelegate finds the driver behind a cell, gathers the frame's switches into a TTileState,
 * lets ComputeTile decide what to show and draws the result, while TListDelegate draws a cell from
 * what the model hands out through item roles. Both keep a plain pointer to the frame and read its
 * state at paint time, so a changed option or selection shows once the view is repainted. The
 * unnamed namespace gives each including unit its own copy.
 */
#pragma once
// Small helpers shared by the units of the driver list frame.

#include "frames/drivers/TFrameDriverList.h"
#include "core/GridLook.h"
#include "commands/DespatchCommands.h"
#include "core/ReplyJudgement.h"
#include "frames/joblist/ActionRefusals.h"
#include "core/CellInks.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/ZoneTables.h"
#include "model/DriverJobs.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {


// Base of the theme colour numbers for driver buttons: 100 is the normal face, 101 the normal
// text, 104 the selected face and 105 the selected text.
constexpr int TemplateTag = 100;

// Numbers past the table wrap round, so 7 gives the same colour as 1. The index must not be
// negative, because % keeps the sign and would point before the table.
inline QColor IconColour(int i)
{
    static const QColor base[6] = {QColor(192, 192, 192), QColor(120, 190, 255), QColor(240, 220, 0),
                                   QColor(0, 170, 0),     QColor(230, 0, 0),     QColor(0, 0, 160)};
    return base[i % 6];
}

// The icon sets: 0 lit, 1 washed out (a driver failing the compliance filter).
inline QColor Variant(QColor c, int variant)
{
    return variant == 1 ? c.lighter(150) : c;
}

inline bool ContainsT(const QString &flags) { return flags.contains(QLatin1Char('T')); }

inline TListJob *FindJob(int book, int bday) { return JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr; }

// Gives null while there is no driver handler, so ResetButtonColours can test the result alone.
inline TdriverDetails *DriverOf(int drno) { return DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr; }

// The call fills b and d, but they are dropped: the yes or no is what counts here.
inline bool HasSelectedJob() {
    int b, d;
    return ShellServices.SelectedJob(b, d);
}

inline TDateTime ServerDay() { return std::floor(ServerNow()); }

class TTileDelegate : public QStyledItemDelegate {
public:
    TTileDelegate(TFrameDriverList *f) : QStyledItemDelegate(f), m_frame(f) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QRect cell = opt.rect;
        p->fillRect(cell, ThemeColour(77));
        // Entries run along the rows: with 4 columns, row 2, column 3 is entry 11. Cells beyond
        // the last driver, and entries without driver details, keep the plain background.
        const int entry = index.row() * m_frame->tileModel->cols + index.column();
        if (entry < 0 || entry >= int(m_frame->drivers.size()) || !m_frame->drivers[entry]->drv)
            return;
        const TdriverDetails &d = *m_frame->drivers[entry]->drv;
        TTileState s;
        s.selected = m_frame->selected == entry;
        s.showDriverMapColour = m_frame->showDriverMapColour->isChecked();
        s.showGPSSuburb = m_frame->ShowGPSSuburb->isChecked();
        s.complianceOn = !ShellServices.currentCompliance().isEmpty();
        s.complianceOk = d.CheckCompliance();
        s.bfmFont = ColorToQColor(PrefDrvBFMFont);
        s.selectedColour = m_frame->CLDSelected;
        s.fontSize = m_frame->detailViewFontSize->value();
        s.allocated = m_frame->AllocatedOf(d.drNumber);
        s.serverToday = ServerDay();
        const TTileDrawing t = ComputeTile(d, s, cell);
        p->save();
        // The clip keeps long texts and the bars out of the neighbouring cells; restore lifts it
        // again.
        p->setClipRect(cell);
        p->fillRect(cell, t.background);
        QFont f(QStringLiteral("Arial"));
        // QFont refuses a point size of 0 or less, hence the floor of 1.
        f.setPointSize(qMax(1, t.number.pointSize));
        f.setBold(t.number.bold);
        p->setFont(f);
        p->setPen(LegibleVariant(t.background, t.number.colour));
        QFontMetrics fm(f);
        const int cx = cell.left() + cell.width() / 2;
        p->drawText(cx - fm.horizontalAdvance(t.number.text) / 2, cell.top() + 2 + fm.ascent(), t.number.text);
        for (const TTileText &x : t.status) {
            QFont sf(QStringLiteral("Arial"));
            sf.setPointSize(qMax(1, x.pointSize));
            sf.setBold(x.bold);
            p->setFont(sf);
            p->setPen(LegibleVariant(t.background, x.colour));
            QFontMetrics sm(sf);
            // QRect::bottom lies one pixel short of the real edge, hence the + 1. The text line
            // ends 7 pixels above that edge, and the ascent turns its top into the baseline that
            // drawText wants.
            const int y = cell.bottom() + 1 - sm.height() - 7 + sm.ascent();
            const int w = sm.horizontalAdvance(x.text);
            // Align 0 centres the text, 1 ends it 3 pixels left of the middle and other values
            // start it 3 pixels right of it. With the middle at 50 and a width of 20, the starts
            // are 40, 27 and 53.
            int xx = x.align == 0 ? cx - w / 2 : x.align == 1 ? cx - 3 - w : cx + 3;
            // A text too wide for its place starts at the cell's left edge, so its beginning stays
            // readable.
            xx = qMax(xx, cell.left());
            p->drawText(xx, y, x.text);
        }
        if (!t.pickupBar.isEmpty())
            p->fillRect(t.pickupBar, QColor(255, 0, 0));
        if (!t.dropBar.isEmpty())
            p->fillRect(t.dropBar, QColor(255, 0, 0));
        if (t.focus) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            // A one-pixel pen makes drawRect cover one pixel more each way than the rectangle's
            // size, so it is shrunk to stay inside the cell.
            p->drawRect(cell.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

private:
    TFrameDriverList *m_frame;
};

class TListDelegate : public QStyledItemDelegate {
public:
    TListDelegate(TFrameDriverList *f) : QStyledItemDelegate(f), m_frame(f) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QRect r = opt.rect;
        p->save();
        p->fillRect(r, index.data(Qt::BackgroundRole).value<QColor>());
        QFont f = m_frame->DriverList->font();
        f.setBold(index.data(Qt::UserRole + 1).toBool());
        p->setFont(f);
        p->setPen(LegibleVariant(index.data(Qt::BackgroundRole).value<QColor>(),
                                 index.data(Qt::ForegroundRole).value<QColor>()));
        // With this flag the text starts 20 pixels in instead of 4, clear of the 16-pixel icon
        // drawn below.
        const int extra = index.data(Qt::UserRole + 2).toBool() ? 16 : 0;
        const QRect tr = r.adjusted(4 + extra, 2, 0, 0);
        const QString text = QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, tr.width());
        p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull())
            icon.paint(p, QRect(r.left() + 1, r.top() + 3, 16, qMax(1, r.height() - 6)));
        // Cells are painted singly, so the frame round the selected row is put together from
        // parts: top and bottom in each cell, the sides in the first and last columns. `selected`
        // is a position in `drivers`, so the model's rows must keep that order.
        if (index.row() == m_frame->selected) {
            p->setPen(QApplication::palette().color(QPalette::Dark));
            p->drawLine(r.left() - 1, r.top(), r.right() - 1, r.top());
            p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            if (index.column() == 0)
                p->drawLine(r.left(), r.top(), r.left(), r.bottom());
            if (index.column() == index.model()->columnCount() - 1)
                p->drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
        p->restore();
    }

private:
    TFrameDriverList *m_frame;
};

// The header's caption: centred as a panel caption is, and right-aligned when
// the header is too narrow for it, so its leading padding is what gets cut
// rather than the words.
class TPanelCaption : public QLabel {
public:
    TPanelCaption(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setProperty(ElidesTextProperty, true);
    }
    // What the caption shows in `width`: the whole caption, else without the
    // blanks that place it, else cut with an ellipsis (the heading's buttons
    // take the room a narrow frame has).
    static QString Shown(const QString &text, const QFontMetrics &fm, int width)
    {
        if (fm.horizontalAdvance(text) <= width)
            return text;
        const QString words = text.trimmed();
        return fm.horizontalAdvance(words) <= width ? words : fm.elidedText(words, Qt::ElideRight, width);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QString shown = Shown(text(), fontMetrics(), width());
        // A caption that merely lost its blanks still counts as whole and is centred; one cut with
        // an ellipsis starts at the left.
        const bool whole = shown.trimmed() == text().trimmed();
        p.drawText(rect(), Qt::AlignVCenter | (whole ? Qt::AlignHCenter : Qt::AlignLeft), shown);
    }
};

inline QCheckBox *MakeBox(QWidget *parent, QVBoxLayout *l, const char *caption, const char *name)
{
    auto *b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    l->addWidget(b);
    return b;
}

inline QSpinBox *Spin(QWidget *parent, QVBoxLayout *l, const char *caption, const char *name, int lo, int hi, int value)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromLatin1(caption), parent));
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range goes in before the value: a QSpinBox starts out with 0 to 99 and would cut 150
    // down to 99.
    s->setRange(lo, hi);
    s->setValue(value);
    row->addWidget(s);
    l->addLayout(row);
    return s;
}

}  // namespace
