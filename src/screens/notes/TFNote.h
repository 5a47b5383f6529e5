#pragma once
// The note dialog ("Note Maintenance"): a despatcher picks a note code and
// types up to 250 characters about a job or a driver. The dialog edits a TNote
// and sends nothing; callers send a new note with FQivP->AddQivPNote or keep an
// edited one in the job they are changing. Each call of the routines below
// creates a fresh dialog, shows it modally and releases it when it closes.
//
// Keys: Enter in the code box or the note text moves the focus on (code, note,
// Ok, Cancel) and never starts a new line; Ctrl+Enter in the note text puts a
// line feed into it. Enter on a focused button presses it; Escape cancels.
#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TNote;
class TNoteCodes;

class TFNote : public QDialog
{
    Q_OBJECT
public:
    // Most characters the note text takes from typing or pasting.
    static constexpr int MaxNoteLength = 250;

    explicit TFNote(QWidget *parent = nullptr);
    ~TFNote() override;

    // Relabels the dialog for a note about driver `driverText` named `name`.
    void ShowAsDriverNote(const QString &driverText, const QString &name);

    TNote *ret = nullptr;   // the note being edited; the caller owns it
    int jobNo = 0;
    QString customer;

    QFrame *Shape1 = nullptr;   // behind the heading and the job details
    QFrame *Shape2 = nullptr;   // behind the note text
    QLabel *Label5 = nullptr;   // heading
    QLabel *Label6 = nullptr;
    QLabel *JobDate = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *JobNumber = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *JobOptr = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *JobCustomer = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *Code = nullptr;
    QLabel *Label9 = nullptr;   // "Note Details"
    QLabel *Label2 = nullptr;   // the Ctrl+Enter hint under it
    QPlainTextEdit *Note = nullptr;
    QPushButton *Button1 = nullptr;   // Ok
    QPushButton *Button2 = nullptr;   // Cancel

    // The note codes behind the drop-down's entries, in the same order.
    const std::vector<std::shared_ptr<TNoteCodes>> &CodeEntries() const { return codeEntries; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Button1Click();
    // The code the OK button stores: the code of the entry whose text equals
    // the drop-down's text exactly, otherwise the typed text.
    QString ChosenCode() const;
    void NoteContentsChange(int position, int charsRemoved, int charsAdded);
    void NoteTextChanged();
    void SetNoteText(const QString &text);

    std::vector<std::shared_ptr<TNoteCodes>> codeEntries;
    // Limit of the note text: only typing and pasting are held to it; a longer
    // note given to the dialog is shown whole.
    bool settingNote = false;
    int noteLength = 0;
    int lastChangeEnd = -1;
};

// A new job note (created now by the server's clock, the site's default code,
// this operator) edited in the dialog; returned on OK, none otherwise. An
// empty heading keeps "Add Job Note".
std::unique_ptr<TNote> AddJobNote(int jobNo, const QString &customer, const QString &heading);

// A new note about driver `driver` edited in the dialog, which shows
// `driverText` and `driverName`; returned on OK, none otherwise.
std::unique_ptr<TNote> AddDriverNote(const QString &driverText, const QString &driverName, int driver);

// Edits `note` in place; true when the dialog ended with OK. OK with a blank
// note text counts as Cancel and leaves the note as it was.
bool ShowNoteDialog(int jobNo, TNote &note, const QString &customer, const QString &heading);

// Registers AddJobNote as the commands' note dialog (CommandServices.AddJobNote).
void RegisterNoteDialog();
