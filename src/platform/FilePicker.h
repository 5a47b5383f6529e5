#pragma once
// The file dialogs of the console: choosing a file to open and a file name to
// save to. Like the message boxes and InputQuery, every such dialog goes
// through these routines, so tests answer them with a ScriptedFileAnswerer
// and never wait on a modal window.
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>

class QFileDialog;
class QWidget;

struct FileRequest {
    bool save = false;   // the save form
    QString caption;
    QString folder;      // the folder or file offered
    QString filter;      // "Name (*.ext);;..." or empty: every file
};

// Asks for an existing file to open; true and `file` set on OK, false on Cancel.
bool PromptOpenFile(const QString &caption, QString &file, const QString &folder = QString(),
                    const QString &filter = QString());
// Asks for a file name to save to (an existing file is confirmed by the
// dialog); true and `file` set on OK, false on Cancel.
bool PromptSaveFile(const QString &caption, QString &file, const QString &folder = QString(),
                    const QString &filter = QString());

// The dialog the two prompts run, made but not shown: its caption, open or
// save form, filter and offered folder or file set, its columns sized to
// show whole (platform/FileDialogColumns.h), dressed. The caller owns it.
QFileDialog *MakeFileDialog(const FileRequest &request, QWidget *parent = nullptr);

// Dresses every dialog MakeFileDialog makes before it is shown: the colour
// theme in force, which lives above this layer and installs itself here
// (core/Themes.cpp). None installed: the application's colours.
using FileDialogDresser = std::function<void(QFileDialog *)>;
void SetFileDialogDresser(FileDialogDresser dresser);

// Test answerer: installed for its lifetime, records every request and
// answers with the scripted paths in order (nullopt = Cancel); when the
// script runs out it cancels.
class ScriptedFileAnswerer {
public:
    explicit ScriptedFileAnswerer(std::initializer_list<std::optional<QString>> answers = {});
    ~ScriptedFileAnswerer();
    ScriptedFileAnswerer(const ScriptedFileAnswerer &) = delete;
    ScriptedFileAnswerer &operator=(const ScriptedFileAnswerer &) = delete;

    void push(const std::optional<QString> &answer) { answers_.push_back(answer); }
    const QList<FileRequest> &requests() const { return requests_; }

private:
    friend bool AnswerFile(const FileRequest &, QString &);
    std::deque<std::optional<QString>> answers_;
    QList<FileRequest> requests_;
    ScriptedFileAnswerer *previous_ = nullptr;
};
