/*
 * Asks for a file name to save under, through the installed prompter if there is one, else through
 * a modal file dialog. The prompter is state shared by the whole process, and SetSaveFilePrompter
 * hands back the old one so that a caller can restore it.
 */
#include "platform/SaveFileDialog.h"

#include "platform/FilePicker.h"

#include <QFileDialog>
#include <QPointer>

namespace {
SaveFilePrompter &Prompter()
{
    static SaveFilePrompter p;
    return p;
}
} // namespace

QString PromptSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix)
{
    if (Prompter())
        return Prompter()(filter);
    // "Excel CSV|*.csv" reads "Excel CSV (*.csv)" in the dialog.
    const QStringList parts = filter.split(QLatin1Char('|'));
    // A filter that is not exactly one caption and one pattern is passed on unchanged.
    const QString qtFilter = parts.size() == 2 ? QStringLiteral("%1 (%2)").arg(parts[0], parts[1]) : filter;
    // (Guarded: a parent closed while the dialog runs takes it along.)
    QPointer<QFileDialog> dialog = MakeFileDialog(FileRequest{true, QString(), QString(), qtFilter}, parent);
    QString suffix = defaultSuffix;
    // Accepts "*.csv", ".csv" or "csv"; each becomes "csv".
    suffix.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
    dialog->setDefaultSuffix(suffix);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The names must be read before the dialog is deleted; if it went with its parent, the list is
    // empty and the delete does nothing.
    const QStringList files = dialog ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    return accepted ? files.value(0) : QString();
}

SaveFilePrompter SetSaveFilePrompter(SaveFilePrompter prompter)
{
    SaveFilePrompter old = std::move(Prompter());
    Prompter() = std::move(prompter);
    return old;
}
