// The job-modify entries in the registers: the site's variant chosen for the
// job's company, one dialog at a time, the open-dialog question.
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/JobModVariant.h"

#include "commands/CommandServices.h"
#include "core/Globals.h"
#include "core/ShellServices.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"

#include <gtest/gtest.h>

namespace {

class JobModEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedClient = ClientCode;
        savedCodes = CompanyCodes;
        RegisterJobModify();
    }
    void TearDown() override
    {
        ClientCode = savedClient;
        CompanyCodes = savedCodes;
        ScreenServices.clear();
        CommandServices.onModifyListJob = nullptr;
        ShellServices.onJobModifyOpen = nullptr;
        delete FJobMod.data();
    }
    QString savedClient;
    decltype(CompanyCodes) savedCodes;
};

TEST_F(JobModEntriesTest, VariantOfTheJobsCompanyAndOneDialogAtATime)
{
    ClientCode = QStringLiteral("ZANDOR");
    CompanyCodes[2] = QStringLiteral("rvq");
    TListJob row;
    row.book = 1002;
    row.company = 2;
    TQivJob job;
    job.company = 2;
    {
        // The Wyt dialog of company RVQ: without a link nothing loads (and
        // nothing is said); a job of no stops is refused.
        ScriptedMessageAnswerer answers;
        EXPECT_FALSE(ScreenServices.ModifyListJob(&row));
        EXPECT_FALSE(ScreenServices.ModifyLoadedJob(&job, false, false));
        EXPECT_FALSE(CommandServices.ModifyListJob(row));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().kind, MsgKind::Error);
        EXPECT_FALSE(FJobMod);
    }
    // Another company of the same site opens the standard dialog: no box.
    row.company = 1;
    {
        ScriptedMessageAnswerer answers;
        ScreenServices.ModifyListJob(&row);
        EXPECT_EQ(answers.count(), 0);
    }

    // While a dialog is open every entry returns at once.
    EXPECT_FALSE(ShellServices.JobModifyOpen());
    FJobMod = new QWidget;
    EXPECT_TRUE(ShellServices.JobModifyOpen());
    row.company = 2;
    ScriptedMessageAnswerer answers;
    EXPECT_FALSE(ScreenServices.ModifyListJob(&row, true, true));
    EXPECT_FALSE(ScreenServices.ModifyLoadedJob(&job));
    EXPECT_EQ(answers.count(), 0);
    delete FJobMod.data();
    EXPECT_FALSE(ShellServices.JobModifyOpen());
}

TEST(JobModVariantTable, EveryVariantHasItsEntryAndWholeBoxMoves)
{
    struct Row {
        JobModVariantKind kind;
        int stopCap;
        int firstBoxLeft;
    };
    const Row rows[] = {{JobModVariantKind::Standard, 45, 64}, {JobModVariantKind::Daro, 20, 111},
                        {JobModVariantKind::Wyt, 20, 111},     {JobModVariantKind::Jov, 20, 111},
                        {JobModVariantKind::Ombrel, 45, 64},   {JobModVariantKind::Quelm, 20, 111}};
    for (const Row &r : rows) {
        const JobModVariant &v = JobModVariantOf(r.kind);
        SCOPED_TRACE(v.caption.toStdString());
        EXPECT_EQ(v.kind, r.kind);
        EXPECT_EQ(v.caption, JobModVariantCaption(r.kind));
        EXPECT_EQ(v.stopCap, r.stopCap);
        EXPECT_EQ(v.firstBoxLeft, r.firstBoxLeft);
        // Every movement ends a whole box pitch away.
        EXPECT_EQ(AnimationDistance(v.moveRight), -v.boxPitch);
        EXPECT_EQ(AnimationDistance(v.moveLeft), v.boxPitch);
        EXPECT_EQ(AnimationDistance(v.shuffleRight), v.boxPitch);
        EXPECT_EQ(AnimationDistance(v.shuffleLeft), -v.boxPitch);
        EXPECT_EQ(AnimationDistance(v.flip), v.boxPitch);
    }
    EXPECT_EQ(JobModVariantOf(JobModVariantKind::Standard).caption, QStringLiteral("Modify Job Details"));
}

} // namespace
