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

#include <memory>

class ServerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new TestServer;
        ASSERT_TRUE(server->start()) << server->errorText().toStdString();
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
};

class ServerTest : public ServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server && server->running());
        ASSERT_NO_FATAL_FAILURE(ResetServer());
        PointAtServer();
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
