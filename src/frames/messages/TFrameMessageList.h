#pragma once
// "Driver Mobile Messages": the work frame that lists what the drivers'
// devices report (the pushed list "drmsg"), one row per message, filtered by
// type, coloured by type, recent ones in bold. A click selects the driver and
// shows the job; a double click answers the message (mobile information,
// accept/reject or the direct-driver window, through ScreenServices) and
// then clears it.
//
// Clearing: with PrefManagedDriverMessages the console asks the server
// ("drmsg" elements) and the server's Delete events remove the rows on every
// console; otherwise the rows are removed here only.
#include "core/SharedRecords.h"
#include "frames/messages/TDriverQuery.h"
#include "platform/Colour.h"
#include "shell/FrameRegister.h"

#include <QFrame>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class QToolButton;
class TMessageListModel;

// A colour box of the options panel: a swatch that opens a colour chooser.
class TMessageColourBox : public QFrame
{
public:
    TMessageColourBox(const QString &caption, TColor initial, QWidget *parent);
    TColor Selected() const { return m_colour; }
    // The colour the box was made with (the message kind's own).
    TColor Design() const { return m_design; }
    void SetSelected(TColor colour);
    std::function<void()> onChange;

private:
    QToolButton *m_swatch = nullptr;
    TColor m_colour = 0;
    TColor m_design = 0;
};

class TFrameMessageList : public QFrame, public TFrameCalls
{
    Q_OBJECT
public:
    explicit TFrameMessageList(QWidget *parent = nullptr);
    ~TFrameMessageList() override;

    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameMessageList>(owner); }
    // The factory of the layout element "messagelist" (and floating kind 5).
    static void RegisterFrame();

    // ---- Hooks ----
    bool InitMessageListFrame();
    bool CloseMessageListFrame();
    bool MessageListKeyHook() { return false; }
    // The frame's pMessageToDriver hook: clears driver drno's messages
    // (maxid > 0: only those up to that id).
    static void ClearDriverMessages(TFrameMessageList *frame, int drno, int maxid);

    // The handler of the pushed list "drmsg".
    static void DriverMessageListHandler(int kind, pugi::xml_node item, int id);
    // The frames set up so far, in set-up order.
    static QList<TFrameMessageList *> &MessageListFrames();

    // rowCount counts the header row: messages + 1.
    void UpdateGrid(int rowCount);
    // Widens the time, driver and job number columns to their texts.
    void FitColumns();
    // Text of a message cell (empty without a message).
    static QString MessageGetText(int column, const TDriverQuery *m);
    // Background of a message row by its type (the grid colour for none).
    TColor RowColour(const TDriverQuery &m) const;
    // The colour a message's row is painted in, in the theme in force: its
    // kind's colour, the grid's white as the theme's list colour, and in Dark
    // Mode a kind's own colour (not one the despatcher chose) as a dark shade
    // of its hue.
    QColor RowShown(const TDriverQuery &m) const;
    // Shown in bold: younger than Minutes whole minutes by the server's clock.
    bool IsRecent(const TDriverQuery &m) const;
    // The message of grid row r (1 = first message), or null.
    TDriverQuery *MessageAt(int r) const;
    int CurrentRow() const;  // 0 when none
    void SetCurrentRow(int r);
    bool GridIsActive() const;

    // ---- Event handlers ----
    void MsgListClick();
    void MsgListDblClick();
    void MsgListKeyUp(int key);
    void btnClearAllClick();
    void SpeedButton2Click();
    void FontSizeChange();

    // ---- Components ----
    QLabel *Title = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QPushButton *btnClearAll = nullptr;
    QFrame *OptionsPanel = nullptr;
    QCheckBox *AcceptMessage = nullptr, *PickupMessage = nullptr, *LogonMessage = nullptr,
              *LogOffMessage = nullptr, *GoingToMessage = nullptr, *ArriveMessage = nullptr,
              *CompleteMessage = nullptr, *MessageMessage = nullptr, *completestopmessage = nullptr,
              *CurrentLocationMessage = nullptr, *addToTop = nullptr;
    TMessageColourBox *PUColour = nullptr, *DropColour = nullptr, *msgColour = nullptr, *acceptColour = nullptr,
                      *ClearColour = nullptr;
    QSpinBox *Minutes = nullptr, *FontSize = nullptr;
    QTableView *MsgList = nullptr;
    QTimer *RefreshJob = nullptr;

    int optionsPanelWidth = 172;
    std::vector<std::unique_ptr<TDriverQuery>> myDriverMessages;
    bool processingDelete = false;
    bool dontdraw = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes a message into this frame (filter, position, current row).
    void Take(const TDriverQuery &m);
    // Removes the message of that key from this frame; false when absent.
    bool RemoveKey(int id, int subid);
    // Asks the server to clear these messages (managed mode).
    static void SendClear(const std::vector<std::pair<int, int>> &keys);
    void RemoveAnswered(int id, int subid);
    void Repaint();

    TMessageListModel *m_model = nullptr;
    bool m_setUp = false;
};
