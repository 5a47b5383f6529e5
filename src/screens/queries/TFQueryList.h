#pragma once
// "Queries For Job": every query message the server keeps about one job,
// grouped into threads (newest thread first, newest message first within a
// thread, a heading over each), with the reinstating of a deleted query.
// A clicked message row grows to show its whole text.
#include "core/DateHelpers.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QPushButton;
class QTableView;
class TQueryHistoryModel;

// One row of the history: a thread heading or one message.
struct TQueryListRow {
    bool heading = false;
    int id = 0;
    int subid = 0;
    QString fromoptr;  // at most 10 characters
    QString tooptr;    // at most 10 characters
    QString data;      // the message; a heading's text
    TDateTime time = 0;
    int raised = 0;
    int destination = 0;
};

// The name of a party code: 0 "Driver", 1 "Bookings", 2 "Radio", 3 "Log",
// anything else empty.
QString QueryPartyName(int code);

// Sorts the messages newest thread first, newest message first, and puts a
// heading over each thread naming its first message's sender and time.
void BuildQueryThreads(std::vector<TQueryListRow> &rows);

// The text of cell `column` of a row: time, optr, from, to, message. A time
// of the server's current date shows "hh:nn", an older one with its date.
QString QueryCellText(int column, const TQueryListRow &row);

class TFQueryList : public QDialog
{
    Q_OBJECT
public:
    TFQueryList(int book, TDateTime bday, QWidget *parent = nullptr);
    ~TFQueryList() override;

    void FormShow();
    // Appends the job's history to QueryList (nothing when the server gives none).
    void LoadQueries(int book, TDateTime bday);
    // A click on grid row r (0 the header row).
    void MessageListClick(int r);
    void reinstateBtnClick();
    // Rows now shown (after a load or a reinstate).
    void Refresh();

    int book = 0;
    TDateTime bday = 0;
    std::vector<TQueryListRow> QueryList;
    static constexpr int JobExpandedHeight = 70;
    int oldRow = -1;
    int selectedRow = 0;  // the grid row last clicked

    QTableView *MessageList = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *reinstateBtn = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void SetRowHeight(int r, int height);
    int RowHeight(int r) const;
    TQueryHistoryModel *m_model = nullptr;
};

void ShowQueryList(int x, int y, int book, TDateTime bday);
