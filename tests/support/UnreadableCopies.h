#pragma once
// The copy the server keeps of a server-held file the console could not
// read, before the file is replaced: the name a box said it was kept under,
// and its content on the test server.
#include "TestServer.h"

#include <QRegularExpression>
#include <QString>

// What follows `prefix` in `said` up to the closing quote and full stop
// ("... kept on the server as "name"."): empty when `said` does not start
// with `prefix`.
inline QString KeptCopyName(const QString &said, const QString &prefix)
{
    return said.startsWith(prefix) && said.endsWith(QLatin1String("\".")) ? said.mid(prefix.size()).chopped(2)
                                                                         : QString();
}

// Whether `name` is the copy name of the file `fileName`: its name without
// ".xml", ".unreadable.", fourteen digits of the time, "." and a number when
// the name of that second was taken, and ".xml".
inline bool IsUnreadableCopyOf(const QString &name, const QString &fileName)
{
    return QRegularExpression(QStringLiteral("^%1\\.unreadable\\.\\d{14}(\\.\\d+)?\\.xml$")
                                  .arg(QRegularExpression::escape(fileName.chopped(4))))
        .match(name)
        .hasMatch();
}

// The content the test server holds for `name`.
inline QString ServerFileContent(TestServer &server, const QString &name)
{
    return server.query(QStringLiteral("SELECT content FROM files WHERE name='%1'").arg(name)).value(0).value(0);
}
