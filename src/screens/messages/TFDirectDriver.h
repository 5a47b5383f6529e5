#pragma once
// "Direct Driver": directs one driver to a job of his or to a suburb. The
// grid shows his open work ("NO JOB" first); twelve quick messages on the
// function keys (only while the grid has the focus) build the text, followed
// by the chosen job's label and location or a newly chosen suburb. After a
// send that chose a suburb, the driver is moved onto the despatcher's list of
// the zone holding it and off the other zones' lists.
#include <QDialog>

#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TDriverMessageMemo;
class TDriverQuery;

class TFDirectDriver : public QDialog
{
    Q_OBJECT
public:
    explicit TFDirectDriver(QWidget *parent = nullptr);

    // One job row's keys and suburb, copied when the grid is filled (the
    // job list's rows may go while the window is open).
    struct TRow {
        int book = 0;
        int bday = 0;
        int stopid = 0;  // 0 for a whole job
        int subno = 0;
    };

    int currentDriver = -1;
    QString original;
    std::vector<TRow> joblist;  // entry i is grid row i + 2
    int subno = 0;

    void FormShow();
    // A function key (1..12) pressed in the grid.
    void MessageListKeyDown(int n);
    void SendClick(int result);  // "&Send" (1), "&Send + Del" (4)
    bool manualMessage() const;

    QLabel *DriverNumber = nullptr, *DriverName = nullptr;
    QPlainTextEdit *OriginalMessage = nullptr;
    QList<QLabel *> FMsg;
    QTableWidget *MessageList = nullptr;
    TDriverMessageMemo *DriverMessage = nullptr;
    QPushButton *SendButton = nullptr, *SendDelButton = nullptr, *DeleteButton = nullptr, *CancelButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;
};

// What the window answers: 0 cancelled, 1 sent, 2 delete the answered
// message, 3 sent and delete.
int DirectDriverResult(int modalResult);
// The zone lists to leave and the one to join after directing driver drno
// to a suburb of zone `zone` (-1 none): lists 0 .. min(zoneCount - 1, 50).
struct TChannelMoves {
    std::vector<int> leave;
    int join = -1;
};
TChannelMoves DirectDriverChannelMoves(int drno, int zone, int zoneCount);
// Carries the moves out: `mydrvs` deletes on the main link, a list request
// on the first list-push module for the join.
void DirectDriverChannelUpdate(int drno, int subno);

int ShowDirectDriver(int drno, const TDriverQuery *message, QPoint pt, bool &quickOnly);
