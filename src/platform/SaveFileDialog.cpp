#include "platform/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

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
    const QString qtFilter = parts.size() == 2 ? QStringLiteral("%1 (%2)").arg(parts[0], parts[1]) : filter;
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(qtFilter);
    QString suffix = defaultSuffix;
    suffix.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

SaveFilePrompter SetSaveFilePrompter(SaveFilePrompter prompter)
{
    SaveFilePrompter old = std::move(Prompter());
    Prompter() = std::move(prompter);
    return old;
}
