#pragma once
// The e-mail requests of the two e-mail dialogs: the job's addresses, the
// subject line and the message text as the server takes them.
#include "core/DateHelpers.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

// The addresses of the address query's reply for the names given, each
// trimmed, empty ones left out, duplicates kept; false when no reply came or
// the server refused, `why` (when given) learning the reason (empty without
// a link). A reply without its section offers none. With `user` the query
// asks for the operator's own address too.
bool QueryEmailAddresses(int book, TDateTime bday, const QString &user, const std::initializer_list<const char *> &names,
                         QStringList &addresses, QString *why = nullptr);

// The message a dialog shows when the job's addresses could not be read.
QString EmailAddressesUnreadText(const QString &why);

// "Job:<book> for dd/mm/yyyy" (day first on every site).
QString EmailSubject(int book, TDateTime date);

// The message lines, each followed by CR LF.
QString EmailMessageText(const QString &memoText);
