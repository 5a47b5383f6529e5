#include "platform/MessageDialog.h"

#include "platform/DownloadProgress.h"

#include "platform/FilePicker.h"
#include "platform/GraphemeClusters.h"
#include "platform/LongTextView.h"
#include "platform/MarksRoom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStringList>
#include <QTextEdit>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace {
// The most of a text read for what a box's label shows (ShownStart).
constexpr qsizetype kMostReadForTheLabel = qsizetype(2) << 20;

std::mutex messageMutex;
MessageAnswerer currentAnswerer;
// The console has closed: boxes are answered unseen (SetConsoleClosed).
std::atomic<bool> consoleClosed{false};
UnansweredMessageHandler unansweredHandler;
QList<MessageRequest> unanswered;

// Function-local: set while other units are still being initialised.
MessageBoxDresser &BoxDresser()
{
    static MessageBoxDresser dresser;
    return dresser;
}

QMessageBox::StandardButton toStandard(MsgResult r)
{
    switch (r) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    case MsgResult::None: break;
    }
    return QMessageBox::NoButton;
}

MsgResult fromStandard(int b)
{
    switch (b) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return MsgResult::None;
    }
}

QList<MsgResult> buttonList(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {MsgResult::Ok};
    case MsgButtons::OkCancel: return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::YesCancel: return {MsgResult::Yes, MsgResult::Cancel};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    }
    return {MsgResult::Ok};
}

// The height `text` takes when a box's label wraps it at `width`, at words
// or, where a word is wider than the label, anywhere (as the box does), the
// paragraphs whose marks need it given their room (MarksRoom.h; measured
// on a text `text` starts as).
int WrappedHeight(const QFontMetrics &metrics, int width, const QString &text, const TMarksRoom &marks)
{
    const QRect room(0, 0, width, std::numeric_limits<int>::max() / 2);
    const int height = std::max(metrics.boundingRect(room, Qt::TextWordWrap, text).height(),
                                metrics.boundingRect(room, Qt::TextWrapAnywhere, text).height());
    return height + marks.ExtraBefore(text.size());
}

// The text with every CR LF and lone CR made an LF, in one pass (a reason of
// a million lines is not moved up a million times).
QString WithLfLineEnds(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    const QChar *from = text.constData(), *end = from + text.size();
    for (; from < end; ++from, ++to) {
        if (*from != QLatin1Char('\r')) {
            *to = *from;
            continue;
        }
        *to = QLatin1Char('\n');
        if (from + 1 < end && from[1] == QLatin1Char('\n'))
            ++from;
    }
    out.truncate(to - out.constData());
    return out;
}

// The start of `text` (its lines ending in CR, CR LF or LF) that a box's
// label shows within `height` when wrapped at `width`, its lines ending in
// LF, ending in an ellipsis unless it reaches the text's end; `whole` is
// set when that is all of the text, nothing of it left out. A word of that start wider than the label is cut
// short too, so that the label wraps at words, and each grapheme cluster is
// cut to what it shows (a letter carrying thousands of accents is not laid
// out whole, again and again). Only the start is read and copied, never the
// whole text (tens of megabytes).
QString ShownStart(const QString &text, const QFont &font, int width, int height, bool &whole, TMarksRoom &marks)
{
    const QFontMetrics metrics(font);
    // No more characters than this could fit (each is a pixel wide at
    // least, or a line of its own), and no more marks on letters than cost
    // as much to lay out: a 100 KB reason, or one with ten marks on every
    // letter, is not laid out whole again and again.
    const qsizetype most = qsizetype(width + 1) * (height / std::max(metrics.lineSpacing(), 1) + 1);
    // Nor more of the text read than a cluster of a million marks and what
    // follows it: a letter carrying tens of millions shows the start of
    // its stack, and its end and the rest are under the details (never
    // between the halves of a surrogate pair).
    qsizetype cut = std::min(text.size(), kMostReadForTheLabel);
    if (cut < text.size() && text.at(cut - 1).isHighSurrogate())
        --cut;
    qsizetype read = 0;
    const QString clusters = ShownClusters(QStringView(text).left(cut), most, &read);
    const QString shown = WithLfLineEnds(clusters);
    // The room its marks take between its lines (none for most texts): the
    // start that fits is measured with it.
    marks = MarksRoomOf(shown, font, width);
    if (read == text.size() && WrappedHeight(metrics, width, shown, marks) <= height) {
        // All of it, unless a cluster was cut.
        whole = clusters.size() == text.size();
        return shown;
    }
    whole = false;
    QStringList lines = shown.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString &word : words)
            if (metrics.horizontalAdvance(word) > width)
                word = metrics.elidedText(word, Qt::ElideRight, width);
        line = words.join(QLatin1Char(' '));
    }
    const QString start = lines.join(QLatin1Char('\n'));
    // Each paragraph with room where it starts now, its long words cut.
    if (start.size() != shown.size()) {
        qsizetype at = 0;
        int paragraph = 0;
        for (TParagraphMarks &p : marks.paragraphs) {
            for (; paragraph < p.paragraph && at < start.size(); ++paragraph) {
                const qsizetype end = start.indexOf(QLatin1Char('\n'), at);
                at = end < 0 ? start.size() : end + 1;
            }
            p.start = at;
        }
    }
    const QString ellipsis(QChar(0x2026));
    qsizetype fits = 0, over = start.size() + 1;
    while (over - fits > 1) {
        const qsizetype mid = (fits + over) / 2;
        if (WrappedHeight(metrics, width, start.left(mid) + ellipsis, marks) <= height)
            fits = mid;
        else
            over = mid;
    }
    // Cut after the last whole line (the ellipsis on a line of its own) or
    // word when there is one in the last part of what fits.
    const qsizetype line = start.lastIndexOf(QLatin1Char('\n'), fits - 1);
    if (line >= fits * 3 / 4)
        return start.left(line + 1) + ellipsis;
    const qsizetype word = start.lastIndexOf(QLatin1Char(' '), fits - 1);
    const QString head = start.left(word >= fits * 3 / 4 ? word : fits);
    // A word cut short already ends in the ellipsis.
    return head.endsWith(ellipsis) ? head : head + ellipsis;
}

// Moves a window up, and left, as far as it passes its screen's edges.
void KeepOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const int dx = std::min(0, area.right() - frame.right()), dy = std::min(0, area.bottom() - frame.bottom());
    if (dx || dy)
        window->move(std::max(area.left(), window->x() + dx), std::max(area.top(), window->y() + dy));
}

// Writes the whole text to a file the despatcher names; a file that could
// not be written is said.
void SaveDetails(const QString &text)
{
    QString file = QStringLiteral("details.txt");
    if (!PromptSaveFile(QStringLiteral("Save Details"), file, file, QStringLiteral("Text files (*.txt);;All files (*)")))
        return;
    QSaveFile out(file);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        MessageDialog(MsgKind::Error, QStringLiteral("The details could not be saved to %1: %2").arg(file, out.errorString()));
}

// The whole text under the box's "Show Details...": the box's own button and
// panel, which it shows and hides below its buttons, holding a view that
// lays out only the lines in view (the box's own text edit would lay out the
// whole text at once: a minute and more for a megabyte in one word, hundreds
// of megabytes for a million lines), with "Copy" and "Save..." for the whole
// text. Ctrl+C in the box copies the whole text too. The view reads the
// text as it came, its lines ending in CR, CR LF or LF; what it copies and
// saves ends them in LF.
void AddWholeTextDetails(QMessageBox *box, const QString &text)
{
    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("messageDetails"));
    auto *rows = new QVBoxLayout(details);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *view = new TLongTextView(text, details, TLongTextView::TLineEnds::Any);
    view->setObjectName(QStringLiteral("messageDetailsText"));
    rows->addWidget(view);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *copy = new QPushButton(QStringLiteral("Copy"), details);
    copy->setObjectName(QStringLiteral("messageDetailsCopy"));
    copy->setAutoDefault(false);
    auto *save = new QPushButton(QStringLiteral("Save..."), details);
    save->setObjectName(QStringLiteral("messageDetailsSave"));
    save->setAutoDefault(false);
    actions->addWidget(copy);
    actions->addWidget(save);
    rows->addLayout(actions);
    QObject::connect(copy, &QPushButton::clicked, view, [view] { view->Copy(); });
    QObject::connect(save, &QPushButton::clicked, view, [view] { SaveDetails(view->text()); });
    auto *copyAll = new QShortcut(QKeySequence::Copy, box);
    copyAll->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(copyAll, &QShortcut::activated, view, [view] { view->Copy(); });

    // The box makes its details panel (a rule and a text edit) for a
    // detailed text; the view takes the edit's place and the edit, left
    // empty, stays hidden.
    box->setDetailedText(QStringLiteral(" "));
    QTextEdit *edit = box->findChild<QTextEdit *>();
    QLayout *panel = edit && edit->parentWidget() ? edit->parentWidget()->layout() : nullptr;
    if (QLayoutItem *editItem = panel ? panel->replaceWidget(edit, details) : nullptr) {
        delete editItem;   // the layout's item of the edit, handed over; not the edit
        edit->clear();
        edit->hide();
        // The box grows downwards as its details open: it moves up as far as
        // it needs to keep its buttons on the screen.
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                QObject::connect(button, &QAbstractButton::clicked, box, [box] { KeepOnScreen(box); },
                                 Qt::QueuedConnection);
        return;
    }
    // A box made otherwise: the details below its buttons, always shown.
    box->setDetailedText(QString());
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addWidget(details, grid->rowCount(), 0, 1, grid->columnCount());
    else
        box->layout()->addWidget(details);
}

const char *kindName(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Plain: return "plain";
    case MsgKind::Information: return "information";
    case MsgKind::Warning: return "warning";
    case MsgKind::Error: return "error";
    case MsgKind::Confirmation: return "confirmation";
    }
    return "plain";
}
} // namespace

QString DefaultMessageCaption(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Information: return QStringLiteral("Information");
    case MsgKind::Warning: return QStringLiteral("Warning");
    case MsgKind::Error: return QStringLiteral("Error");
    case MsgKind::Confirmation: return QStringLiteral("Confirm");
    case MsgKind::Plain: break;
    }
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Despatch") : name;
}

bool MessagesHeadless()
{
    if (!qEnvironmentVariableIsEmpty("DESPATCH_HEADLESS"))
        return true;
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        return true;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

bool MessageButtonsInclude(MsgButtons buttons, MsgResult result)
{
    return buttonList(buttons).contains(result);
}

MsgResult CautiousAnswer(MsgButtons buttons)
{
    if (MessageButtonsInclude(buttons, MsgResult::Cancel))
        return MsgResult::Cancel;
    if (MessageButtonsInclude(buttons, MsgResult::No))
        return MsgResult::No;
    return MsgResult::Ok;
}

MessageAnswerer SetMessageAnswerer(MessageAnswerer answerer)
{
    std::lock_guard<std::mutex> lock(messageMutex);
    std::swap(currentAnswerer, answerer);
    return answerer;
}

void SetUnansweredMessageHandler(UnansweredMessageHandler handler)
{
    std::lock_guard<std::mutex> lock(messageMutex);
    unansweredHandler = std::move(handler);
}

QList<MessageRequest> UnansweredMessages()
{
    std::lock_guard<std::mutex> lock(messageMutex);
    return unanswered;
}

void ClearUnansweredMessages()
{
    std::lock_guard<std::mutex> lock(messageMutex);
    unanswered.clear();
}

MsgResult MessageDialog(MsgKind kind, const QString &text, MsgButtons buttons,
                        MsgResult defaultButton, const QString &caption)
{
    MessageRequest request;
    request.kind = kind;
    request.buttons = buttons;
    request.defaultButton = MessageButtonsInclude(buttons, defaultButton) ? defaultButton : MsgResult::None;
    request.caption = caption.isEmpty() ? DefaultMessageCaption(kind) : caption;
    request.text = text;

    // After the console's close nothing is shown: a box would keep the
    // program waiting on it with no window of the console left.
    if (consoleClosed) {
        qInfo("A message box after the console closed, not shown: [%s] %s", qUtf8Printable(request.caption),
              qUtf8Printable(request.text));
        return CautiousAnswer(buttons);
    }

    MessageAnswerer answerer;
    {
        std::lock_guard<std::mutex> lock(messageMutex);
        answerer = currentAnswerer;
    }
    if (answerer) {
        const MsgResult r = answerer(request);
        return r == MsgResult::None ? CautiousAnswer(buttons) : r;
    }

    if (MessagesHeadless()) {
        qCritical("Unanswered %s message box in a headless run: [%s] %s", kindName(kind),
                  qUtf8Printable(request.caption), qUtf8Printable(request.text));
        UnansweredMessageHandler handler;
        {
            std::lock_guard<std::mutex> lock(messageMutex);
            unanswered.append(request);
            handler = unansweredHandler;
        }
        if (handler)
            handler(request);
        return CautiousAnswer(buttons);
    }

    // Over the window the despatcher works in; never owned by a download's
    // progress window (clicked, it is the active one), which goes with its
    // reply and would take the box with it.
    QWidget *over = QApplication::activeWindow();
    if (IsDownloadWindow(over))
        over = nullptr;
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(request, over);
    const MsgResult r = fromStandard(box->exec());
    return r == MsgResult::None ? CautiousAnswer(buttons) : r;
}

void SetConsoleClosed(bool closed)
{
    consoleClosed = closed;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest &request, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(request.caption);
    // Plain text always: a chat line or a server's reason may hold markup.
    box->setTextFormat(Qt::PlainText);
    // Lines end in CR, CR LF or LF; the label breaks at LF (ShownStart
    // makes them so), and the details take them all.
    const QString &text = request.text;
    // A text taller than half the screen (a server's error page, a long
    // list of jobs) would push the buttons off it: the label shows its start
    // and the whole text is under "Show Details...", where it scrolls and can
    // be copied or saved.
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Measured at the narrowest the box wraps its label (it may widen it).
    const int width = std::max(std::min(area.width() / 2, 500), 200);
    bool whole = false;
    TMarksRoom marks;
    const QString shown = ShownStart(text, box->font(), width, area.height() / 2, whole, marks);
    box->setText(shown);
    // The box wraps its text as it shows itself; wrapped from the start, it
    // never asks for the width of its longest line before (a line of words
    // as long as the screen is wide many times over).
    QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (label)
        label->setWordWrap(true);
    if (!whole)
        AddWholeTextDetails(box.get(), text);
    switch (request.kind) {
    case MsgKind::Plain: box->setIcon(QMessageBox::NoIcon); break;
    case MsgKind::Information: box->setIcon(QMessageBox::Information); break;
    case MsgKind::Warning: box->setIcon(QMessageBox::Warning); break;
    case MsgKind::Error: box->setIcon(QMessageBox::Critical); break;
    case MsgKind::Confirmation: box->setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons standard;
    for (MsgResult r : buttonList(request.buttons))
        standard |= toStandard(r);
    box->setStandardButtons(standard);
    const MsgResult def = request.defaultButton == MsgResult::None ? buttonList(request.buttons).first()
                                                                   : request.defaultButton;
    box->setDefaultButton(toStandard(def));
    box->setEscapeButton(toStandard(CautiousAnswer(request.buttons)));
    if (BoxDresser())
        BoxDresser()(box.get());
    // Marks stacked on letters drawn within their own lines' room, not
    // across the line above (MarksRoom.h); a text without tall stacks is
    // laid out as any box's.
    GiveLabelMarksRoom(label, marks);
    return box;
}

void SetMessageBoxDresser(MessageBoxDresser dresser)
{
    BoxDresser() = std::move(dresser);
}

void ShowMessage(const QString &text) { MessageDialog(MsgKind::Plain, text); }
void ShowErrorMessage(const QString &text) { MessageDialog(MsgKind::Error, text); }
void ShowWarningMessage(const QString &text) { MessageDialog(MsgKind::Warning, text); }
void ShowInformationMessage(const QString &text) { MessageDialog(MsgKind::Information, text); }

bool ConfirmYesNo(const QString &text)
{
    return MessageDialog(MsgKind::Confirmation, text, MsgButtons::YesNo) == MsgResult::Yes;
}

ScriptedMessageAnswerer::ScriptedMessageAnswerer(std::initializer_list<MsgResult> answers)
    : answers_(answers)
{
    previous_ = SetMessageAnswerer([this](const MessageRequest &r) { return answer(r); });
}

ScriptedMessageAnswerer::~ScriptedMessageAnswerer()
{
    SetMessageAnswerer(std::move(previous_));
}

QStringList ScriptedMessageAnswerer::texts() const
{
    QStringList out;
    for (const MessageRequest &m : messages_)
        out << m.text;
    return out;
}

MsgResult ScriptedMessageAnswerer::answer(const MessageRequest &request)
{
    messages_.append(request);
    if (!answers_.empty()) {
        const MsgResult r = answers_.front();
        answers_.pop_front();
        return r;
    }
    if (fallback != MsgResult::None)
        return fallback;
    return request.defaultButton != MsgResult::None ? request.defaultButton
                                                    : buttonList(request.buttons).first();
}
