/*
 * Sends every open request through one replaceable function, falling back to the desktop's
 * handler.
 */
#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <mutex>

namespace {
std::mutex openerMutex;
ShellOpener currentOpener;
}

ShellOpener SetShellOpener(ShellOpener opener)
{
    std::lock_guard<std::mutex> lock(openerMutex);
    std::swap(currentOpener, opener);
    return opener;
}

bool ShellOpenUrl(const QUrl &url)
{
    ShellOpener opener;
    {
        std::lock_guard<std::mutex> lock(openerMutex);
        // Copied under the lock but called outside it, so an opener may itself call SetShellOpener
        // without deadlock.
        opener = currentOpener;
    }
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(url);
}

bool ShellOpenFile(const QString &path)
{
    return ShellOpenUrl(QUrl::fromLocalFile(path));
}
