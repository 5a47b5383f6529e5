#pragma once
// "Queries": the work frame in which the despatcher watches and works the
// live queries (layout elements "queries" and "drivermessages", and the
// floating "Queries" window). Each frame shows the shared live list through
// its own filter, order, colours and alert sounds, kept per frame in the
// registry ("\frmQuery" + the frame's name); a click selects the query's
// driver and job on the main window, a double click opens what answers the
// query, Delete and "DELETE ALL VISIBLE QUERIES" ask the server to delete.
#include "core/ColourBox.h"
#include "frames/queries/QueryList.h"
#include "shell/FrameRegister.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class QToolButton;
class TQueryListModel;
class TListJob;
class TdriverDetails;

// What QueryVisible consults beyond the frame's options (the live data by
// default; tests give their own).
struct TQueryVisibilitySource {
    std::function<bool(int drno)> driverShown;           // the main window shows the driver
    std::function<const TdriverDetails *(int drno)> driver;
    std::function<const TListJob *(int book, int bday)> job;
    std::function<bool(int company, int area)> channelCovers;
    std::function<TDateTime()> now;                       // the server's clock
};

class TFrameQueries : public QFrame, public TFrameCalls, public TQueryView
{
    Q_OBJECT
public:
    explicit TFrameQueries(QWidget *parent = nullptr);
    ~TFrameQueries() override;

    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameQueries>(owner); }
    // The factory of "queries" (also "drivermessages" and floating kind 6).
    static void RegisterFrame();

    // ---- Hooks ----
    bool QueriesCreate(QWidget *parentForm);
    bool QueriesDestroy();
    bool QueriesKeypress(QChar key, quint16 fkey, Qt::KeyboardModifiers shift);
    bool QueriesAvailableDriverRefresh();

    // ---- TQueryView ----
    bool QueryVisible(const TQuery &q) const override;
    bool SortMostRecentFirst() const override;
    int CurrentRow() const override;
    void SetCurrentRow(int row) override;

    // ---- Cells and colours ----
    static QString MessageGetText(int column, const TQuery *q);
    // Background and text of a query row that is not the selected one.
    TColor RowBackground(const TQuery &q) const;
    TColor RowText(const TQuery &q) const;
    static TColor GetQueryBGColor(const QString &data, TColor chosen);
    static TColor GetQueryFGColor(const QString &data, TColor chosen);
    bool GridIsActive() const;

    // ---- Actions ----
    void MessageListClick();
    void MessageListDblClick();
    void MessageListKeyUp(int key);
    // Asks the server to delete one query (the server's Delete removes it).
    void DeleteQuery(int id);
    void Button1Click();  // DELETE ALL VISIBLE QUERIES
    void SpeedButton2Click();
    void ShowMessagePreviewClick();
    void PickSound(bool queryAlert);

    // Replaces what QueryVisible consults (tests).
    TQueryVisibilitySource source;

    // ---- Components ----
    QFrame *Panel1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QLabel *Title = nullptr;
    QFrame *OptionsPanel = nullptr;
    QCheckBox *ShowMessagePreview = nullptr, *ShowPending = nullptr, *MyQueries = nullptr, *hideJobQueries = nullptr,
              *HideNonJobQueries = nullptr, *sortmostrecent = nullptr;
    QSpinBox *OptionFontSize = nullptr;
    TColourBox *CLBackground = nullptr, *CLText = nullptr, *CLDespatch = nullptr, *CLDriver = nullptr,
               *CLBooking = nullptr;
    QLineEdit *DriverMessageAlert = nullptr, *QueryAlert = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton3 = nullptr;
    QPushButton *Button1 = nullptr;
    QListWidget *excludeList = nullptr;
    QPushButton *DeleteExcludeBtn = nullptr, *addExcludeBtn = nullptr;
    QLineEdit *addexclude = nullptr;
    QTableView *MessageList = nullptr;
    QFrame *MessagePanel = nullptr;
    QLabel *Panel3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QTimer *ScheduleUpdate = nullptr;

    QWidget *parentForm = nullptr;
    int optionsPanelWidth = 332;
    int messagePanelHeight = 77;

    void ThemeChanged() override { ApplyGridColours(); }

protected:
    void ShowRows() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ApplyGridColours();
    void FontSizeChange();
    void FitHeadings();
    // Widens the job number column to its widest job number, and the
    // sender's towards its widest sender while the message keeps a quarter
    // of the grid's width.
    void FitContents();
    void Redraw();
    // The driver a query names: "Drv " + display number, else its drno.
    static int QueryDriver(const TQuery &q);
    static bool QueriesDriverListEvent(void *obj, TdriverDetails *item, bool latlongchanged);
    void ReadSettings();
    void WriteSettings();

    TQueryListModel *m_model = nullptr;
    bool m_registered = false;
    // What FitContents added to the sender's column, and while it does.
    int senderRoomTaken = 0;
    bool fittingSender = false;
};
