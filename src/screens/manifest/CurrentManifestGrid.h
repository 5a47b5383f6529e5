#pragma once
// The current manifest's grid: a model over the chosen manifest's jobs, the
// delegate that paints its rows (site highlight colours, contact icons, the
// window-order and open-return warnings, the selected row's outline and the
// insertion bar while a job is dragged over it) and the view that turns keys,
// drags and drops into the builder's actions.
#include "core/DateHelpers.h"
#include "model/TListManifest.h"
#include "screens/manifest/ManifestJobsGrid.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class TDragDrop;

// The colours of a job row before selection: invalid means the grid's own.
struct TManifestRowStyle {
    QColor back;
    QColor text;
};
TManifestRowStyle CurrentManifestRowStyle(const TListJob &job, TDateTime now);

// True when the row's window start is later than the next row's (both set).
bool WindowOutOfOrder(const TListJob &job, const TListJob *next);

class TCurrentManifestModel : public TManifestJobsModel {
public:
    static constexpr int WarningRole = Qt::UserRole + 0x4D51;  // bold yellow on red
    static constexpr int FlagsRole = Qt::UserRole + 0x4D52;    // column 0: bflags
    static constexpr int DelayRole = Qt::UserRole + 0x4D53;    // column 0: delay above 0
    static constexpr int ModifiedRole = Qt::UserRole + 0x4D54; // the warning icon

    // source: the chosen manifest, or null.
    TCurrentManifestModel(std::function<TListManifest *()> source, QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    // The job of a row, or null.
    const TListJob *JobAt(int row) const override;

protected:
    int JobCount() const override;
    int ColumnCount() const override;
    QString ColumnCaption(int section) const override;

private:
    std::function<TListManifest *()> m_source;
};

class TCurrentManifestView;

class TCurrentManifestDelegate : public QStyledItemDelegate {
public:
    explicit TCurrentManifestDelegate(TCurrentManifestView *view);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TCurrentManifestView *m_view;
};

// Drop targets are rows counted from 1 (row 1 the first job); the row after
// the last job stands for "below the last row".
class TCurrentManifestView : public QTableView {
public:
    explicit TCurrentManifestView(QWidget *parent = nullptr);
    TCurrentManifestModel *jobs() const;

    // 0 while no drag is over the grid, else the row the pointer is on (job
    // count + 1 below the last row).
    int dragdroprow = 0;
    // The builder's actions; unset ones do nothing.
    std::function<bool()> canDrag;                  // a manifest is chosen and no request waits
    std::function<void(int row)> onEnter;           // Enter on a row
    std::function<void(int row)> onStartDrag;       // the drag of a row begins
    std::function<bool(const TDragDrop &)> accepts; // a drag may come over the grid
    // A drop: the drag and the row it fell on (-1 below the last row).
    std::function<void(const TDragDrop &, int row)> onDrop;
    // The current row (-1 none).
    int currentRow() const { return currentIndex().row(); }
    void selectJobRow(int row);
    // The manifest's jobs change: each column widens to its widest text, to
    // a point, until the despatcher sizes it himself.
    void setModel(QAbstractItemModel *model) override;
    void FitColumnsToTexts();
    // The widest a column widens to its texts; a text wider still shows cut,
    // and whole in its cell's tool tip.
    static constexpr int WidestFitted = 220;

protected:
    bool viewportEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    bool Follow(QDropEvent *e);
};
