#pragma once
// The test programs a bundle holds (cmake/Layers.cmake, DESPATCH_TEST_BUNDLES):
// the programs of one test folder built as one executable, each run on its
// own as `<bundle> --test-program=<program>`, which runs only the tests
// defined in that program's units. The bundle's generated unit registers the
// table at start-up; a program built alone registers none.
#include <string>
#include <vector>

struct TestProgramFiles
{
    const char *name;
    // The program's units, relative to the source tree ("tests/x/XTest.cpp").
    std::vector<const char *> files;
};

// Adds a bundle's programs (called once, by its generated unit).
bool RegisterTestPrograms(std::vector<TestProgramFiles> programs);

// Takes "--test-program=<name>" out of the arguments (before QApplication and
// GoogleTest read them: code reads arguments by their place) and returns
// <name>, or an empty text when it is not given.
std::string TakeTestProgramArgument(int &argc, char **argv);

// Limits the run to `program`'s tests (GoogleTest's filter; one given on the
// command line still applies within them). An empty name runs every test of
// the executable. False, with the reason on the standard error, for a name
// the executable does not hold, or a bundle with a test of no program's
// units (it would never run).
bool SelectTestProgram(const std::string &program, const char *argv0);

// Whether `file` (a __FILE__) is a unit of the program run: always in a
// program built alone or a bundle run whole. For what units register at
// start-up and one test then runs (each program's own).
bool IsUnitOfTestProgram(const char *file);
