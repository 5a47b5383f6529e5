#pragma once
// "Message Driver": a text to one driver's device, with the driver's message
// history of the day and, when it answers a query, the query's text and
// photo. Twelve quick messages on F1..F12 (the general messages).
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TDriverMessageMemo;

class TFMessageDriver : public QDialog
{
    Q_OBJECT
public:
    explicit TFMessageDriver(QWidget *parent = nullptr);

    int currentDriver = -1;
    int currentBlobID = 0;

    // Designed client height; 238 pixels less without the history.
    static constexpr int DesignWidth = 857, DesignHeight = 527, HistoryHeight = 238;

    // Fills what the dialog holds and asks for the history and the photo,
    // read once the dialog's own loop runs (platform/DialogOpening.h).
    void FormShow();
    void Button1Click(int result);  // "&Send" (1) and "S&end && Del" (4)
    void Image1DblClick();
    // The history request; the reply's entries go on top of the list.
    void LoadHistory();
    // The history, then the query's photo while the dialog is still open.
    void LoadHistoryAndPhoto();

    QLabel *DriverNumber = nullptr, *DriverName = nullptr, *HistCaption = nullptr;
    QList<QLabel *> FMsg;
    QTreeWidget *HistView = nullptr;
    QPlainTextEdit *OriginalMessage = nullptr;
    QLabel *Image1 = nullptr;
    TDriverMessageMemo *DriverMessage = nullptr;
    QPushButton *SendButton = nullptr, *SendDelButton = nullptr, *DeleteButton = nullptr, *CancelButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_shown = false;
};

// The modal dialog; true when closed with "S&end && Del" or "&Delete".
bool ShowMessageDriver(int drno, const QString &text, int photoId);
