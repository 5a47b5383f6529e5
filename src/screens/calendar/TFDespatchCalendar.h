#pragma once
// "Despatch Calendar": the month grid with ISO week numbers, moved by month
// through the month names of its header; a click on a cell opens "Diary
// Entry" (TFShowCalOptions), which sends a named event to the server module
// "calendar", one `add` element per day it covers. The calendar shows dates
// only.
#include "screens/calendar/CalendarRules.h"

#include "core/CellInks.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TFDespatchCalendar;

class TCalendarModel : public QAbstractTableModel
{
public:
    explicit TCalendarModel(TFDespatchCalendar *window) : QAbstractTableModel(), m_window(window) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : CalendarWeekRows + 1; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 8; }
    QVariant data(const QModelIndex &index, int role) const override;
    void Changed()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TFDespatchCalendar *m_window;
};

class TCalendarDelegate : public QStyledItemDelegate, public TCellInkSource
{
public:
    explicit TCalendarDelegate(TFDespatchCalendar *window) : QStyledItemDelegate(), m_window(window) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QList<TCellInk> CellInks(const QModelIndex &index) const override;
    // The background of a cell.
    QColor Background(const QModelIndex &index) const;

private:
    TFDespatchCalendar *m_window;
};

class TFDespatchCalendar : public QDialog
{
    Q_OBJECT
public:
    explicit TFDespatchCalendar(QWidget *parent = nullptr);
    ~TFDespatchCalendar() override;

    QDate curr;
    QLabel *DateHeader = nullptr;
    QLabel *DateHeader2a = nullptr;
    QLabel *DateHeader2b = nullptr;
    QLabel *DateHeader3a = nullptr;
    QLabel *DateHeader3b = nullptr;
    QTableView *CalGrid = nullptr;
    TCalendarModel *model = nullptr;
    TCalendarDelegate *delegate = nullptr;

    void Redisplay();
    // Moves curr by `months` and redraws.
    void Move(int months);
    // The text a cell shows (day names, "W" and week numbers, days of the month).
    QString CellText(int row, int column) const;
    QDate CellDate(int row, int column) const;
    // A click on a cell opens the diary entry dialog.
    void CalGridClick(int row, int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormResize();
};

// "Diary Entry".
class TFShowCalOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TFShowCalOptions(const QDate &date, QWidget *parent = nullptr);

    QLineEdit *Edit2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QComboBox *GroupList = nullptr;
    QCheckBox *anyone = nullptr;
    QDateEdit *StartDate = nullptr;
    QComboBox *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr;
    QDateEdit *FinishDate = nullptr;
    QComboBox *ComboBox10 = nullptr, *ComboBox11 = nullptr, *ComboBox12 = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

    TDiaryEntry Entry() const;
    // "Ok": checks, asks for a long entry, sends; closes when sent.
    void Button1Click();
};

void ShowCalendar();
void ShowDiaryEntry(const QDate &date);
// Fills ScreenServices.onShowCalendar.
void RegisterCalendarScreens();
