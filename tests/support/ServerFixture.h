#pragma once
// GoogleTest fixtures for tests against the despatch test server. One server
// process serves every test of a suite: it starts before the suite's first
// test and stops after its last.
//
//   ServerSuite       the shared server only; the tests prepare the rest
//   ServerTest        each test starts from the server's demo state, with an
//                     empty request log, and the console's address and ports
//                     pointing at the server
//   LinkedServerTest  as ServerTest, with a fresh main link in FQivP (`link`)
//
// A fixture that adds its own SetUp calls the base first:
//
//     void SetUp() override
//     {
//         ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
//         ...
//     }
#include "TestServer.h"

#include "core/Globals.h"
#include "core/TFQivP.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

class ServerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new TestServer;
        ASSERT_TRUE(server->start()) << server->errorText().toStdString();
        serverDay = QDate::currentDate();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // The console's server address, request and list ports: the test server's.
    static void PointAtServer()
    {
        ServerAddress = server->address();
        ServerIPVersion = 4;
        QivPPort = QString::number(server->requestPort());
        FIPMPort = QString::number(server->listPort());
    }
    // Back to the demo state, with an empty request log.
    static void ResetServer()
    {
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
        server->clearRequests();
    }

    inline static TestServer *server = nullptr;
    // The day the server started on: its demo state is that day's.
    inline static QDate serverDay;
};

class ServerTest : public ServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server && server->running());
        WaitOutTheDaysEnd();
        if (serverDay.isValid() && serverDay != QDate::currentDate() && !server->shared()) {
            // A new day since the suite began: the demo of the day the test runs on.
            ASSERT_TRUE(server->start()) << server->errorText().toStdString();
            serverDay = QDate::currentDate();
        }
        ASSERT_NO_FATAL_FAILURE(ResetServer());
        PointAtServer();
    }

    // The demo state is the day the server started on, and the console's
    // "today" rules (drivers seen today, late work, the day's lists) follow
    // the clock: a test starting in the day's last minutes would see its day
    // end midway, so it starts on the new day, with a server started on it.
    static void WaitOutTheDaysEnd()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 left = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
        if (left > 0 && left <= 180 * 1000) {
            std::fprintf(stderr, "the day ends in %lld s: the test waits for the new day\n",
                         static_cast<long long>(left / 1000));
            std::this_thread::sleep_for(std::chrono::milliseconds(left + 1000));
        }
    }
};

class LinkedServerTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerTest::SetUp());
        link = std::make_unique<TFQivP>();
        FQivP = link.get();
    }
    void TearDown() override
    {
        FQivP = nullptr;
        link.reset();
    }

    std::unique_ptr<TFQivP> link;
};
