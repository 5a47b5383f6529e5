#pragma once
// A file the test server holds that a test rewrites for a settings editor
// (the filter and SMS templates): its content read and stored through the
// server's database, and put back as it was at the end of the scope, the
// despatcher logged in an administrator meanwhile (the editors save only
// for one).
//
//     TServerFileScope file(*server, QStringLiteral("despatchSMSTemplates.xml"));
//     file.Store(QStringLiteral("<qiv>...</qiv>"));
//     ... the editor saves ...
//     EXPECT_EQ(file.Content(), ...);
#include "TestServer.h"
#include "UnreadableCopies.h"

#include "core/Globals.h"
#include "core/Preferences.h"

#include <QString>
#include <QStringList>

class TServerFileScope
{
public:
    TServerFileScope(TestServer &server, QString name) : m_server(server), m_name(std::move(name))
    {
        m_admins = PrefAdminUsers;
        PrefAdminUsers = {OperatorName};
        m_before = Content();
    }
    ~TServerFileScope()
    {
        Store(m_before);
        PrefAdminUsers = m_admins;
    }
    TServerFileScope(const TServerFileScope &) = delete;
    TServerFileScope &operator=(const TServerFileScope &) = delete;

    QString Content() const { return ServerFileContent(m_server, m_name); }
    void Store(const QString &text) const
    {
        m_server.query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('%1', '%2')")
                           .arg(Quoted(m_name), Quoted(text)));
    }

private:
    static QString Quoted(QString text) { return text.replace(QLatin1Char('\''), QStringLiteral("''")); }

    TestServer &m_server;
    QString m_name;
    QString m_before;
    QStringList m_admins;
};
