/*
 * Lets one GoogleTest executable hold several test programs and run just one of them. Registration
 * fills a shared table at start-up, the program's name is taken out of argv, and selection then
 * adds the tests outside the chosen program's units to the negative part of GoogleTest's filter.
 * The choice stays in Chosen for later unit queries, so registration must come before selection
 * and selection before the tests run.
 */
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {
// Built on first use, because registration can run during static initialisation, before a
// namespace-scope vector here would be sure to exist.
std::vector<TestProgramFiles> &Registered()
{
    static std::vector<TestProgramFiles> programs;
    return programs;
}

// The compiler names a unit by the path it was given (absolute, or relative
// to the build folder when the compiler cache rewrote it): its end is the
// path within the source tree.
bool IsUnit(const char *file, const char *unit)
{
    const size_t f = std::strlen(file);
    const size_t u = std::strlen(unit);
    if (f < u || std::strcmp(file + f - u, unit) != 0)
        return false;
    // The match must begin at a folder boundary: tests/x/ATest.cpp fits /src/tests/x/ATest.cpp but
    // not /src/mytests/x/ATest.cpp.
    return f == u || file[f - u - 1] == '/';
}

bool Defines(const TestProgramFiles &program, const char *file)
{
    for (const char *unit : program.files)
        if (IsUnit(file, unit))
            return true;
    return false;
}

// The program chosen in a bundle (null: every test of the executable).
const TestProgramFiles *Chosen = nullptr;

std::string BaseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
} // namespace

bool RegisterTestPrograms(std::vector<TestProgramFiles> programs)
{
    for (auto &p : programs)
        Registered().push_back(std::move(p));
    return true;
}

std::string TakeTestProgramArgument(int &argc, char **argv)
{
    static const char option[] = "--test-program=";
    std::string program;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // sizeof counts the closing null, hence the minus 1. When the option is repeated, the last
        // one wins.
        if (std::strncmp(argv[i], option, sizeof option - 1) == 0)
            program = argv[i] + sizeof option - 1;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Keeps argv null-terminated at its new length: {t, --test-program=a, -v} becomes {t, -v,
    // null} with argc 2.
    argv[argc] = nullptr;
    return program;
}

// Call it after InitGoogleTest, which parses --gtest_filter and adds the parameterised tests, and
// before RUN_ALL_TESTS.
bool SelectTestProgram(const std::string &program, const char *argv0)
{
    const std::vector<TestProgramFiles> &programs = Registered();
    if (programs.empty()) {
        // A program built alone holds only its own tests.
        if (program.empty() || program == BaseName(argv0))
            return true;
        std::fprintf(stderr, "This executable is the test program %s, not %s.\n", BaseName(argv0).c_str(),
                     program.c_str());
        return false;
    }
    // Points into the registered vector, so no program may be added after this: a reallocation
    // would leave it dangling.
    const TestProgramFiles *&chosen = Chosen;
    for (const auto &p : programs)
        if (program == p.name)
            chosen = &p;
    if (!program.empty() && !chosen) {
        std::fprintf(stderr, "This executable holds no test program %s.\n", program.c_str());
        return false;
    }
    std::string excluded;
    bool orphans = false;
    const auto *unit = ::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit->total_test_suite_count(); ++s) {
        const auto *suite = unit->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const auto *test = suite->GetTestInfo(t);
            bool owned = false;
            for (const auto &p : programs)
                owned = owned || Defines(p, test->file());
            if (!owned) {
                std::fprintf(stderr, "The test %s.%s (%s) is in no test program's units.\n", suite->name(),
                             test->name(), test->file());
                orphans = true;
            }
            if (chosen && !Defines(*chosen, test->file()))
                excluded += std::string(excluded.empty() ? "" : ":") + suite->name() + "." + test->name();
        }
    }
    if (orphans)
        return false;
    if (!excluded.empty()) {
        std::string filter = GTEST_FLAG_GET(filter);
        // Only the first '-' opens the negative part: * becomes *-A.x:B.y, while A.*-A.z becomes
        // A.*-A.z:A.x.
        filter += (filter.find('-') == std::string::npos ? "-" : ":") + excluded;
        GTEST_FLAG_SET(filter, filter);
    }
    return true;
}

bool IsUnitOfTestProgram(const char *file)
{
    return !Chosen || Defines(*Chosen, file);
}
