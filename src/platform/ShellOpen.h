#pragma once
// Opens a file or web address with the desktop's default program (the shell's
// "open"). Tests replace the opener so nothing is launched.
#include <QString>
#include <QUrl>
#include <functional>

// Opens a local file; false when the desktop could not start a program for it.
bool ShellOpenFile(const QString &path);
// Opens a URL (web page, mailto: address, file URL).
bool ShellOpenUrl(const QUrl &url);

using ShellOpener = std::function<bool(const QUrl &)>;
// Replaces the opener; an empty function restores the desktop's. Returns the previous one.
ShellOpener SetShellOpener(ShellOpener opener);
