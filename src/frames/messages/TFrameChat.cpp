/*
 * Shows the despatchers' chat in a grid and sends what the operator types. Lines come in through
 * ChatListHandler, which stores them in one list shared by the open frames and then tells each
 * frame to refresh; the grid model keeps no copy and reads that list directly. Sending goes the
 * other way, as an XML request, and adds nothing to the grid itself. Popups are queued and shown
 * later from the event loop. InitChatFrame must run before a frame receives lines, and
 * CloseChatFrame takes it out again.
 */
#include "frames/messages/TFrameChat.h"

#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/TDListComms.h"
#include "core/Themes.h"
#include "core/ToolTipText.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/FrameSettings.h"
#include "platform/Colour.h"
#include "platform/MessageDialog.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <sstream>

bool ChatEntered = false;

namespace {

// Indexed by column, in the same order as the cells in TChatModel::data.
const char *const Headers[] = {"Time", "optr", "Message"};
// The grid's designed colours: cells $00322F2D, header $004A4136, white text.
const TColor CellColour = 3288877;
const TColor HeaderColour = 4866358;

// Held in a function so that it is constructed on first use, whatever the order of static
// initialisation. While it is empty, requests go to DListComms1.
std::function<void(const QString &)> &Writer()
{
    static std::function<void(const QString &)> writer;
    return writer;
}

std::deque<QString> &PendingPopups()
{
    static std::deque<QString> pending;
    return pending;
}
// The two flags cover different spans: popupScheduled from arming the timer until it fires,
// popupShowing while the queue is being worked off. Together they keep a second timer or a second
// loop from starting.
bool popupShowing = false;
bool popupScheduled = false;

// Builds the request as an XML tree, so quotes, ampersands and angle brackets in the typed text
// are escaped on saving. An installed writer takes precedence over DListComms1; with neither, the
// text is dropped.
void WriteChatRequest(const QString &text)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("client2zenk");
    root.append_attribute("type") = "chatmsg";
    root.append_attribute("from") = OperatorName.trimmed().toUtf8().constData();
    root.append_attribute("to") = "*";
    root.append_attribute("message") = text.trimmed().toUtf8().constData();
    std::ostringstream out;
    // Raw format without a declaration puts out the bare element, with no indentation or line
    // breaks added.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    const QString request = QString::fromStdString(out.str());
    if (Writer())
        Writer()(request);
    else if (DListComms1)
        DListComms1->WriteRequest(request);
}

// The zero timer lets ChatListHandler return before a dialog opens. While a timer is pending or
// the dialogs are running, nothing new is armed, because the loop in ShowPendingChatPopups also
// picks up texts queued later.
void SchedulePopups()
{
    if (popupScheduled || popupShowing)
        return;
    popupScheduled = true;
    QTimer::singleShot(0, [] {
        popupScheduled = false;
        ShowPendingChatPopups();
    });
}

} // namespace

// ---- the lines ----------------------------------------------------------

TChat::TChat(pugi::xml_node item)
{
    pugi::xml_node line = item.first_child();
    while (line && line.type() != pugi::node_element)
        line = line.next_sibling();
    if (!line)
        return;
    // The time is this machine's clock on arrival, not a value from the item. An item without a
    // child element returns before this and keeps the members' initial values.
    time = Now();
    optr = QString::fromUtf8(line.attribute("from").value()).left(20);
    msg = QString::fromUtf8(line.attribute("message").value());
}

// The lines are held by pointer, so a TChat stays at its address when the vector grows.
std::vector<std::unique_ptr<TChat>> &ChatMessages()
{
    static std::vector<std::unique_ptr<TChat>> lines;
    return lines;
}

// Frames from InitChatFrame until CloseChatFrame or destruction, in order of opening. The pointers
// are not owned. The order matters: the front frame's Popup box decides about popups.
std::vector<TFrameChat *> &ChatFrames()
{
    static std::vector<TFrameChat *> frames;
    return frames;
}

void SetChatRequestWriter(std::function<void(const QString &)> writer)
{
    Writer() = std::move(writer);
}

// Shows the queued texts one after another, oldest first. A call made while a dialog is up returns
// at once, and the outer loop goes on until the queue is empty.
void ShowPendingChatPopups()
{
    if (popupShowing)
        return;
    popupShowing = true;
    while (!PendingPopups().empty()) {
        // Copied and removed before the dialog opens, so a text queued meanwhile goes behind it
        // and this one is not shown twice.
        const QString text = PendingPopups().front();
        PendingPopups().pop_front();
        MessageDialog(MsgKind::Information, text, MsgButtons::Ok);
    }
    popupShowing = false;
}

// The two popup flags are left alone: a timer already armed still fires, finds the queue empty and
// clears popupScheduled itself.
void ResetChatForTest()
{
    ChatMessages().clear();
    ChatFrames().clear();
    ChatEntered = false;
    PendingPopups().clear();
    Writer() = nullptr;
}

// Kind 0 adds a line and refreshes the frames. The first kind 3 announces this operator to the
// others; further kinds are ignored.
void ChatListHandler(int kind, pugi::xml_node item, int)
{
    if (kind == 0) {
        ChatMessages().push_back(std::make_unique<TChat>(item));
        const TChat &line = *ChatMessages().back();
        // Copied: a frame may go while the lines are shown.
        const std::vector<TFrameChat *> frames = ChatFrames();
        for (size_t i = 0; i < frames.size(); ++i) {
            TFrameChat *f = frames[i];
            // Only the first frame is asked, so several open frames still give one popup per line.
            // The operator's own lines and the "Entered Chat" announcements are left out, whatever
            // their case; "Left Chat" from someone else does pop up.
            if (i == 0 && f->Popup->isChecked() && line.optr.compare(OperatorName, Qt::CaseInsensitive) != 0 &&
                line.msg.compare(QLatin1String("entered chat"), Qt::CaseInsensitive) != 0) {
                PendingPopups().push_back(QStringLiteral("Message From: ") + line.optr + QStringLiteral("\r\r") +
                                          line.msg);
                SchedulePopups();
            }
            f->LinesChanged();
        }
    } else if (kind == 3 && !ChatEntered) {
        // Set before the conditions are tested, so the announcement gets one chance: if the
        // operator is "zenk" or the number of frames is not exactly one at that moment, a later
        // kind 3 does not send it.
        ChatEntered = true;
        if (OperatorName.compare(QLatin1String("zenk"), Qt::CaseInsensitive) != 0 && ChatFrames().size() == 1)
            ChatFrames().front()->SendChat(QStringLiteral("Entered Chat"));
    }
}

// ---- the grid -------------------------------------------------------------

class TChatModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Reached by the placeholder row that SetRows keeps when there are no messages: it gets
        // the cell colour and no text.
        if (!index.isValid() || size_t(index.row()) >= ChatMessages().size())
            return role == Qt::BackgroundRole ? QVariant(ColorToQColor(CellColour)) : QVariant();
        const TChat &line = *ChatMessages()[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0 ? FormatDateTime(QStringLiteral("hh:nn"), line.time)
                   : index.column() == 1 ? line.optr
                                         : line.msg;
        case Qt::FontRole:
            // Other operators' names are bold, one's own is plain. CellFont reads the same role,
            // so the tooltip measures the text with the same weight.
            if (index.column() == 1 && line.optr.compare(OperatorName, Qt::CaseInsensitive) != 0) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::BackgroundRole: return ColorToQColor(CellColour);
        case Qt::ForegroundRole: return QColor(Qt::white);
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
            return QString::fromLatin1(Headers[section]);
        return {};
    }
    // Rows: one per line (at least one, under the header).
    void SetRows(int rows)
    {
        // A full reset drops the view's current index, which is why LinesChanged sets it again
        // afterwards.
        beginResetModel();
        m_rows = std::max(1, rows);
        endResetModel();
    }

private:
    int m_rows = 1;
};

namespace {

// The selected row looks like any other.
class TChatDelegate : public TGridLookDelegate
{
public:
    using TGridLookDelegate::TGridLookDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain(option);
        // The flag is cleared on a copy of the option. LinesChanged makes the newest line current
        // each time, and without this it would stand out as selected.
        plain.state &= ~QStyle::State_Selected;
        TGridLookDelegate::paint(p, plain, index);
    }
};

} // namespace

// ---- the frame ------------------------------------------------------------

TFrameChat::TFrameChat(QWidget *parent) : QFrame(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    SpeedButton2 = AddFrameTitle(this, outer, QStringLiteral("Despatcher Chat"), &Caption);
    Caption->setObjectName(QStringLiteral("Caption"));

    QHBoxLayout *body = AddFrameBody(outer);
    OptionsPanel = NewOptionsPanel(this, optionsPanelWidth);
    QWidget *optionsBody = AddOptionsScroll(OptionsPanel);
    auto *opts = new QVBoxLayout(optionsBody);
    opts->setContentsMargins(4, 2, 4, 2);
    opts->addWidget(new QLabel(QStringLiteral("Display Options"), optionsBody));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Font Size:"), optionsBody));
    FontSize = new QSpinBox(optionsBody);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(5, 15);
    FontSize->setValue(9);
    sizeRow->addWidget(FontSize);
    opts->addLayout(sizeRow);
    Popup = new QCheckBox(QStringLiteral("Popup Over Everything"), optionsBody);
    Popup->setObjectName(QStringLiteral("Popup"));
    opts->addWidget(Popup);
    opts->addStretch();
    body->addWidget(OptionsPanel);

    MsgList = new QTableView(this);
    MsgList->setObjectName(QStringLiteral("MsgList"));
    m_model = new TChatModel(this);
    MsgList->setModel(m_model);
    ApplyGridLook(MsgList);
    auto *delegate = new TChatDelegate(MsgList);
    delegate->bodyColour = ColorToQColor(CellColour);
    // Set on the view after ApplyGridLook, so this delegate is the one in force for the grid.
    MsgList->setItemDelegate(delegate);
    if (auto *header = dynamic_cast<TGridLookHeader *>(MsgList->horizontalHeader()))
        header->fixedColour = ColorToQColor(HeaderColour);
    // Below the last message the grid shows its own dark colour too.
    QPalette gridColours = MsgList->palette();
    gridColours.setColor(QPalette::Base, ColorToQColor(CellColour));
    gridColours.setColor(QPalette::Text, Qt::white);
    MsgList->setPalette(gridColours);
    MsgList->setSelectionMode(QAbstractItemView::SingleSelection);
    MsgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {63, 55, 281};
    for (int c = 0; c < 3; ++c)
        MsgList->setColumnWidth(c, widths[c]);
    body->addWidget(MsgList, 1);
    // A line longer than its cell shows whole in the cell's tooltip.
    MsgList->viewport()->installEventFilter(this);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->addWidget(new QLabel(QStringLiteral("Message :"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    bottom->addWidget(Edit1, 1);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Send"));
    SpeedButton1->setToolTip(QStringLiteral("Send Chat Message"));
    bottom->addWidget(SpeedButton1);
    outer->addLayout(bottom);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    // Connected after the initial setValue, so building the frame does not run FontSizeChange;
    // InitChatFrame calls it explicitly.
    connect(FontSize, &QSpinBox::valueChanged, this, [this] { FontSizeChange(); });
}

// Takes only the weight from the model. The model's font is a default one whose size does not
// follow the FontSize box, while the list's font does.
QFont TFrameChat::CellFont(const QModelIndex &index) const
{
    QFont font = MsgList->font();
    const QVariant own = index.data(Qt::FontRole);
    if (own.isValid())
        font.setBold(own.value<QFont>().bold());
    return font;
}

bool TFrameChat::eventFilter(QObject *watched, QEvent *event)
{
    // A line cut at its end or by the frame's edge shows whole in a tool tip
    // (its text 4 pixels in, with the cell's margin).
    if (watched == MsgList->viewport()
        && AnswerCutCellToolTip(MsgList, event, [this](const QModelIndex &i) { return CellFont(i); }, 4 + 2))
        return true;
    return QFrame::eventFilter(watched, event);
}

// Repeats the removal done in CloseChatFrame for a frame destroyed without being closed. If it is
// already gone from the list, the erase does nothing.
TFrameChat::~TFrameChat()
{
    auto &frames = ChatFrames();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
}

// Links the frame register's plain callbacks to the methods: creation runs InitChatFrame,
// destruction CloseChatFrame. The table is built once and shared by the chat frames.
const TCallbackRegister &TFrameChat::Hooks()
{
    static const TCallbackRegister hooks{
        .pCreate = [](QWidget *, QObject *o) { return HookFrame<TFrameChat>(o)->InitChatFrame(); },
        .pDestroy = [](QObject *o) { return HookFrame<TFrameChat>(o)->CloseChatFrame(); },
        .pKeypress = [](QObject *o, QChar &, quint16 &, Qt::KeyboardModifiers) {
            return HookFrame<TFrameChat>(o)->ChatKeyHook();
        },
    };
    return hooks;
}

void TFrameChat::RegisterFrame()
{
    FrameRegistry.Register(QStringLiteral("chat"), &MakeWithHooks<TFrameChat>);
}

// The object name is part of the key, so it must be the same when InitChatFrame reads the settings
// and when CloseChatFrame writes them.
QString TFrameChat::SettingsKey() const
{
    return FrameSettingsKey(QStringLiteral("frmChat"), objectName());
}

// Hides the options, joins the shared frame list, restores the stored settings and shows the lines
// so far. The frame that finds the list empty also subscribes to "chat".
bool TFrameChat::InitChatFrame()
{
    // The open width has to be noted before the panel is shut to 0. If the panel is already shut,
    // the earlier value is kept for SpeedButton2Click.
    if (OptionsPanel->width() > 0)
        optionsPanelWidth = OptionsPanel->width();
    OptionsPanel->setFixedWidth(0);
    Edit1->clear();
    // Must be read before this frame is added, otherwise no frame would count as first and the
    // list would not be subscribed.
    const bool first = ChatFrames().empty();
    if (std::find(ChatFrames().begin(), ChatFrames().end(), this) == ChatFrames().end())
        ChatFrames().push_back(this);
    const TFrameSettingsReader reg(SettingsKey());
    if (reg.Opened()) {
        reg.Restore(FontSize, QStringLiteral("fontsize"));
        const auto w = reg.Int(QStringLiteral("width"));
        const auto h = reg.Int(QStringLiteral("height"));
        // Width and height are restored independently: with a stored width of 400 and no height,
        // the frame becomes 400 wide and keeps its present height.
        if (w || h)
            resize(w ? *w : width(), h ? *h : height());
        reg.Restore(Popup, QStringLiteral("popup"));
        // Settings names count from 1, so column 0 is "col1". A column without a stored width
        // keeps the one set in the constructor.
        for (int c = 0; c < 3; ++c)
            if (const auto cw = reg.Int(QStringLiteral("col%1").arg(c + 1)))
                MsgList->setColumnWidth(c, *cw);
    }
    // Needed even after a restore, since the spin box sends no signal when the stored size equals
    // the value it already has, such as 9.
    FontSizeChange();
    ApplyTheme(this);
    // A frame set up after lines arrived shows them all.
    LinesChanged();
    if (first) {
        // Through the main window's record, so the list comes back after a
        // reconnection.
        if (FQivDespatch)
            FQivDespatch->SubscribeList(1, QStringLiteral("chat"), &ChatListHandler, true);
        else if (DListComms1)
            DListComms1->RegisterList(QStringLiteral("chat"), &ChatListHandler, true);
    }
    return true;
}

// Safe to repeat: m_closed makes a second call return at once, so the farewell and the settings
// are written once.
bool TFrameChat::CloseChatFrame()
{
    if (m_closed)
        return true;
    m_closed = true;
    // Only the last open frame says goodbye. The test needs this frame still in the list, so it
    // comes before the removal below.
    if (ChatFrames().size() == 1 && ChatFrames().front() == this)
        SendChat(QStringLiteral("Left Chat"));
    if (ShouldSaveFrameSettings(this)) {
        TFrameSettingsWriter reg(SettingsKey());
        reg.Int(QStringLiteral("width"), width());
        reg.Int(QStringLiteral("height"), height());
        reg.Int(QStringLiteral("fontsize"), FontSize->value());
        reg.Bool(QStringLiteral("popup"), Popup->isChecked());
        for (int c = 0; c < 3; ++c)
            reg.Int(QStringLiteral("col%1").arg(c + 1), MsgList->columnWidth(c));
    }
    // Later lines no longer touch this frame.
    auto &frames = ChatFrames();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    return true;
}

// Adds no row here. The text shows in the grid only when the "chat" list delivers it to
// ChatListHandler.
void TFrameChat::SendChat(const QString &text)
{
    WriteChatRequest(text);
}

// Serves both the Send button and the Return key; the focus goes back to the edit so the next line
// can be typed straight away.
void TFrameChat::SpeedButton1Click()
{
    SendChat(Edit1->text());
    Edit1->clear();
    Edit1->setFocus();
}

void TFrameChat::SpeedButton2Click()
{
    // A width of 0 is the only record that the panel is closed; at any other width the click
    // closes it.
    const bool open = OptionsPanel->width() == 0;
    SpeedButton2->setChecked(open);
    SlideOptionsPanel(OptionsPanel, open ? optionsPanelWidth : 0);
}

// Changes the point size on a copy of the list's font and leaves the family and weight as they
// are.
void TFrameChat::FontSizeChange()
{
    QFont f = MsgList->font();
    f.setPointSize(FontSize->value());
    MsgList->setFont(f);
    MsgList->viewport()->update();
}

// Brings the grid in line with the shared list and moves to the newest line. With 5 messages the
// current row becomes 4; with none it is row 0, the placeholder.
void TFrameChat::LinesChanged()
{
    m_model->SetRows(int(ChatMessages().size()));
    const int last = m_model->rowCount() - 1;
    MsgList->setCurrentIndex(m_model->index(last, 0));
    MsgList->scrollToBottom();
    MsgList->viewport()->update();
}

void TFrameChat::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Keeps the frame from shrinking out of reach: 8 by 200 becomes 12 by 200. Going to 12, above
    // the limit of 10, means the resize event this causes does not resize again.
    if (height() < 10 || width() < 10)
        resize(width() < 10 ? 12 : width(), height() < 10 ? 12 : height());
}
