/*
 * Asks for a name in a loop that ends with a name that is not blank or with Cancel. Both public
 * functions share AskName and differ only in what Enter does inside the prompt.
 */
#include "screens/zones/ZoneNamePrompt.h"

#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"

namespace {

bool AskName(QString &name, const QString &prompt, bool enterMoves)
{
    // Typing goes into a copy, and a refused round offers it again.
    QString value = name;
    for (;;) {
        const bool ok = enterMoves ? InputQueryEnterMoves(QStringLiteral("Zone Name"), prompt, value)
                                   : InputQuery(QStringLiteral("Zone Name"), prompt, value);
        if (!ok)
            return false;
        if (!value.trimmed().isEmpty())
            break;
        ShowErrorMessage(QStringLiteral("You must enter a name"));
    }
    name = value;
    return true;
}

} // namespace

bool AskZoneName(QString &name, const QString &prompt)
{
    return AskName(name, prompt, false);
}

bool AskServAreaName(QString &name, const QString &prompt)
{
    return AskName(name, prompt, true);
}
