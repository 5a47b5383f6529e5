#pragma once
// "Despatcher Check List": the stay-on-top window (one at a time) of the
// allocated jobs whose booking asks for a despatcher's check. The despatcher
// selects a job (the main window shows it), checks it and presses "Confirm",
// which floats over the selected row: the server clears the job's check mark
// and a note records who checked it; the row leaves when the server pushes the
// job without its mark.
//
// The window keeps copies of the job list handler's rows (CheckListRows.h),
// filled from the active list when it opens and kept current by its listener,
// registered without replay while the window exists.
#include "screens/checklists/CheckListRows.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include "core/CellInks.h"

class QPushButton;
class QRadioButton;
class QTableView;
class TFDespatcherCheckList;

class TCheckListModel : public QAbstractTableModel
{
public:
    explicit TCheckListModel(const TCheckListRows *rows, QObject *parent) : QAbstractTableModel(parent), m_rows(rows)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const TCheckListRows *m_rows;
};

// Paints the group rows and the expanded job rows.
class TCheckListDelegate : public QStyledItemDelegate, public TCellInkSource
{
public:
    explicit TCheckListDelegate(TFDespatcherCheckList *window);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QList<TCellInk> CellInks(const QModelIndex &index) const override;

    // Grid and text colours in force, and the selected-row colours.
    QColor GridColour() const;
    QColor TextColour() const;
    QColor SelectedColour() const;
    QColor SelectedTextColour() const;

private:
    TFDespatcherCheckList *m_window;
};

class TFDespatcherCheckList : public QWidget
{
    Q_OBJECT
public:
    // Group and job row heights.
    static constexpr int GroupRowHeight = 18;
    static constexpr int JobRowHeight = 69;

    explicit TFDespatcherCheckList(QWidget *parent = nullptr);
    ~TFDespatcherCheckList() override;

    // The open window, or null.
    static TFDespatcherCheckList *Instance();

    // The job list handler's listener.
    static bool DespatcherCheckListJobListEvent(int code, void *data, int book, int bday, TListJob *row);

    void AddGroups();
    void UpdateGrid(int rowCount);
    void ShowConfirmButton();
    // A click on grid row `viewRow` (-1: no row).
    void JobListClick(int viewRow);
    void RadioButton1Click();
    void btnConfirmClick();

    // The selected entry (null for none).
    const TCheckListRow *Selected() const;
    // The width the grid's columns, its frame and scroll bar take.
    int ColumnsWidth() const;
    // The widest line of a row's Serv cell (a service with its driver).
    QString ServLineText(const TCheckListRow *row) const;

    TCheckListRows rows;
    QTableView *JobList = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QPushButton *btnConfirm = nullptr;
    TCheckListModel *model = nullptr;
    TCheckListDelegate *delegate = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Theme();
    void PlaceConfirm();
    bool m_registered = false;
    int m_selectedBook = 0;
    int m_selectedBday = 0;
};

void ShowDespatcherCheckList();
// Fills ShellServices.onShowDespatcherCheckList and the driver check-list viewer's entry.
void RegisterCheckListScreens();
