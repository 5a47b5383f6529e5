#pragma once
// "Despatcher Chat": the operators of all consoles of a site write short
// lines to each other. A line typed in a frame goes to the server as a
// "chatmsg" request on the first list-push link; every line, the operator's
// own included, comes back as an insert on the pushed list "chat". The
// console keeps the lines it received since it started in one list that
// every chat frame shows; a line from another operator may pop up a message
// box (the first frame's "Popup Over Everything" decides).
//
// Pop-ups wait in a queue and show one box at a time after the list handler
// has returned, so no line is ever handled inside a box.
#include "core/DateHelpers.h"
#include "shell/FrameRegister.h"

#include <QFont>
#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include <pugixml.hpp>

class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QSpinBox;
class QTableView;
class QToolButton;
class TChatModel;

// One chat line.
class TChat
{
public:
    // From a list item: its first child's `from` (cut to 20 characters) and
    // `message`, arrived now; without a child everything stays empty.
    explicit TChat(pugi::xml_node item);
    TChat() = default;

    TDateTime time = 0;  // local clock time of arrival
    QString msg;
    QString optr;
};

class TFrameChat : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameChat(QWidget *parent = nullptr);
    ~TFrameChat() override;

    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameChat>(owner); }
    // Registers the factory of the layout element "chat".
    static void RegisterFrame();

    bool InitChatFrame();
    bool CloseChatFrame();
    bool ChatKeyHook() const { return false; }

    // Sends a line (trimmed) to every operator.
    void SendChat(const QString &text);
    void SpeedButton1Click();  // send the edit's line
    void SpeedButton2Click();  // options panel
    void FontSizeChange();
    // The grid shows every line, the last one current.
    void LinesChanged();

    int optionsPanelWidth = 204;

    QLabel *Caption = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QFrame *OptionsPanel = nullptr;
    QSpinBox *FontSize = nullptr;
    QCheckBox *Popup = nullptr;
    QTableView *MsgList = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;

    // The font a grid cell's text is drawn in (bold for another operator).
    QFont CellFont(const QModelIndex &index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString SettingsKey() const;
    TChatModel *m_model = nullptr;
    bool m_closed = false;
};

// Shared by every chat frame of the program.
std::vector<std::unique_ptr<TChat>> &ChatMessages();
std::vector<TFrameChat *> &ChatFrames();
extern bool ChatEntered;

// The handler of the pushed list "chat".
void ChatListHandler(int kind, pugi::xml_node item, int id);

// Where the chat requests go: the first list-push link unless a test sets
// a writer of its own (empty: the link).
void SetChatRequestWriter(std::function<void(const QString &)> writer);
// Shows the pop-ups still waiting (one box at a time); runs by itself after
// the handler returns.
void ShowPendingChatPopups();
// Back to the state at program start (tests).
void ResetChatForTest();
