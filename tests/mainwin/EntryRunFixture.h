#pragma once
// A whole run of the program entry against the test server: the entry makes
// its own request links and windows, and the log-in window is answered with
// sarah's name and password as soon as it opens.
#include "../login/LoginTestSupport.h"

#include "app/Entry.h"

class EntryRunTest : public LoginServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoginServerTest::SetUp());
        FQivP = nullptr;
        FQivPService = nullptr;
        ProgramParts = TProgramParts();
        WhenLoginOpen([](TFLogin *w) {
            Type(w, QStringLiteral("sarah"));
            Type(w, QStringLiteral("sarah"));
        });
    }
    void TearDown() override
    {
        ProgramParts = TProgramParts();
        LoginServerTest::TearDown();
    }
};
