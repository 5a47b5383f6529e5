/*
 * Both prompts build a request and pass it down one path: an installed scripted answerer replies
 * first, a headless run without one cancels, and otherwise a modal dialog is built, run and
 * deleted. The caller's file string is written only when the result is true. The current answerer
 * and the dresser are shared state, so a dresser has to be set before the dialogs it should dress
 * are made.
 */
#include "platform/FilePicker.h"

#include "platform/FileDialogColumns.h"
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

// Declared outside the unnamed namespace so that it is the very function ScriptedFileAnswerer
// names as its friend.
bool AnswerFile(const FileRequest &request, QString &answer);

namespace {

ScriptedFileAnswerer *currentFileAnswerer = nullptr;

// Function-local: set while other units are still being initialised.
FileDialogDresser &Dresser()
{
    static FileDialogDresser dresser;
    return dresser;
}

bool Prompt(const FileRequest &request, QString &file)
{
    if (currentFileAnswerer) {
        QString answer;
        if (!AnswerFile(request, answer))
            return false;
        file = answer;
        return true;
    }
    if (MessagesHeadless())
        return false;
    // (Guarded: a parent closed while the dialog runs takes it along.)
    QPointer<QFileDialog> dialog = MakeFileDialog(request, QApplication::activeWindow());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The guard reads null if the dialog went with its parent during exec(); the list is then
    // empty, which counts as Cancel.
    const QStringList files = dialog ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    if (!accepted || files.isEmpty() || files.constFirst().isEmpty())
        return false;
    file = files.constFirst();
    return true;
}

} // namespace

QFileDialog *MakeFileDialog(const FileRequest &request, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, request.caption);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.filter.isEmpty())
        dialog->setNameFilter(request.filter);
    // A folder opens as it is; a file opens its folder (the working folder
    // for a bare name) with the file chosen.
    if (!request.folder.isEmpty()) {
        const QFileInfo offered(request.folder);
        if (offered.isDir()) {
            dialog->setDirectory(offered.absoluteFilePath());
        } else {
            // A path that does not exist lands here too, so a new save name works: "/data/new.txt"
            // opens "/data" with "new.txt" chosen.
            dialog->setDirectory(offered.absolutePath());
            dialog->selectFile(offered.fileName());
        }
    }
    FitFileDialogColumns(dialog);
    if (Dresser())
        Dresser()(dialog);
    return dialog;
}

void SetFileDialogDresser(FileDialogDresser dresser)
{
    Dresser() = std::move(dresser);
}

// The scripted answer of the installed answerer: false (Cancel) when it has
// none left.
bool AnswerFile(const FileRequest &request, QString &answer)
{
    ScriptedFileAnswerer *a = currentFileAnswerer;
    // Recorded before the script is checked, so a request that finds no answer left still shows in
    // requests().
    a->requests_.append(request);
    if (a->answers_.empty())
        return false;
    // Copied out, since pop_front destroys the entry.
    const std::optional<QString> next = a->answers_.front();
    a->answers_.pop_front();
    if (!next)
        return false;
    answer = *next;
    return true;
}

ScriptedFileAnswerer::ScriptedFileAnswerer(std::initializer_list<std::optional<QString>> answers)
    : previous_(currentFileAnswerer)
{
    for (const auto &a : answers)
        push(a);
    currentFileAnswerer = this;
}

ScriptedFileAnswerer::~ScriptedFileAnswerer()
{
    // Nested answerers must end in reverse order of creation, each handing back to the one it
    // replaced.
    currentFileAnswerer = previous_;
}

bool PromptOpenFile(const QString &caption, QString &file, const QString &folder, const QString &filter)
{
    return Prompt(FileRequest{false, caption, folder, filter}, file);
}

bool PromptSaveFile(const QString &caption, QString &file, const QString &folder, const QString &filter)
{
    return Prompt(FileRequest{true, caption, folder, filter}, file);
}
