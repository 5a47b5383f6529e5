#pragma once
// "Query Handler": the despatcher deals with one query: reads the job, the
// query and its thread (fetched from the server), its photo, and replies
// (to the driver, the operator or despatch, by who raised it), forwards it
// (to bookings, or to the job's driver), deletes (handles) it or e-mails the
// customer. Each action is one "query" request to the server; replies and
// forwards that reach a driver also text the driver's device.
//
// The dialog works on its own copy of the query and keeps the job's key with
// copies of the row's values taken at opening; the row is looked up again
// whenever it is used (pushes may replace or drop it meanwhile).
#include "frames/queries/TQuery.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TDCRequest;
class TDialogFields;
class TListJob;

class TFQueryHandler : public QDialog
{
    Q_OBJECT
public:
    explicit TFQueryHandler(const TQuery &query, QWidget *parent = nullptr);
    ~TFQueryHandler() override;

    void FormShow();
    void LoadHistory();
    QString BuildDriverMessage() const;
    void SetButtonsEnabled(bool enabled);

    void Button1Click();            // Send
    void ForwardClick(bool close);  // Button4 (false) / Button5 (true)
    void Button3Click();            // Delete
    void btnEmailClick();
    void Image1DblClick();
    void HistoryClick(int row);
    void HistoryDblClick(int row);

    // ---- State ----
    TQuery replyQuery;
    std::vector<TQuery> queryList;  // the history, in the server's order
    bool toDriver = false;
    // The job at opening: its key and the row's values then.
    bool hasJob = false;
    int jobBook = 0, jobBday = 0, jobDriver = 0;
    QString fromsub, faddr, tosub, taddr;
    TDateTime jobTime = 0;
    // The job's driver now (the row looked up again), else at opening.
    int JobDriver() const;

    // ---- Components ----
    QLabel *JobNumber = nullptr, *JobDate = nullptr, *DriverNo = nullptr, *RequiredPickup = nullptr,
           *SuburbName = nullptr, *AddressDetails = nullptr, *DSuburbName = nullptr, *DAddressDetails = nullptr,
           *FromName = nullptr, *Image1 = nullptr;
    QLabel *FN[12] = {};
    QTableWidget *StringGrid1 = nullptr;
    QPlainTextEdit *OriginalQuery = nullptr, *query = nullptr;
    QToolButton *btnEmail = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr;

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Sends the request and shows a failure (ReportQueryReply); false when
    // the dialog went away meanwhile.
    bool SendJudged(TDCRequest &r);
    // Buttons back on, closed with OK.
    void Finish();
    void SendToDriver(const QString &driver, const QString &message);
    // Fetches the photo into `file`; false when it did not come. `failed`,
    // when given, is set when the request was made and failed (its reason on
    // the link, FailedRequestReason).
    bool FetchPhoto(const QString &file, bool *failed = nullptr);
    QString Prefix(bool forwardForm) const;
    void SavePosition();

    std::unique_ptr<TDialogFields> m_fields;
    bool m_saved = false;
};

void ShowQueryHandler(int x, int y, const TQuery &query);
