#pragma once
// Every message and question box of the console goes through MessageDialog().
// Tests install an answerer that records each box and answers it, so no test
// ever waits on a modal window. In a headless run without an answerer a box is
// reported as a failure (logged, recorded, handed to the unanswered handler)
// and answered at once with the most cautious button.
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

enum class MsgKind { Plain, Information, Warning, Error, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesCancel, YesNoCancel };
enum class MsgResult { None, Ok, Cancel, Yes, No };

struct MessageRequest {
    MsgKind kind = MsgKind::Plain;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult defaultButton = MsgResult::None;   // None: the first button
    QString caption;
    QString text;
};

// Shows a modal box and returns the button pressed. An empty caption takes the
// kind's usual caption ("Error", "Warning", "Information", "Confirm", or the
// application name for a plain box). Closing the box with Escape or the title
// bar gives Cancel, else No, else Ok.
MsgResult MessageDialog(MsgKind kind, const QString &text, MsgButtons buttons = MsgButtons::Ok,
                        MsgResult defaultButton = MsgResult::None,
                        const QString &caption = QString());

// The box MessageDialog shows for a request: caption, text as plain text
// (never read as markup; CR and CR LF line ends become LF), icon and
// buttons. A grapheme cluster shows no more than a letter and 30 marks
// (platform/GraphemeClusters.h). A text taller than half the screen, or
// one that loses marks so, shows its start, and the whole of it under "Show
// Details..." in a view that lays out only the lines in view
// (TLongTextView "messageDetailsText"), with "Copy" and "Save..." for the
// whole text; Ctrl+C in such a box copies the whole text. Tests look at it
// unshown.
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest &request, QWidget *parent = nullptr);

// Once the console has closed (its window's close, Ctrl+E, the reconnect
// dialog's close), the requests it waited for end at once and their windows
// go on to say what came of them: from then on no box is shown, nor asked of
// an answerer; each is answered at once as its cautious button would be
// (CautiousAnswer), and logged. A new main window shows them again.
void SetConsoleClosed(bool closed);

// Short forms of the common boxes.
void ShowMessage(const QString &text);                 // plain box, OK
void ShowErrorMessage(const QString &text);            // error box, OK
void ShowWarningMessage(const QString &text);          // warning box, OK
void ShowInformationMessage(const QString &text);      // information box, OK
bool ConfirmYesNo(const QString &text);                // confirmation, Yes/No: true on Yes

// Dresses every box MakeMessageBox makes before it is shown: the colour
// theme in force, which lives above this layer and installs itself here
// (core/Themes.cpp). None installed: the toolkit's own look.
using MessageBoxDresser = std::function<void(QMessageBox *)>;
void SetMessageBoxDresser(MessageBoxDresser dresser);

// The caption an empty caption stands for.
QString DefaultMessageCaption(MsgKind kind);
// True for a run without a display: QT_QPA_PLATFORM=offscreen, DESPATCH_HEADLESS set,
// or no GUI application object.
bool MessagesHeadless();
// Whether a button set holds a result, and the cautious answer of a set
// (Cancel, else No, else Ok).
bool MessageButtonsInclude(MsgButtons buttons, MsgResult result);
MsgResult CautiousAnswer(MsgButtons buttons);

using MessageAnswerer = std::function<MsgResult(const MessageRequest &)>;
// Installs (or with an empty function removes) the answerer; returns the previous one.
MessageAnswerer SetMessageAnswerer(MessageAnswerer answerer);

// Called for each box shown headless without an answerer (test mains make it a
// test failure). The box itself is also logged and kept in UnansweredMessages().
using UnansweredMessageHandler = std::function<void(const MessageRequest &)>;
void SetUnansweredMessageHandler(UnansweredMessageHandler handler);
QList<MessageRequest> UnansweredMessages();
void ClearUnansweredMessages();

// Test answerer: installed for its lifetime; records every box (caption already
// filled in) and answers with the scripted results in order; when the script
// runs out it answers `fallback`, or with fallback None the box's default
// button (the first button when the box names none).
class ScriptedMessageAnswerer {
public:
    explicit ScriptedMessageAnswerer(std::initializer_list<MsgResult> answers = {});
    ~ScriptedMessageAnswerer();
    ScriptedMessageAnswerer(const ScriptedMessageAnswerer &) = delete;
    ScriptedMessageAnswerer &operator=(const ScriptedMessageAnswerer &) = delete;

    void push(MsgResult answer) { answers_.push_back(answer); }
    MsgResult fallback = MsgResult::None;

    const QList<MessageRequest> &messages() const { return messages_; }
    qsizetype count() const { return messages_.size(); }
    MessageRequest last() const { return messages_.isEmpty() ? MessageRequest{} : messages_.last(); }
    QStringList texts() const;
    void clear() { messages_.clear(); }

private:
    MsgResult answer(const MessageRequest &request);
    std::deque<MsgResult> answers_;
    QList<MessageRequest> messages_;
    MessageAnswerer previous_;
};
