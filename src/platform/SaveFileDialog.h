#pragma once
// The save dialog of the exports. Tests replace the prompter so no dialog
// waits for an answer.
#include <QString>

#include <functional>

class QWidget;

// The chosen file name, empty when the despatcher cancels. `filter` is a
// "Caption|*.ext" pair; `defaultSuffix` is added when the name has none.
QString PromptSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix);

using SaveFilePrompter = std::function<QString(const QString &filter)>;
// Replaces the prompter; an empty function restores the dialog. Returns the previous one.
SaveFilePrompter SetSaveFilePrompter(SaveFilePrompter prompter);
