// The suburb distance grid in memory and in local files, the updater start,
// the local data folder and the straight-line distances.
#include "core/Globals.h"
#include "core/Suburbs.h"
#include "core/Tools.h"
#include "model/DistanceGrid.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Whether a process runs `program` with exactly `arguments`. A program
// started detached is in /proc from the moment its start returns (the start
// waits for it to be executed), so this holds however slowly it then runs.
bool Running(const QString &program, const QStringList &arguments)
{
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toInt(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Entries that are not process numbers are passed over, and so is a process that ended
        // between the listing and the open.
        if (!number || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // The arguments in cmdline each end with a zero byte; skipping empty parts drops the empty
        // piece after the last one.
        const QStringList argv = QString::fromLocal8Bit(cmdline.readAll()).split(QChar(0), Qt::SkipEmptyParts);
        const qsizetype at = argv.indexOf(program);
        if (at >= 0 && argv.mid(at + 1) == arguments)
            return true;
    }
    return false;
}

// A grid of size n whose entry for (a, b) is 100 * a + b.
std::vector<std::int16_t> MakeGrid(int n)
{
    // One entry for each unordered pair of different suburbs: 5 * 4 / 2 = 10 for n = 5.
    std::vector<std::int16_t> grid(size_t(n) * size_t(n - 1) / 2);
    // The values name their pair, so a wrong look-up shows which entry was read. They fit 16 bits
    // only for a small n; with 7 the largest is 607.
    for (int a = 1; a < n; ++a)
        for (int b = a + 1; b <= n; ++b)
            grid[size_t(DistanceGridIndex(n, a, b))] = std::int16_t(100 * a + b);
    return grid;
}

// The file is the bare entries, two bytes each with the low byte first and no header. cutBytes
// shortens the end to make a damaged file.
void WriteGridFile(const QString &path, const std::vector<std::int16_t> &grid, qint64 cutBytes = 0)
{
    QByteArray bytes;
    for (std::int16_t v : grid) {
        char le[2];
        qToLittleEndian(v, le);
        bytes.append(le, 2);
    }
    bytes.chop(cutBytes);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A use other than 0 names the suburb whose distances this one takes; tests of the grid leave the
// position at 0.
TSuburbPtr Suburb(int code, int use, double lat = 0, double lng = 0)
{
    auto s = std::make_shared<TSuburb>();
    s->code = code;
    s->use = use;
    s->slat = lat;
    s->slong = lng;
    return s;
}

// The grid, the suburb table and the company settings are globals shared by all tests, so they are
// put back both before and after each one. The default is a single company, no registry suffix and
// an ordinary operator, who is not asked before the updater starts.
class DistanceGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDistanceGrid();
        InitSuburbTable();
        RegistrySuffix.clear();
        CompanyCount = 1;
        CompanyCodes.fill(QString());
        OperatorName = "tom";
    }
    void TearDown() override
    {
        ResetDistanceGrid();
        InitSuburbTable();
        RegistrySuffix.clear();
        CompanyCount = 0;
        CompanyCodes.fill(QString());
        // The updater test moves into a temporary folder that is gone by now; without this, later
        // tests would run in a missing folder.
        QDir::setCurrent(startFolder);
    }
    QString startFolder = QDir::currentPath();
};

TEST_F(DistanceGridTest, EntryIndexAndSizes)
{
    // Entries run row by row with the smaller suburb first. For N = 5, suburb 1 fills 0 to 3,
    // suburb 2 starts at 4, and 4-5 is the last of the ten at 9.
    EXPECT_EQ(DistanceGridIndex(5, 1, 2), 0);
    EXPECT_EQ(DistanceGridIndex(5, 1, 5), 3);
    EXPECT_EQ(DistanceGridIndex(5, 2, 3), 4);
    EXPECT_EQ(DistanceGridIndex(5, 4, 5), 9);
    EXPECT_EQ(DistanceGridIndex(25000, 24999, 25000), 312487499);

    // Entry counts give N in whole thousands, rounded up: 5000 * 4999 / 2 is 12497500, a few less
    // still give 5000, and 12502501, one more than 5001 suburbs need, gives 6000. A file length
    // below gives N itself.
    EXPECT_EQ(DistanceGridSizeForEntries(12497500), 5000);
    EXPECT_EQ(DistanceGridSizeForEntries(12497000), 5000);
    EXPECT_EQ(DistanceGridSizeForEntries(12502501), 6000);
    EXPECT_EQ(DistanceGridSizeForEntries(10), 1000);
    EXPECT_EQ(DistanceGridSizeForEntries(0), 0);
    EXPECT_EQ(DistanceGridSizeForFile(20), 5);  // N = 5: 10 entries, 20 bytes
    EXPECT_EQ(DistanceGridSizeForFile(42), 7);
    EXPECT_EQ(DistanceGridSizeForFile(0), 0);
}

TEST_F(DistanceGridTest, MemoryLookUps)
{
    // the same suburb is 1 before any grid exists
    EXPECT_EQ(GetDistance(0, 3, 3), 1);
    EXPECT_EQ(GetDistance(0, 3, 4), 0);
    // The same-suburb answer comes before the checks of company and suburb range.
    EXPECT_EQ(GetDistance(99, 30000, 30000), 1);

    DistanceGrid = MakeGrid(5);
    // Set by hand, since the size worked out from 10 entries would be 1000 and would place the
    // pairs differently.
    DistanceGridSize = 5;
    StoreSuburb(0, Suburb(4, 2));  // 4 uses the distances of 2
    StoreSuburb(0, Suburb(5, 2));
    struct Case {
        int company, from, to, distance;
    };
    // Aliases are replaced first, then equal suburbs answer 1, then the pair is put in order. For
    // company 0, 4-3 becomes 2-3 and gives 203, while 4-5 becomes 2-2 and gives 1.
    const Case cases[] = {
        {0, 1, 2, 102},  {0, 2, 1, 102},  {0, 1, 3, 103}, {0, 2, 3, 203},
        {1, 4, 5, 405},  {1, 5, 4, 405},   // company 1 has no aliases
        {0, 4, 5, 1},                      // both alias to 2
        {0, 4, 3, 203},  {0, 1, 4, 102},
        {0, 1, 6, 0},    {0, 6, 1, 0},     // beyond N
        {0, 0, 2, 0},    {0, -1, 2, 0},  {0, 25001, 2, 0},
        {16, 1, 2, 0},   {-1, 1, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetDistance(c.company, c.from, c.to), c.distance)
            << c.company << ": " << c.from << "-" << c.to;
}

TEST_F(DistanceGridTest, RoundedSizeNeverReadsPastTheLoadedEntries)
{
    // 10 entries give N = 1000: most pairs lie beyond what was received
    DistanceGrid = MakeGrid(5);
    DistanceGridSize = DistanceGridSizeForEntries(qint64(DistanceGrid.size()));
    ASSERT_EQ(DistanceGridSize, 1000);
    EXPECT_EQ(GetDistance(0, 1, 2), 102);  // entry 0 is 100 + 2 in either layout
    // At N = 1000 the first row alone takes 999 entries, so 1-11 falls on entry 9, the last one
    // loaded, and 1-12 on entry 10, which must answer 0 instead of being read. The value itself
    // was made for 4-5; only the bound matters here.
    EXPECT_EQ(GetDistance(0, 1, 11), DistanceGrid[9]);
    EXPECT_EQ(GetDistance(0, 1, 12), 0);
    EXPECT_EQ(GetDistance(0, 999, 1000), 0);
}

TEST_F(DistanceGridTest, LocalFilesPerCompany)
{
    CompanyCount = 2;
    CompanyCodes[0] = "MEL";
    CompanyCodes[1] = "SYD";
    RegistrySuffix = "B";
    // The codes and the suffix are part of the path, so they are set before the file names are
    // asked for.
    WriteGridFile(DistanceFileName(0), MakeGrid(5));
    WriteGridFile(DistanceFileName(1), MakeGrid(7));
    EXPECT_TRUE(DistanceFileName(1).endsWith("/QivDespatch/B/SYD/distance"));
    UseLocalDistanceFiles = true;
    StoreSuburb(1, Suburb(6, 3));
    struct Case {
        int company, from, to, distance;
    };
    // Each company has its own N and aliases: 1-6 is beyond the 5 of company 0, while for company
    // 1 suburb 6 stands for 3, so 6-7 reads 307 and 5-6 reads 305. Company 2 is past CompanyCount.
    const Case cases[] = {
        {0, 4, 5, 405}, {0, 5, 4, 405}, {0, 1, 6, 0}, {0, 2, 2, 1},
        {1, 4, 5, 405}, {1, 6, 7, 307}, {1, 5, 6, 305}, {1, 6, 3, 1}, {1, 1, 8, 0},
        {2, 1, 2, 0},   {16, 1, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetDistance(c.company, c.from, c.to), c.distance)
            << c.company << ": " << c.from << "-" << c.to;
    // Nothing here opens the files explicitly; the look-ups did it.
    EXPECT_TRUE(DistanceFilesOpened);
}

TEST_F(DistanceGridTest, SingleCompanyFileAndFailedRead)
{
    // one byte short: the last entry cannot be read
    WriteGridFile(DistanceFileName(0), MakeGrid(5), 1);
    EXPECT_TRUE(DistanceFileName(0).endsWith("/QivDespatch/distance"));
    UseLocalDistanceFiles = true;
    EXPECT_EQ(GetDistanceFromFile(0, 3, 5), 305);
    // 4-5 is entry 9, bytes 18 and 19, and the file ends after byte 18. A failed read answers 1,
    // not 0; 3-5 before it, in bytes 16 and 17, is still whole.
    EXPECT_EQ(GetDistanceFromFile(0, 4, 5), 1);
    EXPECT_EQ(GetDistanceFromFile(1, 4, 5), 0); // a single-company site opens company 0 only
    // The 19 bytes left still give N = 5, so the missing byte does not shift the other pairs.
    EXPECT_EQ(DistanceGridSize, 5);
}

TEST_F(DistanceGridTest, DataFolder)
{
    const QString base = GetCommonAppDataFolder();
    EXPECT_EQ(GetDespatchDataFolder(QString()), base + "/QivDespatch");
    RegistrySuffix = "B";
    const QString folder = GetDespatchDataFolder("MEL");
    EXPECT_EQ(folder, base + "/QivDespatch/B/MEL");
    EXPECT_TRUE(QDir(folder).exists());

    // a file where the folder should be: reported, the path still answered
    QFile blocker(base + "/QivDespatch/B/blocked");
    // The folder B exists because the call above created it. A plain file named "blocked" then
    // makes it impossible to create "blocked/sub".
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScriptedMessageAnswerer answers;
    EXPECT_EQ(GetDespatchDataFolder("blocked/sub"), base + "/QivDespatch/B/blocked/sub");
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().kind, MsgKind::Error);
    EXPECT_EQ(answers.last().text, "Failed to create directory " + base + "/QivDespatch/B/blocked/sub");
    blocker.remove();
}

TEST_F(DistanceGridTest, UpdaterStartsFromTheWorkingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // without the program: nothing, distances stay in memory mode
    RunDistanceGridUpdate();
    EXPECT_FALSE(UseLocalDistanceFiles);

    // The updater notes its arguments, then stays while "hold" exists.
    const QString program = dir.filePath("QivDistanceGridUpdate");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The arguments are written under another name and then renamed, so that "started" never
        // appears half written.
        f.write("#!/bin/sh\necho \"$@\" > \"$PWD/started.tmp\" && mv \"$PWD/started.tmp\" \"$PWD/started\"\n"
                "while [ -e \"$PWD/hold\" ]; do sleep 0.05; done\n");
        // Closed before it is run, as Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    auto waitStarted = [&]() -> QString {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QFile f(dir.filePath("started"));
            if (f.open(QIODevice::ReadOnly))
                return QString::fromUtf8(f.readAll()).trimmed();
            QThread::msleep(20);
        }
        // Empty after ten seconds, so an updater that never starts fails the comparison and does
        // not hang the test.
        return QString();
    };
    ServerAddress = "10.1.2.3";
    QivPPort = "8990";
    RegistrySuffix = "B";
    OperatorName = "tom";
    {
        ScriptedMessageAnswerer answers;
        RunDistanceGridUpdate();
        EXPECT_EQ(answers.count(), 0);
    }
    EXPECT_TRUE(UseLocalDistanceFiles);
    EXPECT_EQ(waitStarted(), "10.1.2.3 8990 B");
    // Removed so that a later "started" can only come from a later start.
    QFile::remove(dir.filePath("started"));

    // the maintenance log-in is asked first; No keeps the files in use and
    // starts nothing (an updater started would still be there, held)
    ResetDistanceGrid();
    // Upper case shows that the maintenance name is recognised in any letter case.
    OperatorName = MaintenanceLoginName.toUpper();
    RegistrySuffix.clear();
    {
        // Made before either answer is given, so that any updater started from here on stays alive
        // to be found by Running.
        QFile hold(dir.filePath("hold"));
        ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    }
    {
        ScriptedMessageAnswerer answers{MsgResult::No};
        RunDistanceGridUpdate();
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, "Do you want to run the distance grid update?");
        EXPECT_EQ(answers.last().buttons, MsgButtons::YesNo);
    }
    EXPECT_TRUE(UseLocalDistanceFiles);
    EXPECT_FALSE(Running(program, {"10.1.2.3", "8990"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("started")));
    {
        ScriptedMessageAnswerer answers{MsgResult::Yes};
        RunDistanceGridUpdate();
    }
    EXPECT_TRUE(Running(program, {"10.1.2.3", "8990"}));
    // With an empty suffix the third argument is left out altogether.
    EXPECT_EQ(waitStarted(), "10.1.2.3 8990");
    // Lets the script leave its loop, so that it does not outlive the test.
    QFile::remove(dir.filePath("hold"));
}

TEST_F(DistanceGridTest, StraightLineDistances)
{
    StoreSuburb(0, Suburb(1, 0, -37.8136, 144.9631));
    StoreSuburb(0, Suburb(2, 0, -37.9, 145.1));
    const double km = GreatCircleDistance(-37.8136, 144.9631, -37.9, 145.1);
    // The expected value is rounded to the nearest whole kilometre, not cut off.
    EXPECT_EQ(GetStraightDistance(0, 1, 2), int(std::nearbyint(km)));
    EXPECT_EQ(GetStraightDistance(0, 2, 1), int(std::nearbyint(km)));
    EXPECT_EQ(GetStraightDistance(0, 1, 1), 1);
    EXPECT_EQ(GetStraightDistance(0, 1, 3), 0);   // not in the table
    EXPECT_EQ(GetStraightDistance(0, 1, 25001), 0);
    // A company out of range, like an unknown suburb, answers 0.
    EXPECT_EQ(GetStraightDistance(16, 1, 2), 0);
    EXPECT_EQ(GetStraightDistanceToPoint(0, 1, -37.9, 145.1), int(std::nearbyint(km)));
    EXPECT_EQ(GetStraightDistanceToPoint(0, 3, -37.9, 145.1), 0);
    EXPECT_EQ(GetStraightDistanceToPoint(0, -1, -37.9, 145.1), 0);
}

} // namespace
