/*
 * Turns the shown vacant-car list into grid rows, paints them and lets the panel be resized by
 * dragging. The model copies no entries: it looks each row up in Shown() when asked, but its row
 * count is a snapshot, so UpdateRows has to run after the list changes. The delegate reads the
 * entries through the model and asks the driver list for a car's text colour. The splitter works
 * apart from both, setting the panel's fixed size.
 */
#include "frames/drivers/VacantCarPanel.h"
#include "core/GridLook.h"

#include "core/Themes.h"
#include "model/TDriverListHandler.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

QString VacantCellText(const TVacantCar &e, int column, TDateTime vacantDate, TDateTime serverNow)
{
    switch (column) {
    case 0: return e.despno;
    case 1:
        // A day still ahead has no age to show. In live mode vacantDate is 0, so the age is always
        // worked out.
        if (vacantDate > serverNow)
            return QString();
        return VacantAgeText(WholeMinutesBetween(e.time, serverNow));
    case 2: return e.stat;
    case 3: return e.location;
    }
    return QString();
}

const TVacantCar *TVacantCarModel::Entry(int row) const
{
    const TVacantCarLists *lists = Lists();
    if (!lists || row < 0)
        return nullptr;
    // Checked against the list itself, as it may have shrunk since the last UpdateRows. The list
    // keeps ownership of the entry returned.
    const TVacantList &l = lists->Shown();
    if (row >= int(l.size()))
        return nullptr;
    return l[size_t(row)].get();
}

QVariant TVacantCarModel::data(const QModelIndex &index, int role) const
{
    const TVacantCar *e = Entry(index.row());
    if (!e || role != Qt::DisplayRole)
        return {};
    if (e->group)
        return index.column() == 0 ? e->location : QString();
    return VacantCellText(*e, index.column(), Lists()->vacantDate, ServerNow());
}

void TVacantCarModel::UpdateRows()
{
    beginResetModel();
    const TVacantCarLists *lists = Lists();
    m_rows = lists ? int(lists->Shown().size()) : 0;
    endResetModel();
}

void TVacantCarDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TVacantCar *e = m_model->Entry(index.row());
    if (!e)
        return;
    const TDespatchTheme &theme = CurrentDespatchTheme();
    QColor back = ThemeColour(80);
    QColor text = ThemeColour(81);
    // The theme's text colour stands for a heading and for a driver the list does not know.
    if (!e->group) {
        if (const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(e->drno) : nullptr)
            text = ColorToQColor(d->GetVacantColour(theme.colours[81]));
    }
    p->save();
    const QRect cell = option.rect;
    if (e->group) {
        // Column 0 paints the heading across the whole width; the row's other cells paint nothing,
        // or their fill would cover the caption.
        if (index.column() == 0) {
            const int width = option.widget ? option.widget->width() : cell.width();
            const QRect row(0, cell.top(), width, cell.height());
            p->fillRect(row, back);
            p->setPen(text);
            const QRect tr = row.adjusted(4, 0, 0, 0);
            p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        option.fontMetrics.elidedText(e->location, Qt::ElideRight, tr.width()));
        }
        p->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &pal = option.widget ? option.widget->palette() : QApplication::palette();
    if (selected) {
        back = ColorToQColor(16749885);
        text = pal.color(QPalette::WindowText);
    }
    p->fillRect(cell.adjusted(0, 0, 0, 1), back);
    const QString s = index.data(Qt::DisplayRole).toString();
    p->setPen(LegibleVariant(back, text));
    const QRect tr = cell.adjusted(4, 0, 0, 0);
    p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                option.fontMetrics.elidedText(s, Qt::ElideRight, tr.width()));
    // The four cells together draw one frame: top and bottom in each, the left edge in column 0,
    // the right edge in column 3.
    if (selected) {
        p->setPen(pal.color(QPalette::Dark));
        p->drawLine(cell.topLeft(), cell.topRight());
        p->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (index.column() == 0)
            p->drawLine(cell.topLeft(), cell.bottomLeft());
        if (index.column() == 3)
            p->drawLine(cell.topRight(), cell.bottomRight());
    }
    p->restore();
}

TVacantSplitter::TVacantSplitter(QWidget *parent, QWidget *panel) : QWidget(parent), m_panel(panel)
{
    setObjectName(QStringLiteral("VacantSplitter"));
    SetBottom(false);
}

void TVacantSplitter::SetBottom(bool bottom)
{
    m_bottom = bottom;
    // A fixed size pins minimum and maximum, so both are freed first; otherwise a change of side
    // would leave the splitter 8 pixels in both directions.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (bottom) {
        setFixedHeight(8);
        setCursor(Qt::SizeVerCursor);
    } else {
        setFixedWidth(8);
        setCursor(Qt::SizeHorCursor);
    }
}

void TVacantSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Global, because the splitter moves with the panel and local positions would shift under the
    // pointer.
    m_start = event->globalPosition().toPoint();
    m_startSize = m_bottom ? m_panel->height() : m_panel->width();
}

void TVacantSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Measured from the press, not the last move: from 200, a pull of 50 gives 150, 250 gives 0,
    // and back at 50 gives 150 again.
    const QPoint d = event->globalPosition().toPoint() - m_start;
    // The panel lies right of or below the splitter: dragging toward it shrinks it.
    const int size = std::max(0, m_startSize - (m_bottom ? d.y() : d.x()));
    if (m_bottom)
        m_panel->setFixedHeight(size);
    else
        m_panel->setFixedWidth(size);
}

void TVacantSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    if (moved)
        moved();
}
