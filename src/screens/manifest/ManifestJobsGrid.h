#pragma once
// What the manifest builder's job grids share: a model whose rows are a list
// of jobs (at least one, empty, row) and whose columns the settings give,
// and the painting of a cell's colours, text and selected-row outline.
// Each grid says where its jobs, columns and captions come from.
#include "model/TListJob.h"

#include <QAbstractTableModel>
#include <QColor>

class QFont;
class QPainter;
class QPalette;
class QRect;
class QStyleOptionViewItem;

class TManifestJobsModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Rows and columns as the jobs and settings now have them.
    void Update();
    // The job of a row, or null.
    virtual const TListJob *JobAt(int row) const = 0;
    // The grid's own colours (the site's manifest grid colours).
    QColor gridBack = QColor(255, 251, 240);
    QColor gridInk = Qt::black;

protected:
    TManifestJobsModel(int columns, QObject *parent);
    // How many jobs the grid lists now.
    virtual int JobCount() const = 0;
    // How many columns the settings give now.
    virtual int ColumnCount() const = 0;
    // The heading of a grid column.
    virtual QString ColumnCaption(int section) const = 0;

private:
    int m_rows = 1;
    int m_columns;
};

// The colours a cell's model gives (its background and text roles), else the
// view's own.
void ManifestCellColours(const QStyleOptionViewItem &option, const QModelIndex &index, QColor &back,
                         QColor &text);
// The text of a row drawn in the selection colour: black or white, whichever
// stands out more from it (the theme's own text colour can be too close).
QColor SelectedRowInk(const QColor &selection);
// The cell's text, elided on the right, in the font and colour given (or a
// shade of it that reads on the cell's background `back`).
void DrawManifestCellText(QPainter *p, const QRect &cell, const QFont &font, const QColor &back,
                          const QColor &text, const QString &s);
// The selected row's outline: top and bottom of each cell, the ends at the
// first and last columns.
void DrawManifestRowOutline(QPainter *p, const QPalette &pal, const QRect &cell, const QModelIndex &index);
