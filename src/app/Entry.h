#pragma once
// The program entry: creates the long-lived objects in their fixed order,
// runs the log-in and then the message loop until the main window closes,
// and tears everything down again. Upper layers register here what the entry
// creates for them; an empty registration is skipped and the order stays.
#include <QStringList>
#include <QWidget>

#include <functional>

struct TProgramParts {
    // Windows made before the log-in (the suburb search pop-up, one floating
    // frame window) and the note dialog made last after a log-in. The entry
    // destroys what they return before the main window.
    std::function<QWidget *()> createSuburbSearch;
    std::function<QWidget *()> createFloatingWindow;
    std::function<QWidget *()> createNoteDialog;
    // The live map's browser made ahead of the Driver Map's first open, a
    // step at a time in idle turns once the main window's day has loaded
    // and settled (StartOfDaySettled; screens/map/MapWarmUp.h). The program
    // does; a run that leaves it off (the tests' default) starts no browser
    // ahead.
    bool warmUpLiveMap = false;
};
extern TProgramParts ProgramParts;

// The main window's start of day is behind it: the day's job lists replayed
// in full, and every list frame of `window` has sorted and shown what they
// brought.
bool StartOfDaySettled(const QWidget *window);

// What one run of the entry made, for tests that look at it afterwards.
struct TEntryRecord {
    bool loggedIn = false;
    bool listModulesMade = false;
    bool driverLinkMade = false;
    bool noteDialogMade = false;
    QString driverLinkSession;   // FQivPDriver's session id when it was made
};
extern TEntryRecord LastEntryRun;

// Registers every frame factory and screen entry the windows use (the
// program's whole set; tests of the main window use it too).
void RegisterProgramWindows();

// Before the application object exists: the job details browser refuses to
// start its sandbox for the super-user and ends the program, so for an
// effective user id of 0 the sandbox is turned off through
// QTWEBENGINE_DISABLE_SANDBOX unless the environment already decides it. Says
// so once on standard error; true when it set the variable.
bool AllowBrowserForSuperUser();

// Runs the program with these arguments (without the program name) inside an
// existing QApplication; returns the exit code.
int RunDespatch(const QStringList &arguments);
