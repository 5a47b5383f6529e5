/*
 * Builds the client's folder path under the user's application data, creating it on each call, and
 * falls back to a bare file name when there is none.
 */
#include "screens/common/ClientFolder.h"

#include "core/Globals.h"
#include "platform/DataFolders.h"

#include <QDir>

QString UserClientFolder()
{
    const QString home = GetUserAppDataFolder();
    if (home.isEmpty())
        return {};
    const QString folder = home + QStringLiteral("/Qiv.exe.") + ClientCode;
    QDir().mkpath(folder);
    return folder;
}

QString QueryPhotoFile()
{
    const QString folder = UserClientFolder();
    const QString name = QStringLiteral("queryphoto.jpg");
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}
