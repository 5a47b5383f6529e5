/*
 * Keeps a list of drivers' messages per frame and shows it in a grid with coloured rows. Pushed
 * items enter through DriverMessageListHandler, which hands them to the frames in
 * MessageListFrames(); Take filters a message and stores a copy in myDriverMessages. The model
 * holds only a row count and reads the messages through the frame, so a change to the vector has
 * to be followed by UpdateGrid. A frame receives pushes from InitMessageListFrame until
 * CloseMessageListFrame. PrefManagedDriverMessages decides how answered messages go: by a request
 * to the server, whose pushed deletion removes the rows, or directly from the local lists.
 */
#include "frames/messages/TFrameMessageList.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/GridLook.h"
#include "core/Themes.h"
#include "core/ReplyJudgement.h"
#include "frames/joblist/FramePanels.h"
#include "platform/MessageDialog.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/ListTimeText.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char *const MessageHeaders[] = {"Time", "Driver", "Jobno", "Message"};

} // namespace

// ---------------------------------------------------------------------------
class TMessageListModel : public QAbstractTableModel
{
public:
    // The model stores no messages: m_rows is a bare count and data() fetches each message from
    // the frame when the view asks. The frame is also the QObject parent and so deletes the model.
    explicit TMessageListModel(TFrameMessageList *frame) : QAbstractTableModel(frame), m_frame(frame) {}

    // A table has no child rows, so a valid parent gets 0 here and in columnCount.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromLatin1(MessageHeaders[section]);
        return {};
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Model rows count from 0 and MessageAt from 1, so model row 0 asks for message 1. The
        // result is null when the vector is already shorter than m_rows, between an erase and the
        // next SetRows; the roles below therefore accept null.
        const TDriverQuery *m = m_frame->MessageAt(index.row() + 1);
        switch (role) {
        case Qt::DisplayRole:
            return TFrameMessageList::MessageGetText(index.column(), m);
        case Qt::BackgroundRole:
            return m ? QVariant(RowBack(*m)) : QVariant();
        case Qt::ForegroundRole: {
            // Black or white, whichever reads better on the row's colour.
            if (!m)
                return {};
            return QVariant(LegibleOn(RowBack(*m), QColor()));
        }
        case Qt::FontRole: {
            // Starting from the grid's own font keeps the size chosen in FontSize; only the weight
            // differs per row.
            QFont f = m_frame->MsgList->font();
            f.setBold(m && m_frame->IsRecent(*m));
            return f;
        }
        default:
            return {};
        }
    }
    QColor RowBack(const TDriverQuery &m) const { return m_frame->RowShown(m); }
    // The grid's row count (header included) becomes `rows` + 1.
    void SetRows(int rows)
    {
        // A reset makes the view forget its current row, which is why UpdateGrid notes it
        // beforehand and sets it again.
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    void Repaint()
    {
        // For changes of colour or boldness only: the row count must still be right. Without rows
        // there is no valid first or last index to report.
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, 3));
    }

private:
    TFrameMessageList *m_frame;
    int m_rows = 0;
};

// ---------------------------------------------------------------------------
TMessageColourBox::TMessageColourBox(const QString &caption, TColor initial, QWidget *parent)
    : QFrame(parent), m_colour(initial), m_design(initial)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(caption, this);
    label->setMinimumWidth(48);
    row->addWidget(label);
    m_swatch = new QToolButton(this);
    m_swatch->setFixedSize(60, 18);
    row->addWidget(m_swatch);
    row->addStretch();
    // The colour equals m_colour here, so this only paints the swatch and does not call onChange.
    SetSelected(initial);
    QObject::connect(m_swatch, &QToolButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ColorToQColor(m_colour), this);
        // The colour is invalid when the dialog was cancelled. TColor keeps red in the lowest
        // byte: red DF, green FE and blue C0 become 0x00C0FEDF.
        if (c.isValid())
            SetSelected(TColor(c.red() | (c.green() << 8) | (c.blue() << 16)));
    });
}

// The new colour is stored before onChange runs, so a repaint started there already reads it.
// Setting the same colour again does not notify.
void TMessageColourBox::SetSelected(TColor colour)
{
    const bool changed = colour != m_colour;
    m_colour = colour;
    m_swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(ColorToQColor(colour).name()));
    if (changed && onChange)
        onChange();
}

// ---------------------------------------------------------------------------
QList<TFrameMessageList *> &TFrameMessageList::MessageListFrames()
{
    // Created at the first call and shared by all frames of this type. It holds plain pointers, so
    // a frame must take itself out before it goes.
    static QList<TFrameMessageList *> frames;
    return frames;
}

// Builds the widgets and their starting values. The frame gets no pushed messages yet, because
// only InitMessageListFrame enters it in MessageListFrames().
TFrameMessageList::TFrameMessageList(QWidget *parent) : QFrame(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QHBoxLayout *titleRow = nullptr;
    SpeedButton2 = AddFrameTitle(this, outer, QStringLiteral("        Driver Mobile Messages"), &Title, &titleRow);
    btnClearAll = new QPushButton(QStringLiteral("ClearAll"), titleRow->parentWidget());
    btnClearAll->setObjectName(QStringLiteral("btnClearAll"));
    titleRow->addWidget(btnClearAll);

    QHBoxLayout *body = AddFrameBody(outer);
    OptionsPanel = NewOptionsPanel(this, 172);
    // The options scroll when the frame is lower than they are.
    QWidget *optionsBody = AddOptionsScroll(OptionsPanel);
    auto *opts = new QVBoxLayout(optionsBody);
    opts->setContentsMargins(4, 2, 4, 2);
    opts->setSpacing(1);
    opts->addWidget(new QLabel(QStringLiteral("Visible Messages"), optionsBody));
    // The member pointer is passed by reference, so one call creates the box, stores it in the
    // member and adds it to the panel. A checked box lets its kind of message in.
    auto box = [&](QCheckBox *&b, const char *name, const char *caption) {
        b = new QCheckBox(QString::fromLatin1(caption), optionsBody);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(true);
        opts->addWidget(b);
    };
    box(AcceptMessage, "AcceptMessage", "Accept");
    box(PickupMessage, "PickupMessage", "Pickup");
    box(LogonMessage, "LogonMessage", "Log On");
    box(LogOffMessage, "LogOffMessage", "Log Off");
    box(GoingToMessage, "GoingToMessage", "Going To");
    box(ArriveMessage, "ArriveMessage", "Arrive");
    box(CompleteMessage, "CompleteMessage", "Complete");
    box(MessageMessage, "MessageMessage", "Messages");
    box(completestopmessage, "completestopmessage", "Complete Stop");
    box(CurrentLocationMessage, "CurrentLocationMessage", "Current Location");
    auto colour = [&](TMessageColourBox *&c, const char *name, const char *caption, TColor initial) {
        c = new TMessageColourBox(QString::fromLatin1(caption), initial, optionsBody);
        c->setObjectName(QString::fromLatin1(name));
        // Repaint needs m_model, which is made further down; no colour may change before that.
        c->onChange = [this] { Repaint(); };
        opts->addWidget(c);
    };
    colour(PUColour, "PUColour", "P/U :", 0x00C0FEDF);
    colour(DropColour, "DropColour", "Drop :", 0x00FEE8D6);
    colour(msgColour, "msgColour", "Msg :", 0x00D9D9FF);
    colour(acceptColour, "acceptColour", "Accept:", 0x009DF4F7);
    colour(ClearColour, "ClearColour", "Clear:", 0x00F0FBFF);
    auto *highlight = new QLabel(QStringLiteral("Highlight Msgs in last... minutes"), optionsBody);
    highlight->setWordWrap(true);
    opts->addWidget(highlight);
    Minutes = new QSpinBox(optionsBody);
    Minutes->setObjectName(QStringLiteral("Minutes"));
    Minutes->setRange(0, 9999);
    Minutes->setValue(0);
    opts->addWidget(Minutes);
    opts->addWidget(new QLabel(QStringLiteral("Detail Size :"), optionsBody));
    FontSize = new QSpinBox(optionsBody);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(4, 72);
    FontSize->setValue(9);
    opts->addWidget(FontSize);
    addToTop = new QCheckBox(QStringLiteral("Add new messages to top"), optionsBody);
    addToTop->setObjectName(QStringLiteral("addToTop"));
    addToTop->setChecked(true);
    opts->addWidget(addToTop);
    opts->addStretch();
    body->addWidget(OptionsPanel);

    MsgList = new QTableView(this);
    MsgList->setObjectName(QStringLiteral("MsgList"));
    m_model = new TMessageListModel(this);
    MsgList->setModel(m_model);
    MsgList->verticalHeader()->hide();
    MsgList->verticalHeader()->setDefaultSectionSize(18);
    MsgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    MsgList->setSelectionMode(QAbstractItemView::SingleSelection);
    MsgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MsgList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MsgList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MsgList->setWordWrap(false);
    MsgList->setTextElideMode(Qt::ElideRight);
    MsgList->setShowGrid(false);
    // Captions at their columns' left, as the cells' texts: the message
    // column runs on past a narrow window's edge (the floating one), and a
    // caption in its middle showed "Messa".
    MsgList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Least widths in pixels; a heading that needs more gets its text width plus 16. If "Driver"
    // measures 40, its column becomes max(39, 56) = 56.
    const int widths[] = {63, 39, 50, 477};
    const QFontMetrics fm(MsgList->horizontalHeader()->font());
    for (int c = 0; c < 4; ++c)
        MsgList->setColumnWidth(c, std::max(widths[c], fm.horizontalAdvance(QString::fromLatin1(MessageHeaders[c])) + 16));
    QPalette pal = MsgList->palette();
    pal.setColor(QPalette::Active, QPalette::Highlight, ColorToQColor(0x00FF953D));
    // Dark text on the blue: yellow on it cannot be read.
    pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::black);
    MsgList->setPalette(pal);
    SetTag(MsgList, ThemeTagGrid);   // the theme's list and heading colours
    WatchColumnSizing(MsgList);
    // Sends the grid's key releases through eventFilter, where Delete is handled.
    MsgList->installEventFilter(this);
    body->addWidget(MsgList, 1);

    RefreshJob = new QTimer(this);
    // Whether a row is bold depends on the clock, so rows must be redrawn even when no message
    // arrives. Every 30 seconds is enough for a limit given in minutes.
    RefreshJob->setInterval(30000);
    connect(RefreshJob, &QTimer::timeout, this, [this] {
        if (isVisible())
            Repaint();
    });
    RefreshJob->start();

    // Connected only after the starting values are set and the model exists, so building the frame
    // does not run these handlers.
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(btnClearAll, &QPushButton::clicked, this, [this] { btnClearAllClick(); });
    connect(MsgList, &QTableView::clicked, this, [this] { MsgListClick(); });
    connect(MsgList, &QTableView::doubleClicked, this, [this] { MsgListDblClick(); });
    connect(FontSize, &QSpinBox::valueChanged, this, [this] { FontSizeChange(); });
    connect(Minutes, &QSpinBox::valueChanged, this, [this] { Repaint(); });
}

// Covers a frame destroyed without CloseMessageListFrame; otherwise the list handler would call
// through a dangling pointer. Removing it a second time does no harm.
TFrameMessageList::~TFrameMessageList()
{
    MessageListFrames().removeAll(this);
}

const TCallbackRegister &TFrameMessageList::Hooks()
{
    // The hooks receive a plain QObject, which HookFrame turns into the frame before the call is
    // passed on. After a message to a driver, his messages up to maxid are cleared.
    static const TCallbackRegister hooks{
        .pCreate = [](QWidget *, QObject *o) { return HookFrame<TFrameMessageList>(o)->InitMessageListFrame(); },
        .pDestroy = [](QObject *o) { return HookFrame<TFrameMessageList>(o)->CloseMessageListFrame(); },
        .pKeypress = [](QObject *o, QChar &, quint16 &, Qt::KeyboardModifiers) {
            return HookFrame<TFrameMessageList>(o)->MessageListKeyHook();
        },
        .pMessageToDriver = [](QObject *o, int drno, int maxid) {
            ClearDriverMessages(HookFrame<TFrameMessageList>(o), drno, maxid);
        },
    };
    return hooks;
}

void TFrameMessageList::RegisterFrame()
{
    FrameRegistry.Register(QStringLiteral("messagelist"), &MakeWithHooks<TFrameMessageList>);
}

// ---- Set-up and closing -----------------------------------------------------

bool TFrameMessageList::InitMessageListFrame()
{
    myDriverMessages.clear();
    // The width is noted before the panel is collapsed, since SpeedButton2Click opens it to this
    // value. A panel already at width 0 gives 172.
    optionsPanelWidth = OptionsPanel->width() > 0 ? OptionsPanel->width() : 172;
    OptionsPanel->setFixedWidth(0);
    for (QCheckBox *b : {AcceptMessage, PickupMessage, LogonMessage, LogOffMessage, GoingToMessage, ArriveMessage,
                         CompleteMessage, MessageMessage, completestopmessage, CurrentLocationMessage})
        b->setChecked(true);
    // A second entry would make the handler give this frame every pushed message twice.
    if (!MessageListFrames().contains(this))
        MessageListFrames().append(this);
    m_setUp = true;
    btnClearAll->setVisible(PrefManagedDriverMessages);

    // The key contains the object name, so frames with different names keep separate settings.
    const TFrameSettingsReader reg(FrameSettingsKey(QStringLiteral("frmMessageList"), objectName()));
    if (reg.Opened()) {
        // Builds the second name a setting is looked up by: "accept" becomes "messagelist.accept".
        // The settings addtotop and minutes are read without one.
        const auto site = [](const char *name) { return QStringLiteral("messagelist.") + QLatin1String(name); };
        reg.Restore(AcceptMessage, QStringLiteral("accept"), site("accept"));
        reg.Restore(PickupMessage, QStringLiteral("pickup"), site("pickup"));
        reg.Restore(FontSize, QStringLiteral("size"), site("size"));
        reg.Restore(LogonMessage, QStringLiteral("logon"), site("logon"));
        reg.Restore(CompleteMessage, QStringLiteral("complete"), site("complete"));
        reg.Restore(completestopmessage, QStringLiteral("completestop"), site("completestop"));
        reg.Restore(LogOffMessage, QStringLiteral("logoff"), site("logoff"));
        reg.Restore(ArriveMessage, QStringLiteral("arrive"), site("arrive"));
        reg.Restore(GoingToMessage, QStringLiteral("goingto"), site("goingto"));
        reg.Restore(MessageMessage, QStringLiteral("message"), site("message"));
        reg.Restore(CurrentLocationMessage, QStringLiteral("current"), site("current"));
        reg.Restore(addToTop, QStringLiteral("addtotop"));
        const auto colour = [&](TMessageColourBox *box, const char *name) {
            reg.RestoreColour(QString::fromLatin1(name), site(name), box->Selected(),
                              [box](TColor c) { box->SetSelected(c); });
        };
        colour(PUColour, "pucolour");
        colour(ClearColour, "clearcolour");
        colour(acceptColour, "acceptcolour");
        colour(DropColour, "dropcolour");
        colour(msgColour, "msgcolour");
        reg.Restore(Minutes, QStringLiteral("minutes"));
    }
    // Called explicitly because valueChanged stays silent when the restored size equals the one
    // already set.
    FontSizeChange();
    ApplyTheme(this);
    // UpdateGrid counts the heading as a row, hence the + 1: an empty list passes 1.
    UpdateGrid(int(myDriverMessages.size()) + 1);
    return true;
}

// Writes the settings under the names InitMessageListFrame reads, so a name changed in one place
// must change in the other.
bool TFrameMessageList::CloseMessageListFrame()
{
    if (ShouldSaveFrameSettings(this)) {
        TFrameSettingsWriter reg(FrameSettingsKey(QStringLiteral("frmMessageList"), objectName()));
        reg.Bool(QStringLiteral("accept"), AcceptMessage->isChecked());
        reg.Bool(QStringLiteral("pickup"), PickupMessage->isChecked());
        reg.Bool(QStringLiteral("logon"), LogonMessage->isChecked());
        reg.Bool(QStringLiteral("complete"), CompleteMessage->isChecked());
        reg.Bool(QStringLiteral("completestop"), completestopmessage->isChecked());
        reg.Bool(QStringLiteral("logoff"), LogOffMessage->isChecked());
        reg.Bool(QStringLiteral("arrive"), ArriveMessage->isChecked());
        reg.Bool(QStringLiteral("goingto"), GoingToMessage->isChecked());
        reg.Bool(QStringLiteral("message"), MessageMessage->isChecked());
        reg.Bool(QStringLiteral("current"), CurrentLocationMessage->isChecked());
        reg.Int(QStringLiteral("size"), FontSize->value());
        reg.Int(QStringLiteral("acceptcolour"), acceptColour->Selected());
        reg.Int(QStringLiteral("pucolour"), PUColour->Selected());
        reg.Int(QStringLiteral("dropcolour"), DropColour->Selected());
        reg.Int(QStringLiteral("msgcolour"), msgColour->Selected());
        reg.Int(QStringLiteral("clearcolour"), ClearColour->Selected());
        reg.Int(QStringLiteral("minutes"), Minutes->value());
        reg.Bool(QStringLiteral("addtotop"), addToTop->isChecked());
    }
    // From here on the list handler no longer reaches this frame.
    MessageListFrames().removeAll(this);
    m_setUp = false;
    return true;
}

// ---- Grid --------------------------------------------------------------------

void TFrameMessageList::UpdateGrid(int rowCount)
{
    // The current row is kept by its number, not by its message. With row 5 current and rowCount
    // falling to 4, three messages remain and row min(5, 3) = 3 becomes current. Reading it must
    // come before SetRows, which loses it.
    const int current = CurrentRow();
    m_model->SetRows(std::max(0, rowCount - 1));
    if (rowCount >= 2 && current >= 1)
        SetCurrentRow(std::min(current, rowCount - 1));
    FitColumns();
}

void TFrameMessageList::FitColumns()
{
    // The time, the driver and the job number whole in the grid's font (a
    // job number's six figures did not fit the design width once the text
    // size grows), until the despatcher sizes the column; the message takes
    // the rest.
    for (int c = 0; c < 3; ++c)
        if (!ColumnSizedByHand(MsgList, c))
            WidenToCells(MsgList, c, 320);
}

// Redraws the rows there are, after a change of colours, font or highlight time. It does not pick
// up added or removed messages; that takes UpdateGrid.
void TFrameMessageList::Repaint()
{
    m_model->Repaint();
    MsgList->viewport()->update();
}

// Rows count from 1: with three messages, r = 3 gives the element at index 2, while 0 and 4 give
// null. The list keeps ownership, so the pointer ends with the erasing of its row.
TDriverQuery *TFrameMessageList::MessageAt(int r) const
{
    if (r < 1 || r > int(myDriverMessages.size()))
        return nullptr;
    return myDriverMessages[size_t(r - 1)].get();
}

// Returns 0 when no row is current, which MessageAt answers with null.
int TFrameMessageList::CurrentRow() const
{
    const QModelIndex i = MsgList->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

// A row outside the grid is ignored and the current one stays. Setting it from code does not emit
// clicked, so no driver or job is opened by it.
void TFrameMessageList::SetCurrentRow(int r)
{
    if (r >= 1 && r <= m_model->rowCount())
        MsgList->setCurrentIndex(m_model->index(r - 1, 0));
}

// While the grid has the focus, arriving messages do not move the current row away from the
// operator.
bool TFrameMessageList::GridIsActive() const
{
    return MsgList->hasFocus();
}

// A driver or job number of 0 means none and shows as blank. A log-off request has fixed texts in
// the job and message columns instead of its own fields.
QString TFrameMessageList::MessageGetText(int column, const TDriverQuery *m)
{
    if (!m)
        return {};
    switch (column) {
    case 0:
        return ListTimeText(m->time);
    case 1:
        return m->drno != 0 ? m->despno : QString();
    case 2:
        if (m->IsLogOffRequest())
            return QStringLiteral("REQUEST");
        return m->jobno != 0 ? QString::number(m->jobno) : QString();
    case 3:
        if (m->IsLogOffRequest())
            return QStringLiteral("Driver requests log off");
        return m->mtype + QLatin1Char(' ') + m->suburb;
    default:
        return {};
    }
}

TColor TFrameMessageList::RowColour(const TDriverQuery &m) const
{
    // Compares without regard to case, and the blank at a prefix's end counts: "Accept 12" matches
    // "Accept ", "Accepted" does not. No text can start with two of the prefixes below, so their
    // order does not matter.
    const auto starts = [&](const char *prefix) {
        const QLatin1String p(prefix);
        return m.mtype.left(int(p.size())).compare(p, Qt::CaseInsensitive) == 0;
    };
    TColor c = 0x00FFFFFF;  // the grid's colour
    if (starts("Accept "))
        c = acceptColour->Selected();
    if (starts("Pickup "))
        c = PUColour->Selected();
    if (starts("Complete "))
        c = DropColour->Selected();
    if (starts("CLEAR"))
        c = ClearColour->Selected();
    if (starts("MESSAGE:"))
        c = msgColour->Selected();
    return c;
}

QColor TFrameMessageList::RowShown(const TDriverQuery &m) const
{
    const TColor c = RowColour(m);
    // A paper colour (the grid's white, the clear rows' cream) is the
    // theme's list colour.
    const QColor listed = ThemeListColour(ColorToQColor(c), ThemeTagGrid);
    // The theme replaced the colour, so its choice stands and no shading is added.
    if (listed != ColorToQColor(c))
        return listed;
    // Only a colour still at its design value is shaded to suit the theme; one the operator picked
    // is shown as picked.
    for (const TMessageColourBox *box : {acceptColour, PUColour, DropColour, ClearColour, msgColour})
        if (box && c == box->Selected() && c == box->Design())
            return ThemeRowShade(listed);
    return listed;
}

bool TFrameMessageList::IsRecent(const TDriverQuery &m) const
{
    // 0 minutes switches the highlight off.
    if (Minutes->value() <= 0)
        return false;
    // Times are in days, so the factor gives milliseconds, and fabs also accepts a message stamped
    // slightly ahead of the server's clock. The division drops part minutes: 4 min 59 s counts as
    // 4 and is recent with Minutes at 5, while exactly 5 min is not.
    const qint64 ms = std::llround(std::fabs(ServerNow() - m.time) * 86400000.0);
    return ms / 60000 < Minutes->value();
}

// ---- Pushed list -----------------------------------------------------------

void TFrameMessageList::Take(const TDriverQuery &m)
{
    // Log-off requests pass whatever the boxes say, because they wait for an answer.
    if (!m.IsLogOffRequest()) {
        struct Filter {
            QCheckBox *box;
            const char *prefix;
        };
        const Filter filters[] = {
            {AcceptMessage, "Accept "},        {PickupMessage, "Pickup "},
            {LogonMessage, "Log On"},          {CompleteMessage, "Complete Job"},
            {completestopmessage, "Complete Stop"}, {LogOffMessage, "Log Off"},
            {ArriveMessage, "Arrive "},        {GoingToMessage, "Relocating To"},
            {CurrentLocationMessage, "Current Suburb"}, {MessageMessage, "MESSAGE:"},
        };
        // A message is dropped when its own kind is unticked; a type matching no prefix is kept.
        // Dropped messages are not stored, so ticking the box later does not bring them back.
        // "Complete Job" and "Complete Stop" have separate boxes, though RowColour gives both the
        // same colour.
        for (const Filter &f : filters) {
            const QLatin1String p(f.prefix);
            if (!f.box->isChecked() && m.mtype.left(int(p.size())).compare(p, Qt::CaseInsensitive) == 0)
                return;
        }
    }
    // Each frame owns its copy, as the handler's message lives only for the call and frames clear
    // their lists separately.
    auto copy = std::make_unique<TDriverQuery>(m);
    if (addToTop->isChecked())
        myDriverMessages.insert(myDriverMessages.begin(), std::move(copy));
    else
        myDriverMessages.push_back(std::move(copy));
    // During a bulk load only the vector grows; the handler's kind 4 then brings the grid up to
    // date once.
    if (!dontdraw) {
        UpdateGrid(int(myDriverMessages.size()) + 1);
        if (!GridIsActive())
            SetCurrentRow(int(myDriverMessages.size()));
    }
}

// Both numbers must match. It returns straight after erase, which invalidates the iterator, and
// leaves the grid alone: the caller has to call UpdateGrid.
bool TFrameMessageList::RemoveKey(int id, int subid)
{
    for (auto it = myDriverMessages.begin(); it != myDriverMessages.end(); ++it)
        if ((*it)->id == id && (*it)->subid == subid) {
            myDriverMessages.erase(it);
            return true;
        }
    return false;
}

void TFrameMessageList::DriverMessageListHandler(int kind, pugi::xml_node item, int)
{
    QList<TFrameMessageList *> &frames = MessageListFrames();
    // Kind 0 adds an item, 1 removes one by its key, 2 empties the lists, 3 holds back drawing and
    // 4 resumes it.
    switch (kind) {
    case 0: {
        const TDriverQuery m(item);
        // Messages of drivers this console does not show are dropped for all frames at once.
        if (FQivDespatch && !FQivDespatch->DriverVisible(m.drno))
            return;
        // The loop runs over a copy of the list, so a frame entering or leaving it meanwhile does
        // not upset the iteration.
        for (TFrameMessageList *f : QList<TFrameMessageList *>(frames))
            f->Take(m);
        break;
    }
    case 1: {
        const TDriverQuery m(item);
        for (TFrameMessageList *f : QList<TFrameMessageList *>(frames)) {
            f->RemoveKey(m.id, m.subid);
            f->UpdateGrid(int(f->myDriverMessages.size()) + 1);
        }
        break;
    }
    case 2:
        for (TFrameMessageList *f : QList<TFrameMessageList *>(frames)) {
            f->myDriverMessages.clear();
            f->UpdateGrid(1);
        }
        break;
    case 3:
        // With neither preference set, drawing is not held back and each message appears as it
        // arrives.
        if (PrefManagedDriverMessages || PrefShowAllDriverMessages)
            for (TFrameMessageList *f : frames)
                f->dontdraw = true;
        break;
    case 4:
        try {
            for (TFrameMessageList *f : QList<TFrameMessageList *>(frames)) {
                // Done whether or not kind 3 held drawing back, so kind 4 may also come alone.
                f->dontdraw = false;
                f->UpdateGrid(int(f->myDriverMessages.size()) + 1);
                if (!f->GridIsActive())
                    f->SetCurrentRow(int(f->myDriverMessages.size()));
            }
        } catch (...) {
        }
        break;
    default:
        break;
    }
}

// ---- Clearing ------------------------------------------------------------------

void TFrameMessageList::SendClear(const std::vector<std::pair<int, int>> &keys)
{
    // With no keys there is nothing to ask, so no request goes out.
    if (keys.empty())
        return;
    // The request begins with its first "drmsg" element, so Element is called from the second key
    // on: two keys give two elements, each with its own id and subid.
    TDCRequest r("drmsg");
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            r.Element("drmsg");
        r.Add("id", keys[i].first).Add("subid", keys[i].second);
    }
    // The rows leave when the server pushes their deletion; a clearing not
    // done is said.
    QString why;
    if (!r.SendJudged(&why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly))
        ShowErrorMessage(RefusalText(QStringLiteral("The driver's messages were not cleared."), why));
}

void TFrameMessageList::ClearDriverMessages(TFrameMessageList *frame, int drno, int maxid)
{
    // PrefDontClearMessages keeps the driver's messages in both modes.
    if (PrefDontClearMessages || !frame)
        return;
    if (PrefManagedDriverMessages) {
        std::vector<std::pair<int, int>> keys;
        // A maxid of 0 or less sets no limit. Otherwise messages newer than the answered one stay:
        // with maxid 12, ids 10 and 12 are sent and 13 is kept.
        for (const auto &m : frame->myDriverMessages)
            if (m->drno == drno && (maxid <= 0 || m->id <= maxid))
                keys.emplace_back(m->id, m->subid);
        SendClear(keys);
        return;
    }
    // Without managed messages no request is sent; the driver's rows leave every open frame at
    // once.
    for (TFrameMessageList *f : QList<TFrameMessageList *>(MessageListFrames())) {
        std::erase_if(f->myDriverMessages, [drno](const auto &m) { return m->drno == drno; });
        f->UpdateGrid(int(f->myDriverMessages.size()) + 1);
    }
}

// Takes away one message, not the driver's others. PrefDontClearMessages is not asked here, and in
// the unmanaged case only this frame loses the row.
void TFrameMessageList::RemoveAnswered(int id, int subid)
{
    if (PrefManagedDriverMessages) {
        SendClear({{id, subid}});
        return;
    }
    if (RemoveKey(id, subid))
        UpdateGrid(int(myDriverMessages.size()) + 1);
}

// ---- Event handlers ------------------------------------------------------------

void TFrameMessageList::MsgListClick()
{
    if (!GridIsActive())
        return;
    const TDriverQuery *m = MessageAt(CurrentRow());
    if (!m || !FQivDespatch)
        return;
    // The numbers are copied first because m belongs to the list, which may change during
    // SelectDriver, before ShowJob needs them.
    const int drno = m->drno, jobno = m->jobno, bday = m->bday;
    FQivDespatch->SelectDriver(drno);
    FQivDespatch->ShowJob(jobno, bday, false, false);
}

void TFrameMessageList::MsgListDblClick()
{
    // A double click first does what a click does. The row is looked up afterwards, so a list
    // changed by those calls is seen as it now is.
    MsgListClick();
    const TDriverQuery *found = MessageAt(CurrentRow());
    if (!found)
        return;
    // The dialogs pump events: work on a copy and find the row again by key.
    const TDriverQuery m(*found);
    // Turns null if the frame is destroyed while a dialog is open; it must be checked after each
    // dialog before a member is touched.
    QPointer<TFrameMessageList> self(this);
    const QPoint pt = MsgList->mapToGlobal(QPoint(0, 0));
    if (m.IsUnitStatus()) {
        if (ScreenServices.ShowMobileInfo(m.drno, QString(), m.data) && self)
            RemoveAnswered(m.id, m.subid);
        return;
    }
    if (m.IsLogOffRequest()) {
        // Cleared only once answered: a closed box leaves the request for
        // another despatcher.
        const int answer = ScreenServices.AnswerAcceptReject(m, pt, m.data);
        if (self && answer != TScreenServices::arClosed)
            ClearDriverMessages(this, m.drno, m.id);
        return;
    }
    // Handed to the dialog and read again afterwards, where it decides whether the driver's
    // earlier messages go too.
    bool quickOnly = true;
    const int result = ScreenServices.ShowDirectDriver(m.drno, &m, pt, quickOnly);
    if (!self)
        return;
    // Result 1 clears the driver's messages up to this one, if quickOnly holds. Result 2 clears
    // this one and all his others, 0 meaning no limit. Result 3 clears this one in any case and
    // the earlier ones if quickOnly holds. Any other result leaves the list as it is.
    switch (result) {
    case 1:
        if (quickOnly)
            ClearDriverMessages(this, m.drno, m.id);
        break;
    case 2:
        RemoveAnswered(m.id, m.subid);
        ClearDriverMessages(this, m.drno, 0);
        break;
    case 3:
        if (quickOnly)
            ClearDriverMessages(this, m.drno, m.id);
        RemoveAnswered(m.id, m.subid);
        break;
    default:
        break;
    }
}

void TFrameMessageList::MsgListKeyUp(int key)
{
    // Releasing another key also lifts the block on a further delete.
    if (key != Qt::Key_Delete) {
        processingDelete = false;
        return;
    }
    const int r = CurrentRow();
    const TDriverQuery *m = MessageAt(r);
    if (!m || processingDelete || myDriverMessages.empty())
        return;
    if (PrefManagedDriverMessages) {
        // Blocks a second Delete while SendClear is still busy, its error box included.
        processingDelete = true;
        QPointer<TFrameMessageList> self(this);
        SendClear({{m->id, m->subid}});
        // The frame may be gone by the time SendClear returns, and then its flag must not be
        // written.
        if (self)
            processingDelete = false;
        return;
    }
    // Row r is element r - 1. The row number stays current, so after deleting row 3 of 5 the next
    // message is under the cursor; after deleting row 5, row 4 is.
    myDriverMessages.erase(myDriverMessages.begin() + (r - 1));
    UpdateGrid(int(myDriverMessages.size()) + 1);
}

// Empties this frame's list only: no request is sent and the other frames keep their messages.
void TFrameMessageList::btnClearAllClick()
{
    myDriverMessages.clear();
    UpdateGrid(1);
}

void TFrameMessageList::SpeedButton2Click()
{
    // The panel's width is the only record of its state: 0 means closed.
    const bool open = OptionsPanel->width() == 0;
    SpeedButton2->setChecked(open);
    SlideOptionsPanel(OptionsPanel, open ? optionsPanelWidth : 0);
}

void TFrameMessageList::FontSizeChange()
{
    // The size is set before FitColumns, which measures the cells in the grid's current font.
    SetGridFontSize(MsgList, FontSize->value());
    FitColumns();
    Repaint();
}

bool TFrameMessageList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MsgList && event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        // A held key repeats its releases too; skipping those makes one long press of Delete
        // remove one message. The event still goes on to the base class and the grid.
        if (!k->isAutoRepeat())
            MsgListKeyUp(k->key());
    }
    return QFrame::eventFilter(watched, event);
}
