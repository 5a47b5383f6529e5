/*
 * Finds the folders for stored and temporary files; both application data functions share one
 * base, looked up on each call, where a non-empty DESPATCH_DATA_DIR wins over the system's
 * location.
 */
#include "platform/DataFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString dataBase()
{
    const QString overridden = qEnvironmentVariable("DESPATCH_DATA_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return home.isEmpty() ? QString() : QDir::cleanPath(home);
}
}

QString GetCommonAppDataFolder()
{
    return dataBase();
}

QString GetUserAppDataFolder()
{
    return dataBase();
}

QString GetTempFolder()
{
    return QDir::cleanPath(QDir::tempPath());
}
