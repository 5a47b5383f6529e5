/*
 * Provides the table model behind a grid of manifest jobs and the helpers that paint its cells.
 * The model answers views from a stored row and column count, which Update brings into line with
 * the jobs, so Update has to follow a change of either. The paint helpers work cell by cell:
 * colours are settled first, then text and row outline are drawn with them or the palette.
 */
#include "screens/manifest/ManifestJobsGrid.h"
#include "core/GridLook.h"

#include "frames/joblist/JobListStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionViewItem>

#include <algorithm>

TManifestJobsModel::TManifestJobsModel(int columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns)
{
}

int TManifestJobsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }
int TManifestJobsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_columns; }

Qt::ItemFlags TManifestJobsModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QVariant TManifestJobsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return ColumnCaption(section);
}

void TManifestJobsModel::Update()
{
    // There is at least one row even without jobs, so a valid row index does not prove that a job
    // exists.
    const int rows = std::max(1, JobCount());
    const int columns = ColumnCount();
    // A reset makes views drop their selection, so it is kept for a change of size; otherwise the
    // cells are only announced as changed.
    if (rows != m_rows || columns != m_columns) {
        beginResetModel();
        m_rows = rows;
        m_columns = columns;
        endResetModel();
    } else {
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
    }
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

// The palette gives the defaults; a model colour replaces them only if it is valid.
void ManifestCellColours(const QStyleOptionViewItem &option, const QModelIndex &index, QColor &back, QColor &text)
{
    back = option.palette.color(QPalette::Base);
    text = option.palette.color(QPalette::Text);
    if (const QVariant v = index.data(Qt::BackgroundRole); v.canConvert<QColor>() && v.value<QColor>().isValid())
        back = v.value<QColor>();
    if (const QVariant v = index.data(Qt::ForegroundRole); v.canConvert<QColor>() && v.value<QColor>().isValid())
        text = v.value<QColor>();
}

QColor SelectedRowInk(const QColor &selection)
{
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(selection, black) >= ContrastRatio(selection, white) ? black : white;
}

void DrawManifestCellText(QPainter *p, const QRect &cell, const QFont &font, const QColor &back,
                          const QColor &text, const QString &s)
{
    if (s.isEmpty())
        return;
    p->setFont(font);
    // The requested colour is passed through LegibleVariant with the background, so the pen may
    // differ from `text`.
    p->setPen(LegibleVariant(back, text));
    const QRect tr = cell.adjusted(4, 0, 0, 0);
    p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(font).elidedText(s, Qt::ElideRight, tr.width()));
}

// Each cell draws its own part: top and bottom lines everywhere, sides only at the first and last
// columns, which together frame the row.
void DrawManifestRowOutline(QPainter *p, const QPalette &pal, const QRect &cell, const QModelIndex &index)
{
    p->setPen(pal.color(QPalette::Dark));
    p->drawLine(cell.topLeft(), cell.topRight());
    p->drawLine(cell.bottomLeft(), cell.bottomRight());
    if (index.column() == 0)
        p->drawLine(cell.topLeft(), cell.bottomLeft());
    if (index.column() == index.model()->columnCount() - 1)
        p->drawLine(cell.topRight(), cell.bottomRight());
}
