/*
 * Logs a demo user in through the log-in window's own steps, without showing it, and gives tests a
 * fixture that starts from there. The fixture creates both links and publishes them as globals
 * before the log-in, which needs them.
 */
#include "DemoLogin.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "screens/login/TFLogin.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>

// The company list and the combo box are filled alike, so entry 0 means the test server in both.
void PointLoginAtServer(TFLogin &window, const TestServer &server)
{
    tcompany company;
    company.name = QStringLiteral("Demo Couriers");
    company.ip = server.address();
    company.fipm = server.listPort();
    company.qivp = server.requestPort();
    window.companies = {company};
    window.CompanyName->clear();
    window.CompanyName->addItem(company.name);
    window.CompanyName->hide();
}

bool LogInDemoDespatcher(const TestServer &server, const QString &user, const QString &password, QString *error,
                         QString *statusText)
{
    TFLogin window;
    PointLoginAtServer(window, server);
    RegistrySuffix.clear();
    window.uname = user;
    window.passwd = password;
    QString message;
    if (!window.AttemptLogin(message)) {
        if (error)
            *error = message;
        return false;
    }
    OperatorName = user;
    // Accepting can still end in another result when the start-of-day loading fails, so result()
    // is checked afterwards.
    window.done(QDialog::Accepted);
    if (statusText)
        *statusText = window.StatusText->text();
    if (window.result() != QDialog::Accepted) {
        if (error)
            *error = QStringLiteral("the start-of-day loading failed");
        return false;
    }
    return true;
}

void LoggedInServerTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(ServerTest::SetUp());
    registry = std::make_unique<TempRegistry>();
    link = std::make_unique<TFQivP>();
    serviceLink = std::make_unique<TFQivP>();
    FQivP = link.get();
    FQivPService = serviceLink.get();
    QString error;
    ASSERT_TRUE(LogInDemoDespatcher(*server, loginUser, loginPassword, &error))
        << error.toStdString();
    // Drops the log-in's own requests, so a test sees just those it causes.
    server->clearRequests();
}

void LoggedInServerTest::TearDown()
{
    // The globals are cleared before the links they point to are destroyed, so none is left
    // dangling.
    FQivP = nullptr;
    FQivPService = nullptr;
    serviceLink.reset();
    link.reset();
    registry.reset();
    RegistrySuffix.clear();
}
