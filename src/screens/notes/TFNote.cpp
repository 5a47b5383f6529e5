/*
 * Builds and runs a modal dialog that edits a TNote belonging to the caller. The entry routines
 * set the note, job number and customer on a fresh dialog before running it; showing the dialog
 * then copies the note into the widgets, and the OK handler copies code and text back only if the
 * text is not blank. An event filter turns Enter into a focus move, and two document signals
 * together hold typed and pasted text to the length limit. The flag settingNote tells the dialog's
 * own text changes from the user's.
 */
#include "screens/notes/TFNote.h"

#include "commands/CommandServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/SharedRecords.h"
#include "core/Themes.h"
#include "model/TNote.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLayout>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int NoteLabelTag = 14;
constexpr int ShapeTag = 48;

// The dialog's labels are all made here, so they carry one tag, and each object name repeats the
// member name.
QLabel *TaggedLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    SetTag(l, NoteLabelTag);
    return l;
}

QFrame *Shape(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setProperty("shape", true);
    f->setFrameShape(QFrame::Box);
    SetTag(f, ShapeTag);
    return f;
}

bool IsEnterKey(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

// A new note as both Add routines build it.
std::unique_ptr<TNote> NewNote(int driver)
{
    auto n = std::make_unique<TNote>();
    // The creation time is taken before the dialog opens, not when OK is pressed. OK later
    // replaces just the code and the text, so time, driver and operator stay as set here.
    n->created = ServerNow();
    n->code = PrefDefaultNoteCode;
    n->note.clear();
    n->driver = driver;
    n->optr = OperatorName;
    return n;
}

} // namespace

TFNote::TFNote(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FNote"));
    setWindowTitle(QStringLiteral("Note Maintenance"));
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);

    Shape1 = Shape(this, "Shape1");
    auto *grid = new QGridLayout(Shape1);
    grid->setContentsMargins(10, 8, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    Label5 = TaggedLabel(QStringLiteral("Add Job Note"), Shape1, "Label5");
    QFont heading = Label5->font();
    heading.setBold(true);
    // Scaled from the label's current font, so a 10 point font gives a 14 point heading.
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    Label5->setFont(heading);
    Label6 = TaggedLabel(QStringLiteral("Job Date :"), Shape1, "Label6");
    JobDate = TaggedLabel(QString(), Shape1, "JobDate");
    Label7 = TaggedLabel(QStringLiteral("Job Number :"), Shape1, "Label7");
    JobNumber = TaggedLabel(QString(), Shape1, "JobNumber");
    Label8 = TaggedLabel(QStringLiteral("Operator :"), Shape1, "Label8");
    JobOptr = TaggedLabel(QString(), Shape1, "JobOptr");
    Label1 = TaggedLabel(QStringLiteral("Customer :"), Shape1, "Label1");
    JobCustomer = TaggedLabel(QString(), Shape1, "JobCustomer");
    Label3 = TaggedLabel(QStringLiteral("Code :"), Shape1, "Label3");
    Code = new QComboBox(Shape1);
    Code->setObjectName(QStringLiteral("Code"));
    // The box has to be editable before its line edit exists, and the event filter further down is
    // installed on that line edit.
    Code->setEditable(true);
    // Typed codes must not become entries: the list runs parallel to codeEntries, and an extra
    // item would have no note code behind it.
    Code->setInsertPolicy(QComboBox::NoInsert);
    // What is typed stays as typed: no completion from the entries.
    Code->setCompleter(nullptr);
    Code->setMaxVisibleItems(12);
    // The same 110 is the lower bound when showEvent later fits these labels to their texts.
    for (QLabel *value : {JobDate, JobNumber, JobOptr, JobCustomer})
        value->setMinimumWidth(110);

    grid->addWidget(Label5, 0, 0, 1, 4);
    grid->addWidget(Label6, 1, 0, Qt::AlignRight);
    grid->addWidget(JobDate, 1, 1);
    grid->addWidget(Label7, 1, 2, Qt::AlignRight);
    grid->addWidget(JobNumber, 1, 3);
    grid->addWidget(Label8, 2, 0, Qt::AlignRight);
    grid->addWidget(JobOptr, 2, 1);
    grid->addWidget(Label1, 2, 2, Qt::AlignRight);
    grid->addWidget(JobCustomer, 2, 3);
    grid->addWidget(Label3, 3, 0, Qt::AlignRight);
    grid->addWidget(Code, 3, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    outer->addWidget(Shape1);

    Shape2 = Shape(this, "Shape2");
    auto *noteBox = new QVBoxLayout(Shape2);
    noteBox->setContentsMargins(10, 8, 10, 10);
    noteBox->setSpacing(2);
    Label9 = TaggedLabel(QStringLiteral("Note Details"), Shape2, "Label9");
    QFont bold = Label9->font();
    bold.setBold(true);
    Label9->setFont(bold);
    Label2 = TaggedLabel(QStringLiteral("(Control - Enter to force a new line)"), Shape2, "Label2");
    Note = new QPlainTextEdit(Shape2);
    Note->setObjectName(QStringLiteral("Note"));
    // Tab leaves the note instead of putting a tab character into it, which keeps the keyboard
    // path code, note, Ok, Cancel.
    Note->setTabChangesFocus(true);
    Note->setMinimumHeight(110);
    noteBox->addWidget(Label9);
    noteBox->addWidget(Label2);
    noteBox->addSpacing(4);
    noteBox->addWidget(Note, 1);
    outer->addWidget(Shape2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);

    setTabOrder(Code, Note);
    setTabOrder(Note, Button1);
    setTabOrder(Button1, Button2);

    connect(Button1, &QPushButton::clicked, this, &TFNote::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The two signals work as a pair: contentsChange comes first and records where the change
    // ended, then textChanged uses that position to trim the excess.
    connect(Note->document(), &QTextDocument::contentsChange, this, &TFNote::NoteContentsChange);
    connect(Note, &QPlainTextEdit::textChanged, this, &TFNote::NoteTextChanged);

    // The dialog looks at Enter before the code box and the note text do.
    Code->installEventFilter(this);
    if (Code->lineEdit())
        Code->lineEdit()->installEventFilter(this);
    Note->installEventFilter(this);

    resize(480, 340);
    ApplyTheme(this);
}

TFNote::~TFNote() = default;

// Call this before the dialog is shown. FormShow leaves these labels alone as long as the note's
// driver number is not 0; for driver 0 it writes job details over them.
void TFNote::ShowAsDriverNote(const QString &driverText, const QString &name)
{
    Label5->setText(QStringLiteral("Add Driver Note"));
    Label6->setText(QStringLiteral("Driver :"));
    JobDate->setText(driverText);
    Label7->setText(QStringLiteral("Name :"));
    JobNumber->setText(name);
    Label1->clear();
    JobCustomer->clear();
}

void TFNote::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Filling the form again then would throw away what the user has typed.
    if (!event->spontaneous()) {
        FormShow();
        // The job's texts whole (a client's full name is wider than its
        // design width): each label asks for its text's width, and the
        // dialog's layout widens the dialog to them; a label takes half the
        // screen at most.
        const QScreen *on = screen();
        // The outer max keeps the upper bound from falling below 110, since std::clamp needs low
        // <= high. On a screen 1920 wide the bound is 960; with no screen it is 800.
        const int most = std::max(110, on ? on->availableGeometry().width() / 2 : 800);
        for (QLabel *value : {JobDate, JobNumber, JobOptr, JobCustomer}) {
            // Measured after FormShow, because that call puts the final texts into the labels.
            const int wants = value->fontMetrics().horizontalAdvance(value->text())
                              + value->contentsMargins().left() + value->contentsMargins().right();
            value->setMinimumWidth(std::clamp(wants, 110, most));
        }
        if (layout())
            layout()->activate();
    }
}

void TFNote::FormShow()
{
    // The entries and codeEntries are cleared together and filled together below, so that index i
    // means the same note code in both.
    Code->clear();
    codeEntries.clear();
    SetNoteText(QString());
    for (int i = 0; i < NoteCodeList.count(); ++i) {
        // An empty slot is skipped for both lists, so positions here can differ from those in
        // NoteCodeList but still agree with each other.
        const auto &entry = NoteCodeList.object(i);
        if (!entry)
            continue;
        // The text is cut to 53 characters, and ChosenCode compares with this cut text, not with
        // the full name.
        Code->addItem((QString(entry->code) + QStringLiteral(" - ") + QString(entry->name)).left(53));
        codeEntries.push_back(entry);
    }
    if (!ret)
        return;
    // Driver 0 marks a job note. For any other driver the labels keep what ShowAsDriverNote wrote.
    if (ret->driver == 0) {
        JobDate->setText(DateTextBlank(ret->created));
        JobCustomer->setText(customer);
        JobNumber->setText(QString::number(jobNo));
    }
    JobOptr->setText(ret->optr);
    // Has to follow the filling of the list, because adding the first item to an empty combo box
    // selects it and puts its text in the edit field. The bare code is shown here, not the
    // matching entry's text.
    Code->setEditText(ret->code);
    SetNoteText(ret->note);
    Code->setFocus();
}

QString TFNote::ChosenCode() const
{
    // With an entry "AB - Call back", picking it gives that entry's code "AB". Typing "AB" matches
    // no entry text and is returned as typed, which gives the same code. If two entries have equal
    // text, the first one wins.
    const QString typed = Code->currentText();
    for (int i = 0; i < Code->count() && i < int(codeEntries.size()); ++i)
        if (Code->itemText(i) == typed)
            return codeEntries[size_t(i)]->code;
    return typed;
}

void TFNote::Button1Click()
{
    // A blank note is no note: the dialog ends as if cancelled and the note
    // keeps its code and text.
    const QString text = Note->toPlainText();
    // Trimming serves just this test; the note is stored below with its leading and trailing
    // spaces.
    if (!ret || text.trimmed().isEmpty()) {
        reject();
        return;
    }
    ret->code = ChosenCode();
    ret->note = text;
    accept();
}

bool TFNote::eventFilter(QObject *watched, QEvent *event)
{
    // Qt offers a key first as ShortcutOverride and then as KeyPress. Both are handled for Enter,
    // and everything else, Escape included, goes on to the base class.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QDialog::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    if (!IsEnterKey(k))
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Enter belongs to the control here, not to a shortcut.
        event->accept();
        return true;
    }
    const bool inNote = watched == Note;
    // In the code box Ctrl+Enter is swallowed without effect. In the note the inserted line feed
    // passes through NoteTextChanged like typing, so it counts towards the limit.
    if (k->modifiers() & Qt::ControlModifier) {
        if (inNote)
            Note->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    if (inNote)
        Button1->setFocus(Qt::TabFocusReason);
    else
        Note->setFocus(Qt::TabFocusReason);
    // Returning true ends the key press here. If it went on, the note would take a new line, or
    // the dialog could press its default button, Ok, straight from the code box.
    return true;
}

void TFNote::SetNoteText(const QString &text)
{
    // While the flag is set NoteTextChanged returns at once, so a stored note longer than the
    // limit is not cut on loading.
    settingNote = true;
    Note->setPlainText(text);
    settingNote = false;
    // Measured from the widget and not from the argument, since the document may hold line breaks
    // in another form, such as one character for a CR LF pair.
    noteLength = int(Note->toPlainText().length());
    lastChangeEnd = -1;
}

void TFNote::NoteContentsChange(int position, int, int charsAdded)
{
    lastChangeEnd = position + charsAdded;
}

void TFNote::NoteTextChanged()
{
    if (settingNote)
        return;
    // Example: the note has 248 characters and 5 are pasted at position 10. The length is 253,
    // excess is 3 and lastChangeEnd is 15, so positions 12 to 15 go and the first 2 pasted
    // characters stay. A loaded note of 300 may be edited but not grow past 300.
    const int length = int(Note->toPlainText().length());
    // Characters past the limit that this change added; a note that was
    // already longer keeps its text but grows no further.
    const int excess = length - std::max(MaxNoteLength, noteLength);
    // The second test also covers -1, meaning no recorded change, and keeps the start of the cut
    // from going negative.
    if (excess > 0 && lastChangeEnd >= excess) {
        settingNote = true;
        QTextCursor cut(Note->document());
        cut.setPosition(lastChangeEnd - excess);
        cut.setPosition(lastChangeEnd, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        settingNote = false;
    }
    // The new length becomes the baseline, so once an overlong note has been shortened to 280 it
    // cannot grow back to 300.
    noteLength = int(Note->toPlainText().length());
    lastChangeEnd = -1;
}

bool ShowNoteDialog(int jobNo, TNote &note, const QString &customer, const QString &heading)
{
    auto dialog = std::make_unique<TFNote>();
    // The dialog keeps a plain pointer to the note. It is destroyed when this routine returns, so
    // the note has to live just that long.
    dialog->ret = &note;
    dialog->jobNo = jobNo;
    dialog->customer = customer;
    if (!heading.isEmpty())
        dialog->Label5->setText(heading);
    return dialog->exec() == QDialog::Accepted;
}

std::unique_ptr<TNote> AddJobNote(int jobNo, const QString &customer, const QString &heading)
{
    auto note = NewNote(0);
    // On Cancel the new note is freed here and the caller gets null.
    if (!ShowNoteDialog(jobNo, *note, customer, heading))
        return nullptr;
    return note;
}

std::unique_ptr<TNote> AddDriverNote(const QString &driverText, const QString &driverName, int driver)
{
    auto note = NewNote(driver);
    auto dialog = std::make_unique<TFNote>();
    // Relabelling comes before exec, since showing the dialog measures these texts to set the
    // label widths.
    dialog->ShowAsDriverNote(driverText, driverName);
    // The note is declared before the dialog and so outlives it; ownership passes to the caller
    // only after OK.
    dialog->ret = note.get();
    dialog->jobNo = 0;
    dialog->customer.clear();
    if (dialog->exec() != QDialog::Accepted)
        return nullptr;
    return note;
}

void RegisterNoteDialog()
{
    CommandServices.onAddJobNote = AddJobNote;
}
