#include "platform/FilePicker.h"

#include "platform/MessageDialog.h"

#include <QApplication>
#include <QFileDialog>

bool AnswerFile(const FileRequest &request, QString &answer);

namespace {

ScriptedFileAnswerer *currentFileAnswerer = nullptr;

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
    const QString chosen =
        request.save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), request.caption, request.folder,
                                                    request.filter)
                     : QFileDialog::getOpenFileName(QApplication::activeWindow(), request.caption, request.folder,
                                                    request.filter);
    if (chosen.isEmpty())
        return false;
    file = chosen;
    return true;
}

} // namespace

// The scripted answer of the installed answerer: false (Cancel) when it has
// none left.
bool AnswerFile(const FileRequest &request, QString &answer)
{
    ScriptedFileAnswerer *a = currentFileAnswerer;
    a->requests_.append(request);
    if (a->answers_.empty())
        return false;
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
