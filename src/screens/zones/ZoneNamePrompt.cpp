#include "screens/zones/ZoneNamePrompt.h"

#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"

bool AskZoneName(QString &name, const QString &prompt)
{
    QString value = name;
    for (;;) {
        if (!InputQuery(QStringLiteral("Zone Name"), prompt, value))
            return false;
        if (!value.trimmed().isEmpty())
            break;
        ShowErrorMessage(QStringLiteral("You must enter a name"));
    }
    name = value;
    return true;
}
