#pragma once
// Shared by the log-in tests: a fixture with empty settings files whose
// workstation key points at the test server, the two request links, and the
// helpers that drive the log-in window and the set-up dialog from the event
// loop while they are open modally.
#include "DemoLogin.h"
#include "QStringPrint.h"
#include "ServerFixture.h"
#include "TempRegistry.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "platform/Registry.h"
#include "screens/login/TFLogin.h"
#include "screens/login/TFSetup.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>


// Runs `fn` from the event loop as soon as `current()` is open, visible and
// the active window. Activation comes after the show as an event of its own:
// keys typed before it do not reach the window's focused field.
template <class W>
void WhenOpen(W *(*current)(), std::function<void(W *)> fn)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, current, fn] {
        W *w = current();
        if (!w || !w->isVisible() || !w->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        fn(w);
    });
    timer->start();
}

inline TFLogin *CurrentLogin() { return TFLogin::Current; }
inline TFSetup *CurrentSetup() { return TFSetup::Current; }

inline void WhenLoginOpen(std::function<void(TFLogin *)> fn) { WhenOpen<TFLogin>(&CurrentLogin, std::move(fn)); }
inline void WhenSetupOpen(std::function<void(TFSetup *)> fn) { WhenOpen<TFSetup>(&CurrentSetup, std::move(fn)); }

// Types a text into the entry field and presses Enter.
inline void Type(TFLogin *w, const QString &text)
{
    w->Edit2->clear();
    QTest::keyClicks(w->Edit2, text);
    QTest::keyClick(w->Edit2, Qt::Key_Return);
}

class LoginServerTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerTest::SetUp());
        registry = std::make_unique<TempRegistry>();
        ASSERT_TRUE(folder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        RegistrySuffix.clear();
        ChooseRegistryRoot();
        WriteWorkstation(server->address(), QString::number(server->requestPort()));
        link = std::make_unique<TFQivP>();
        serviceLink = std::make_unique<TFQivP>();
        FQivP = link.get();
        FQivPService = serviceLink.get();
        LoginArguments.clear();
        server->query(QStringLiteral("DELETE FROM logons"));
    }
    void TearDown() override
    {
        QDir::setCurrent(previousFolder);
        FQivP = nullptr;
        FQivPService = nullptr;
        serviceLink.reset();
        link.reset();
        registry.reset();
        RegistrySuffix.clear();
    }

    // The workstation's stored server address and request port.
    static void WriteWorkstation(const QString &address, const QString &port)
    {
        TRegistry reg(RegistryRoot);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Zenk"), true));
        reg.WriteString(QStringLiteral("ServerAddress"), address);
        reg.WriteString(QStringLiteral("QivPPort"), port);
        reg.WriteString(QStringLiteral("FIPMPort"), QString::number(server->listPort()));
    }
    // Writes "despatchsystems.xml" into the current folder.
    void WriteCompanyList(const QString &body)
    {
        QFile f(folder.path() + QStringLiteral("/despatchsystems.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
    }
    QString ServerEntry(const QString &name, const QString &setting) const
    {
        return QStringLiteral(R"(<company name="%1" ip="%2" fipm="%3" qivp="%4" setting="%5"/>)")
            .arg(name, server->address())
            .arg(server->listPort())
            .arg(server->requestPort())
            .arg(setting);
    }
    // Log-on records the server stored: (username, ip, session).
    static QList<QStringList> Logons()
    {
        return server->query(QStringLiteral("SELECT username, ip, session FROM logons ORDER BY seq"));
    }

    std::unique_ptr<TempRegistry> registry;
    QTemporaryDir folder;
    QString previousFolder;
    std::unique_ptr<TFQivP> link;
    std::unique_ptr<TFQivP> serviceLink;
};
