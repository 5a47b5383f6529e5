#pragma once
// The "Available Jobs" grid of the manifest builder: its columns, the texts
// of its cells and the colours, markers and fonts of each cell in their order
// of precedence, over the builder's visible list; and the grid view itself.
#include "screens/manifest/ManifestBuilderLists.h"
#include "screens/manifest/ManifestJobsGrid.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

// The number of grid columns the current settings give (20 plus the
// optional ones).
int AvailableColumnCount();
// The logical column a grid column shows.
int LogicalAvailableColumn(int gridColumn);
QString AvailableColumnCaption(int logical);
QString AvailableCellText(const TListJob &job, int logical);
// The required-time text (logical column 16) and the booked-time text.
QString AvailableTimeText(TDateTime t);

// How one cell of a job row is painted (before the selection is applied).
struct TAvailableCellStyle {
    QColor back;          // invalid: the grid colour
    QColor text;          // invalid: the grid font colour
    bool bold = false;
    bool openReturn = false; // keeps yellow on red when selected
};
TAvailableCellStyle AvailableCellStyle(const TListJob &job, int logical, int gridColumn, TDateTime now);

// Rows: the visible jobs, at least one (empty) data row.
class TAvailableJobsModel : public TManifestJobsModel {
public:
    static constexpr int OpenReturnRole = Qt::UserRole + 0x4D41;
    static constexpr int FlagsRole = Qt::UserRole + 0x4D42;

    explicit TAvailableJobsModel(TManifestBuilderLists &lists, QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    // The job of a row, or null past the end.
    const TListJob *JobAt(int row) const override;

protected:
    int JobCount() const override;
    int ColumnCount() const override;
    QString ColumnCaption(int section) const override;

private:
    TManifestBuilderLists &m_lists;
};

// Paints cells as the style says, with the blue selected row, the open-return
// cells kept, and the contacted, actioned and pick-up markers in column 0.
class TAvailableJobsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The grid of available jobs: Enter adds the selected job to the chosen
// manifest; drags carry the job out; drops of jobs from the current manifest
// take them off it.
class TAvailableJobsView : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> onEnter;
    std::function<void(int row)> onStartDrag;
    std::function<void(const QMimeData *)> onDrop;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};
