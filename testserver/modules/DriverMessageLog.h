#pragma once
// The drivers' message log the driver details window lists ("mobmess").
#include <QDateTime>
#include <QString>

class ServerContext;

// Adds one entry to a driver's log of the stamp's day; fromdrno 1 marks a
// message from the driver, book and bday the job it names (0 for none).
void AppendDriverMessage(ServerContext &server, int drno, const QDateTime &stamp, int book, int bday, int fromdrno,
                         const QString &optr, const QString &text);
