// What a refused read of a server-held file means for its next save: a file
// the server has not got is an empty one (no problem, nothing to keep); any
// other refusal is a file that could not be read.
#include "core/UnreadFileGuard.h"

#include <gtest/gtest.h>

TEST(UnreadFileGuard, AFileTheServerHasNotGotIsNoProblem)
{
    const struct {
        const char *reason;
        bool noFile;
    } cases[] = {
        {"file \"despatchLateJobsFilterTemplates.xml\" not found", true},
        {"File despatchSMSTemplates.xml does not exist", true},
        {"No such file or directory", true},
        {"  FILE   \"ranks.xml\"\n NOT   FOUND ", true},
        {"file \"ranks.xml\" is not XML", false},
        {"root element not found in file \"ranks.xml\"", false},
        {"Files are locked", false},
        {"Record not found", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const QString reason = QString::fromLatin1(c.reason);
        EXPECT_EQ(ReasonSaysNoFile(reason), c.noFile);
        const QString problem = ReadProblem(TSettingsFileRead::NotRead, reason);
        if (c.noFile)
            EXPECT_EQ(problem, QString());
        else
            EXPECT_EQ(problem, reason.isEmpty() ? QStringLiteral("the server could not read it") : reason);
    }
    // No answer is never a missing file, whatever came before.
    EXPECT_EQ(ReadProblem(TSettingsFileRead::NoAnswer, QStringLiteral("file \"x.xml\" not found")),
              QStringLiteral("the server did not answer"));
    EXPECT_EQ(ReadProblem(TSettingsFileRead::Read, QString()), QString());
}
