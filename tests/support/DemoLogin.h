#pragma once
// Logs a demo despatcher in against the test server and loads the day, through
// the log-in window's own attempt and closing steps but without typing, so
// later tests start from a console as it is right after the log-in:
//
//     class MyTest : public LoggedInServerTest { ... };   // sarah, demo site
//
// The log-in uses a one-company list pointing at the test server ("Demo
// Couriers", no setting suffix), request links 1 and 2 (FQivP, FQivPService)
// and the start-of-day loading with its real loaders.
#include "ServerFixture.h"
#include "TempRegistry.h"

#include <QString>

#include <memory>

class TFLogin;

// The one-company list entry for the test server now running.
void PointLoginAtServer(TFLogin &window, const TestServer &server);

// Logs `user` in and loads the day; false (with the reason in `error`) when
// the server refused or the loading failed. FQivP and FQivPService must exist.
// `statusText` receives the progress row as it stood at the end.
bool LogInDemoDespatcher(const TestServer &server, const QString &user = QStringLiteral("sarah"),
                         const QString &password = QStringLiteral("sarah"), QString *error = nullptr,
                         QString *statusText = nullptr);

class LoggedInServerTest : public ServerTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Who logs in: a fixture sets another demo user before SetUp runs.
    QString loginUser = QStringLiteral("sarah");
    QString loginPassword = QStringLiteral("sarah");
    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<TFQivP> link;
    std::unique_ptr<TFQivP> serviceLink;
};
