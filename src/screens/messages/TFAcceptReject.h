#pragma once
// "Accept / Reject": the answer to a driver's request (in practice to log
// off). The device gets "!accept!" or "!reject!" followed by the reply, as
// one trimmed text. Escape rejects (and sends); the close box sends nothing.
#include <QDialog>

class QLabel;
class QPushButton;
class TDriverMessageMemo;
class TDriverQuery;

class TFAcceptReject : public QDialog
{
    Q_OBJECT
public:
    explicit TFAcceptReject(QWidget *parent = nullptr);

    int currentDriver = -1;
    // How it closed: 0 the close box, 1 Accept, 2 Reject.
    int answer = 0;

    void FormShow();
    void Answer(int result);  // 1 Accept, 2 Reject

    QLabel *DriverNumber = nullptr, *DriverName = nullptr, *Label11 = nullptr;
    TDriverMessageMemo *DriverMessage = nullptr;
    QPushButton *AcceptButton = nullptr, *RejectButton = nullptr;

    // The quick replies of F1..F4.
    static QString QuickReply(int n);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

// The dialog for a driver message at a screen point: how it closed.
int AnswerAcceptReject(const TDriverQuery &message, QPoint pt, const QString &request);
// The same for a driver number (the queries frame's wrapper passes its own).
int AnswerAcceptRejectFor(int drno, QPoint pt, const QString &request);
