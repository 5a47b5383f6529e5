#pragma once
// "Set advance time": the waiting (unallocated) jobs of one service area,
// filtered by customer, service code and ready date, listed from copies of
// the active job list's rows; the despatcher ticks jobs, picks a new date and
// time within the next 4 days and presses "Set", which sends one
// "setreqtime" per ticked job and reports how many the server took. The
// window keeps the fixed colours of its layout (no theme).
#include "core/DateHelpers.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TDialogFields;
class TListJob;

class TFSetadvanceTime : public QDialog
{
    Q_OBJECT
public:
    explicit TFSetadvanceTime(QWidget *parent = nullptr);
    ~TFSetadvanceTime() override;

    enum Column { ColJob, ColCustomer, ColReqTime, ColService, ColTo, ColFrom, ColBooked, ColumnCount };

    // What a row must match to be listed.
    struct Filter {
        QString areaName;     // the chosen area's name
        QString customer;     // blank: any
        QString service;      // blank: any
        bool byDate = false;
        TDateTime date = 0;   // ready date when byDate
    };
    // Whether the row is listed under the filter (area names by number from
    // `areaNames`, 0 to 100).
    static bool Takes(const TListJob &row, const Filter &filter, const std::array<QString, 101> &areaNames);

    QComboBox *saBox = nullptr;
    QLineEdit *custCode = nullptr;
    QLineEdit *serviceCodeFilter = nullptr;
    QCheckBox *filterByReqDate = nullptr;
    QDateEdit *reqDateFilter = nullptr;
    QPushButton *clearFilters = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QLabel *selectedCount = nullptr;
    QLabel *progressLabel = nullptr;
    // Over the empty list while no service area is chosen: what fills it.
    QLabel *listHint = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QTimeEdit *DateTimePicker2 = nullptr;
    QPushButton *Button2 = nullptr;   // "Set"
    QPushButton *Button3 = nullptr;   // "Select All"
    QPushButton *Button4 = nullptr;   // "Deselect All"
    QTimer *Timer1 = nullptr;

    QString custID;
    QString custName;
    int lastSortedColumn = 0;
    bool Ascending = false;

    // The copy of the job a list row shows (rows in their shown order).
    const TListJob *RowJob(int row) const;
    // The area number an entry of saBox stands for.
    int AreaOfEntry(int entry) const;

    void updatelist();
    void updateCountLabel();
    void UpdateListHint();
    // Sorts by a column as a click on its heading does.
    void ListView1ColumnClick(int column);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Button2Click();
    void clearFiltersClick();
    void ToggleSelected();
    void SelectItem();
    void Timer1Timer();
    void SetAllTicks(bool on);
    Filter CurrentFilter() const;

    TDialogFields *fields = nullptr;
    int ogProgressLblLen = 0;
    bool filling = false;
};

// The dialog, modal.
void ShowSetAdvanceTime();
