// The log-in window, the set-up dialog and the program entry against the test
// server, driven with keys and scripted message answers.
#include "Readability.h"
#include "LoginTestSupport.h"

#include "app/Entry.h"
#include "core/LoginValues.h"
#include "core/TDListComms.h"
#include "model/TJobListHandler.h"
#include "platform/LongTextView.h"
#include "platform/MessageDialog.h"
#include "shell/TFQivDespatch.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHostInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Flattens the server's request log to the module names, in the order logged, so a test can
// compare the whole start-up sequence with one list.
QStringList Modules(const QList<TestServer::Logged> &log)
{
    QStringList out;
    for (const auto &r : log)
        out << r.module;
    return out;
}

using LoginTest = LoginServerTest;

// Records each different text a label is painted with.
class StatusRecorder : public QObject
{
public:
    // Only neighbouring repeats are dropped: a text that comes back after a different one is
    // listed again. That keeps the order of the texts comparable, and a mere repaint adds nothing.
    QStringList texts;
    // The text is read as the paint event arrives, so one that is replaced before the next paint
    // never gets in. The cast is unchecked, so install this on a QLabel and nothing else.
    // Returning false passes the event on, and the label still paints.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QString text = static_cast<QLabel *>(watched)->text();
            if (!text.isEmpty() && (texts.isEmpty() || texts.last() != text))
                texts << text;
        }
        return false;
    }
};

// ---- Attempts ----

struct AttemptCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique and hold only letters, digits and underscores. The table fills these fields
    // by position: a new field in the middle shifts the values of the rows after it.
    const char *name;
    QStringList typed;              // each followed by Enter; "<esc>" presses Escape
    QString fault;                  // test-control section scripted before typing
    bool clearAddress = false;      // the workstation has no server address
    bool loggedIn = false;          // DoLogin's result
    // A row puts -1 here when the window is expected to have closed by itself; the prompt and
    // status are then not compared either.
    int failures = 0;               // failures counted when the window is still open
    QString prompt;                 // prompt when the window is still open
    QString status;                 // status text when the window is still open
    QStringList messages;           // boxes shown, in order
    int verifies = 0;               // "verify" requests sent
    int authenticates = 0;          // service sessions opened
    int logons = 0;                 // log-on records stored
};

class AttemptTest : public LoginServerTest, public ::testing::WithParamInterface<AttemptCase>
{
};

// Runs one table row. The typing callback is handed over before DoLogin is called, because DoLogin
// returns only once the window has closed; whatever is to be checked about the open window has to
// be copied out from inside the callback.
TEST_P(AttemptTest, Attempt)
{
    const AttemptCase &c = GetParam();
    if (!c.fault.isEmpty()) {
        ASSERT_TRUE(server->control(c.fault));
    }
    // The port stays the server's real one, so the missing address is the single thing that can
    // stop this attempt.
    if (c.clearAddress) {
        WriteWorkstation(QString(), QString::number(server->requestPort()));
    }
    ScriptedMessageAnswerer answers;
    bool stillOpen = false;
    int failures = -1;
    QString prompt, status;
    WhenLoginOpen([&](TFLogin *w) {
        for (const QString &t : c.typed) {
            if (t == QLatin1String("<esc>"))
                QTest::keyClick(w->Edit2, Qt::Key_Escape);
            else
                Type(w, t);
            // A log-in, a third failure or Escape takes the window away in mid-list. The rest of
            // the row must not be typed then, and stillOpen stays false.
            if (!w->isVisible())
                return;
        }
        // Reached when the window has outlived the typing. Its state is copied before Escape
        // closes it, since Escape is what lets DoLogin return here.
        stillOpen = true;
        failures = w->failures;
        prompt = w->username->text();
        status = w->StatusText->text();
        QTest::keyClick(w->Edit2, Qt::Key_Escape);
    });
    const bool result = DoLogin();
    EXPECT_EQ(result, c.loggedIn);
    if (!c.loggedIn && c.failures >= 0 && stillOpen) {
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(prompt, c.prompt);
        EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(answers.texts(), c.messages);
    int verifies = 0;
    // Requests to this module are counted by content, so another kind of request to it would not
    // be taken for a password check.
    for (const auto &r : server->requests(QStringLiteral("qivpsecurity"))) {
        if (r.text.contains(QLatin1String("<verify")))
            ++verifies;
    }
    EXPECT_EQ(verifies, c.verifies);
    EXPECT_EQ(server->requests(QStringLiteral("authenticate")).size(), c.authenticates);
    EXPECT_EQ(Logons().size(), c.logons);
}

// The box text holds a bare carriage return between its two sentences, and the comparison is
// exact, so a line feed here would fail.
const QString TooMany = QStringLiteral("Too Many Login failures.\rTry again");
const QString Failed = QStringLiteral("Login Failed, try again");

// The last three numbers of a row are verify requests, service sessions and log-on records. A
// wrong password still gives 1, 1, 0: the service session is asked for although the log-in fails,
// and no record is stored. Three wrong pairs give 3, 3, 0 with one box. When the server closes the
// connection the count is 1, 0, 0. Empty or blank input gives 0, 0, 0, and the prompt stays where
// it was without counting a failure.
INSTANTIATE_TEST_SUITE_P(
    Login, AttemptTest,
    ::testing::Values(
        AttemptCase{"EmptyUser", {""}, {}, false, false, 0, "Username", "", {}, 0, 0, 0},
        AttemptCase{"EmptyPassword", {"sarah", "", "  "}, {}, false, false, 0, "Password", "", {}, 0, 0, 0},
        AttemptCase{"BlanksTrimmed", {"  sarah ", " sarah  "}, {}, false, true, 0, {}, {}, {}, 1, 1, 1},
        AttemptCase{"WrongPassword", {"sarah", "nope"}, {}, false, false, 1, "Username", Failed, {}, 1, 1, 0},
        AttemptCase{"ThirdWrong",
                    {"sarah", "a", "sarah", "b", "sarah", "c"}, {}, false, false, -1, {}, {}, {TooMany}, 3, 3, 0},
        AttemptCase{"Escape", {"sarah", "<esc>"}, {}, false, false, -1, {}, {}, {}, 0, 0, 0},
        AttemptCase{"ServerCloses", {"sarah", "sarah"}, R"(<close when="before" module="qivpsecurity"/>)", false,
                    false, 1, "Username", Failed, {}, 1, 0, 0},
        AttemptCase{"ReplyWithoutRoot", {"sarah", "sarah"}, R"(<nonxml module="qivpsecurity" body="garbled"/>)",
                    false, false, 1, "Username", Failed, {"Unknown message [garbled]"}, 1, 1, 0},
        AttemptCase{"EmptyAddress", {"sarah", "sarah"}, {}, true, false, 1, "Username", Failed,
                    {"No address has been specified. Click setup to enter the address of the server"}, 0, 0, 0}),
    [](const ::testing::TestParamInfo<AttemptCase> &info) { return std::string(info.param.name); });

// Follows one good log-in from the typed name to the stored record. Title, session ids, request
// order and painted status texts are checked together, because the steps after the password check
// depend on one another's order.
TEST_F(LoginTest, SuccessSetsSessionProfileTitlesAndRecordsTheLogOn)
{
    ScriptedMessageAnswerer answers;
    QString titleAfterVerify;
    StatusRecorder status;
    WhenLoginOpen([&](TFLogin *w) {
        // Must be installed before the password is typed, because the status texts are painted
        // while the log-in runs.
        w->StatusText->installEventFilter(&status);
        Type(w, QStringLiteral("sarah"));
        Type(w, QStringLiteral("sarah"));
        // Taken inside the callback because the title changes again before DoLogin returns: first
        // it carries the program's name, at the end the short form checked below.
        titleAfterVerify = ApplicationTitle;
    });
    ASSERT_TRUE(DoLogin());
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
    EXPECT_EQ(titleAfterVerify, QStringLiteral("Trevalo : sarah"));
    EXPECT_EQ(ApplicationTitle, QStringLiteral("Qiv : sarah"));
    EXPECT_EQ(OperatorName, QStringLiteral("sarah"));
    EXPECT_EQ(UserProfile, QStringLiteral("Despatcher"));
    EXPECT_TRUE(LoginCompanyName.isEmpty());
    EXPECT_FALSE(FQivP->authid.isEmpty());
    EXPECT_FALSE(FQivPService->authid.isEmpty());
    // The two links hold separate sessions; the log-on record further down must carry the first
    // one's id, not the service's.
    EXPECT_NE(FQivP->authid, FQivPService->authid);

    // verify, the service session, the log-on record, then the loaders.
    const QStringList modules = Modules(server->requests());
    // Stops the test here on a short log, so the comparison below always has six entries to look
    // at.
    ASSERT_GE(modules.size(), 6);
    EXPECT_EQ(modules.mid(0, 6), (QStringList{"qivpsecurity", "authenticate", "despatch", "qivpsmallfiles",
                                              "qivpsmallfiles", "GetSuburbList"}));
    // "Initialising ." grows by a step before each of the 16 loaders and after
    // each of the two suburb replies, and two after the roster; then the
    // grid's text and one more step.
    QStringList expected;
    // Runs 20 times. Pass 1 gives the word with 1 + 2 = 3 dots and pass 20 gives 1 + 40 = 41 dots.
    // A loader added to or removed from the start-up changes the 16.
    for (int dots = 1; dots <= 16 + 2 + 2; ++dots)
        expected << QStringLiteral("Initialising .") + QStringLiteral("..").repeated(dots);
    // These two bring the list to 22 texts. The match is exact, so each step has to be painted,
    // not merely set, for the recorder to see it.
    expected << QStringLiteral("Loading Distances ...") << QStringLiteral("Loading Distances .....");
    EXPECT_EQ(status.texts, expected);

    // The log-on record carries the workstation's address and link 1's session.
    QString host, address, error;
    // Only the address is compared below; the host name and the error text are filled in because
    // the call asks for them.
    GetWorkstationAddress(host, address, error);
    const auto logons = Logons();
    ASSERT_EQ(logons.size(), 1);
    EXPECT_EQ(logons[0], (QStringList{"sarah", address, FQivP->authid}));
}

// The warnings the program logs while it lives.
class LoggedWarnings
{
public:
    // The lines are static and outlive an object, so they are emptied here; otherwise the second
    // pass of a loop would still see the first one's warnings.
    LoggedWarnings()
    {
        s_lines.clear();
        m_before = qInstallMessageHandler(&LoggedWarnings::Keep);
    }
    // Puts back the handler found at construction, so objects of this class must end in the
    // reverse order of their making.
    ~LoggedWarnings() { qInstallMessageHandler(m_before); }
    QStringList lines() const { return s_lines; }

private:
    // Static because Qt takes a plain function pointer, which cannot carry an object; for the same
    // reason the lines are shared, and two objects alive at once would mix theirs. Messages of
    // other levels are dropped, and nothing is passed on to the earlier handler.
    static void Keep(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg)
            s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_before = nullptr;
};

// The log-on record refused lets the despatcher in without a box: it is
// said in the program's log with the server's reason. Answered without a
// STATUS (its reply is not read) it is no refusal.
TEST_F(LoginTest, ARefusedLogOnRecordGoesToTheLogNotToABox)
{
    // In both cases the log-in itself must succeed without a box. They differ in the warnings
    // expected: one with the server's reason for the refusal, none for the reply that lacks a
    // status.
    const struct {
        const char *fault;
        QStringList warnings;
    } cases[] = {
        {R"(<refuse module="despatch" element="logon" reason="Log-on table is full"/>)",
         {QStringLiteral("The log-on of sarah was not recorded on the server: Log-on table is full")}},
        {R"(<reply module="despatch"><qiv><logon/></qiv></reply>)", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(server->control(QString::fromLatin1(c.fault)));
        ScriptedMessageAnswerer answers;
        LoggedWarnings log;
        WhenLoginOpen([&](TFLogin *w) {
            Type(w, QStringLiteral("sarah"));
            Type(w, QStringLiteral("sarah"));
        });
        ASSERT_TRUE(DoLogin());
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
        // Narrowed to lines about the log-on, so an unrelated warning from Qt or a loader does not
        // fail the case.
        QStringList logons;
        for (const QString &line : log.lines())
            if (line.contains(QLatin1String("log-on")))
                logons << line;
        EXPECT_EQ(logons, c.warnings);
        // Sent at the end of the pass so that its scripted answer does not carry over into the
        // next one.
        server->control(QStringLiteral("<reset/>"));
    }
}

// ---- Company list ----

TEST_F(LoginTest, TwoCompaniesUseTheFirstAndItsSuffix)
{
    // The list has two companies and one element of another name. The latter has an address too,
    // yet the count expected below is 2, so it is the element's name that decides. The second
    // company's tag is in capitals and still counts.
    WriteCompanyList(QStringLiteral("<companies>%1<COMPANY name=\"Second\" ip=\"192.0.2.1\" qivp=\"1\" "
                                    "setting=\"Two\"/><other name=\"x\" ip=\"1.2.3.4\"/></companies>")
                         .arg(ServerEntry(QStringLiteral("Demo Couriers"), QStringLiteral("Demo"))));
    // Blank workstation settings leave the company list as the source of the address and ports
    // checked at the end.
    WriteWorkstation(QString(), QString());
    ScriptedMessageAnswerer answers;
    bool listShown = false;
    int entries = 0;
    WhenLoginOpen([&](TFLogin *w) {
        listShown = w->CompanyName->isVisible() && w->Label3->isVisible();
        entries = w->CompanyName->count();
        EXPECT_EQ(w->CompanyName->currentIndex(), 0);
        // The picture is taken between name and password, so it shows the window with the list
        // visible while it asks for the password.
        Type(w, QStringLiteral("sarah"));
        EXPECT_TRUE(w->grab().save(QStringLiteral(GRAB_DIR "/login-companies.png")));
        ExpectReadable(w, QStringLiteral("login_companies"));
        Type(w, QStringLiteral("sarah"));
    });
    ASSERT_TRUE(DoLogin());
    EXPECT_TRUE(listShown);
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(RegistrySuffix, QStringLiteral("Demo"));
    EXPECT_EQ(LoginCompanyName, QStringLiteral("Demo Couriers"));
    // With a company the title has no space before the colon; without one it has, as in the plain
    // log-in test.
    EXPECT_EQ(ApplicationTitle, QStringLiteral("Demo Couriers Qiv: sarah"));
    // The title is the program's own: no display name is set, so the desktop
    // shows every window's caption as it is, with nothing appended.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(QivPPort, QString::number(server->requestPort()));
    EXPECT_EQ(FIPMPort, QString::number(server->listPort()));
}

// One entry has no address attributes at all and the other has empty ones. Neither counts, so the
// window shows no list, and the log-in has to succeed with the workstation's own settings.
TEST_F(LoginTest, EntriesWithoutAddressCountAsNoListAndTheRegistryIsUsed)
{
    WriteCompanyList(QStringLiteral(R"(<c><company name="A" setting="A"/><company name="B" ip="" hostname=""/></c>)"));
    ScriptedMessageAnswerer answers;
    // Starts as true, the value that fails, so the check below also fails if the callback never
    // runs.
    bool listShown = true;
    WhenLoginOpen([&](TFLogin *w) {
        listShown = w->CompanyName->isVisible() || w->Label3->isVisible();
        Type(w, QStringLiteral("sarah"));
        Type(w, QStringLiteral("sarah"));
    });
    ASSERT_TRUE(DoLogin());
    EXPECT_FALSE(listShown);
    EXPECT_TRUE(RegistrySuffix.isEmpty());
    EXPECT_TRUE(LoginCompanyName.isEmpty());
}

// With a single company there is nothing to choose, so the list stays hidden. As the workstation
// settings are blank, a successful log-in shows that the entry's address was used.
TEST_F(LoginTest, OneCompanyIsHiddenButUsed)
{
    WriteCompanyList(QStringLiteral("<c>%1</c>").arg(ServerEntry(QStringLiteral("Only"), QStringLiteral("One"))));
    WriteWorkstation(QString(), QString());
    ScriptedMessageAnswerer answers;
    bool listShown = true;
    WhenLoginOpen([&](TFLogin *w) {
        listShown = w->CompanyName->isVisible();
        Type(w, QStringLiteral("sarah"));
        Type(w, QStringLiteral("sarah"));
    });
    ASSERT_TRUE(DoLogin());
    EXPECT_FALSE(listShown);
    EXPECT_EQ(RegistrySuffix, QStringLiteral("One"));
    EXPECT_EQ(LoginCompanyName, QStringLiteral("Only"));
    EXPECT_EQ(ApplicationTitle, QStringLiteral("Only Qiv: sarah"));
}

// One port is missing from the entry and the other is not a number; both end up as 0. The address
// is right, so the port alone makes the attempt fail, and the server must not see a single verify
// request.
TEST_F(LoginTest, CompanyWithoutQivpGivesPortZero)
{
    WriteCompanyList(QStringLiteral(R"(<c><company name="NoPort" hostname="%1" fipm="x"/></c>)").arg(server->address()));
    ScriptedMessageAnswerer answers;
    // A box may come up on the failed connection. It is answered with OK, and its wording is not
    // part of this test.
    answers.fallback = MsgResult::Ok;
    WhenLoginOpen([&](TFLogin *w) {
        Type(w, QStringLiteral("sarah"));
        Type(w, QStringLiteral("sarah"));
        EXPECT_EQ(w->failures, 1);
        QTest::keyClick(w->Edit2, Qt::Key_Escape);
    });
    EXPECT_FALSE(DoLogin());
    EXPECT_EQ(QivPPort, QStringLiteral("0"));
    EXPECT_EQ(FIPMPort, QStringLiteral("0"));
    EXPECT_EQ(ServerAddress, server->address());
    EXPECT_TRUE(server->requests(QStringLiteral("qivpsecurity")).isEmpty());
}

// ---- Set-up and reset ----

TEST_F(LoginTest, SetupCancelChangesNothing)
{
    ScriptedMessageAnswerer answers;
    const QString address = ServerAddress;
    WhenLoginOpen([&](TFLogin *w) {
        // The inner callback is set before the click that opens the dialog, since it has to be
        // waiting when the dialog appears. Inside it, s->ServerAddress is the dialog's edit field,
        // while the bare ServerAddress elsewhere in the test is the program's global.
        WhenSetupOpen([&](TFSetup *s) {
            EXPECT_EQ(s->ServerAddress->text(), server->address());
            s->ServerAddress->setText(QStringLiteral("elsewhere"));
            QTest::mouseClick(s->Button2, Qt::LeftButton);
        });
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QTest::keyClick(w->Edit2, Qt::Key_Escape);
    });
    GlobalsStartup(QStringList());
    EXPECT_FALSE(DoLogin());
    TRegistry reg(RegistryRoot);
    // Opened without creating the key, so the test cannot make the key it is looking for. The
    // stored value and the global are both checked, as Cancel must leave the two alone.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Zenk"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ServerAddress")), server->address());
    EXPECT_EQ(ServerAddress, server->address());
}

TEST_F(LoginTest, SetupOkWritesTheWorkstationKeyAndTheNextAttemptUsesIt)
{
    // Neither value is the test server's, so the log-in below can succeed only after the dialog's
    // values have been taken over, without restarting the program.
    WriteWorkstation(QStringLiteral("192.0.2.7"), QStringLiteral("1"));
    RegistrySuffix = QStringLiteral("Stale");  // the log-in clears it while open
    ScriptedMessageAnswerer answers;
    QString grabPath = QStringLiteral(GRAB_DIR "/setup.png");
    WhenLoginOpen([&](TFLogin *w) {
        WhenSetupOpen([&](TFSetup *s) {
            EXPECT_EQ(s->windowTitle(), QStringLiteral("Setup"));
            s->ServerAddress->setText(server->address());
            s->QivPPort->setText(QString::number(server->requestPort()));
            s->ServerAddress->setFocus();
            QTest::keyClick(s->ServerAddress, Qt::Key_Return);  // Enter moves on
            EXPECT_TRUE(s->FIPMPort->hasFocus());
            EXPECT_TRUE(s->grab().save(grabPath));
            ExpectReadable(s, QStringLiteral("workstation_setup"));
            QTest::mouseClick(s->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        Type(w, QStringLiteral("sarah"));
        Type(w, QStringLiteral("sarah"));
    });
    ASSERT_TRUE(DoLogin()) << answers.texts().join('|').toStdString();
    TRegistry reg(RegistryRoot);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Zenk"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ServerAddress")), server->address());
    EXPECT_EQ(reg.ReadString(QStringLiteral("QivPPort")), QString::number(server->requestPort()));
    // The stale suffix must not have found its way into the key name: the settings belong under
    // the plain workstation key read above.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\ZenkStale")));
}

TEST_F(LoginTest, SetupOnAnUnwritableRootSaysSoAndKeepsTheGlobals)
{
    ScriptedMessageAnswerer answers;
    GlobalsStartup(QStringList());
    // From here to the matching call below, the checks are of the kind that go on after a failure.
    // One that returned early would leave the root read-only for the tests that follow.
    SetRegistryReadOnly(RegistryRoot, true);
    WhenLoginOpen([&](TFLogin *w) {
        WhenSetupOpen([&](TFSetup *s) {
            s->ServerAddress->setText(QStringLiteral("elsewhere"));
            QTest::mouseClick(s->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QTest::keyClick(w->Edit2, Qt::Key_Escape);
    });
    EXPECT_FALSE(DoLogin());
    SetRegistryReadOnly(RegistryRoot, false);
    EXPECT_EQ(answers.texts(), QStringList{"Unable to save setup"});
    EXPECT_EQ(ServerAddress, server->address());
}

// The plain key's name is the beginning of the two others' names. Deleting by prefix would
// therefore wipe the state of other companies, and the checks below would catch it.
TEST_F(LoginTest, ResetDeletesOnlyTheChosenCompanysWindowState)
{
    // Three separate states: one without a company, one for the company chosen below and one for a
    // company that is never chosen. Each gets a value, so the deletion has to deal with keys that
    // are not empty.
    for (const char *key : {"\\Software\\Calvane\\Despatch\\fLaunch", "\\Software\\Calvane\\DespatchDemo\\x",
                            "\\Software\\Calvane\\DespatchOther"}) {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(key), true));
        reg.WriteInteger(QStringLiteral("width"), 10);
    }
    // Works on a window that is never shown and calls the button's handler directly. With a
    // company, index 0 selects the entry whose suffix is Demo; without one, the plain key is
    // meant. Both boxes, the question and the report, must come each time.
    auto reset = [&](bool withCompany) {
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        TFLogin w;
        if (withCompany) {
            w.companies = {tcompany{"A", "1.2.3.4", "Demo", 0, 0}, tcompany{"B", "1.2.3.5", "B", 0, 0}};
            w.CompanyName->addItems({"A", "B"});
            w.CompanyName->setCurrentIndex(0);
        }
        w.SpeedButton2Click();
        EXPECT_EQ(answers.texts(), (QStringList{"Are you sure you want to reset all the window size information?",
                                                "All window size information has been reset to defaults"}));
    };
    TRegistry reg(HKEY_CURRENT_USER);
    // The first run removes the Demo key and leaves the plain one. The second, without a company,
    // removes the plain one and leaves the third key standing.
    reset(true);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\Calvane\\DespatchDemo")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Calvane\\Despatch\\fLaunch")));
    reset(false);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\Calvane\\Despatch")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Calvane\\DespatchOther")));
    // No "\Software\Calvane" at all: the message still comes.
    ASSERT_TRUE(reg.DeleteKey(QStringLiteral("\\Software\\Calvane")));
    reset(false);
}

TEST_F(LoginTest, WindowShowsVersionAndStartsTheUpdateCheck)
{
    int checks = 0;
    // The handler is a static member and holds a reference to a local counter, so it is set back
    // to null below before the counter goes out of scope.
    TFLogin::VersionCheckHandler = [&](TFLogin *) { ++checks; };
    QString version;
    WhenLoginOpen([&](TFLogin *w) {
        version = w->Label1->text();
        EXPECT_EQ(w->username->text(), QStringLiteral("Username"));
        EXPECT_FALSE(w->DebugVersion->isVisible());
        EXPECT_FALSE(w->btnUpdate->isVisible());
        // Lets the event loop run for a quarter of a second with the window open; the update check
        // must still have started exactly once by the end.
        QTest::qWait(250);
        // Typed without Enter, so the picture shows the name in the field and the window still
        // asks for it.
        QTest::keyClicks(w->Edit2, QStringLiteral("sarah"));
        EXPECT_TRUE(w->grab().save(QStringLiteral(GRAB_DIR "/login.png")));
        ExpectReadable(w, QStringLiteral("login"));
        QTest::keyClick(w->Edit2, Qt::Key_Escape);
    });
    EXPECT_FALSE(DoLogin());
    TFLogin::VersionCheckHandler = nullptr;
    EXPECT_EQ(checks, 1);
    // The version is written out here, so raising the program's version means changing this line
    // too.
    EXPECT_EQ(version, QStringLiteral("Version 5.02.007"));
}

// ---- Program entry ----

TEST(MainWindowTest, ShowDoesNothingAfterAFailedLogIn)
{
    // The flag is a global that the main window goes by when shown. This test has no fixture to
    // tidy up after it, so it resets the flag and the company name itself.
    LoginFailed = true;
    {
        TFQivDespatch window;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Trevalo"));
        window.show();
        QCoreApplication::processEvents(); // the show steps run from the event loop
        EXPECT_EQ(window.showsRun, 0);
        EXPECT_FALSE(window.hasCompliance);
    }
    LoginFailed = false;
    LoginCompanyName = QStringLiteral("Demo Couriers");
    TFQivDespatch window;
    ScriptedMessageAnswerer answers; // no server here: the layout cannot be loaded
    // With the flag cleared the same call does run the show steps, once, even though there is no
    // server to load from.
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.showsRun, 1);
    EXPECT_EQ(window.lastDriverCount, -1);
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Demo Couriers : Trevalo")));
    LoginCompanyName.clear();
}

class EntryTest : public LoginServerTest
{
protected:
    // Runs the shared set-up first and gives up if that failed. The three window factories are
    // then replaced by ones that return an empty widget and note their call, which makes the order
    // of construction visible to the tests.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoginServerTest::SetUp());
        // The entry makes its own links.
        FQivP = nullptr;
        FQivPService = nullptr;
        ProgramParts = TProgramParts();
        // Adds its entry only if the objects it relies on are already there. Built too early, it
        // leaves a gap in the order list, and the comparison fails.
        ProgramParts.createSuburbSearch = [this] {
            // The job list handler, both links and the main window exist already.
            if (JobListHandler && FQivP && FQivPService && FQivDespatch)
                order << "suburbsearch";
            return new QWidget;
        };
        ProgramParts.createFloatingWindow = [this] { order << "floating"; return new QWidget; };
        ProgramParts.createNoteDialog = [this] { order << "note"; return new QWidget; };
    }
    // The factories hold a pointer to this fixture, so they are dropped before it is destroyed.
    void TearDown() override
    {
        ProgramParts = TProgramParts();
        LoginServerTest::TearDown();
    }
    // Filled by the factories during the run; a test may add its own mark, as the first one does
    // at log-in, to place the log-in among them.
    QStringList order;
};

TEST_F(EntryTest, SuccessfulLogInRunsTheMainWindowUntilItCloses)
{
    ScriptedMessageAnswerer answers;
    bool mainWindowExistedDuringLogIn = false;
    bool mainWindowHiddenDuringLogIn = false;
    WhenLoginOpen([&](TFLogin *w) {
        mainWindowExistedDuringLogIn = FQivDespatch != nullptr;
        mainWindowHiddenDuringLogIn = FQivDespatch && !FQivDespatch->isVisible();
        order << "login";
        Type(w, QStringLiteral("sarah"));
        Type(w, QStringLiteral("sarah"));
    });
    int shows = 0;
    QString caption;
    // RunDespatch does not return until the main window closes, so a timer has to look in from the
    // event loop. It is started beforehand and polls every 5 ms.
    auto *closer = new QTimer;
    closer->setInterval(5);
    QObject::connect(closer, &QTimer::timeout, [&, closer] {
        // The main window exists but is hidden during the log-in, so existence alone is not
        // enough; the timer waits for it to be visible.
        if (!FQivDespatch || !FQivDespatch->isVisible())
            return;
        closer->stop();
        // Deleted later rather than at once, because this code is running inside the timer's own
        // signal.
        closer->deleteLater();
        // Read before the close: once RunDespatch has returned, the links and list modules are
        // gone, as the null checks at the end show.
        shows = FQivDespatch->showsRun;
        caption = FQivDespatch->windowTitle();
        EXPECT_NE(DListComms1, nullptr);
        EXPECT_NE(DListComms4, nullptr);
        FQivDespatch->close();
    });
    closer->start();
    // Two arguments: the first is the server address.
    WriteWorkstation(QStringLiteral("192.0.2.9"), QString::number(server->requestPort()));
    // The workstation key holds a different address, so the log-in works only if the first
    // argument wins over it. The second argument must do no harm.
    EXPECT_EQ(RunDespatch({server->address(), QStringLiteral("second")}), 0);
    EXPECT_TRUE(mainWindowExistedDuringLogIn);
    EXPECT_TRUE(mainWindowHiddenDuringLogIn);
    // The note dialog comes after the log-in and the two other windows before it, which is why a
    // failed log-in can end without a note dialog.
    EXPECT_EQ(order, (QStringList{"suburbsearch", "floating", "login", "note"}));
    EXPECT_EQ(JobListHandler, nullptr);
    EXPECT_TRUE(LastEntryRun.loggedIn);
    EXPECT_TRUE(LastEntryRun.listModulesMade);
    EXPECT_TRUE(LastEntryRun.noteDialogMade);
    // Link 3 shares link 1's session and never logs in itself.
    const auto logons = Logons();
    ASSERT_EQ(logons.size(), 1);
    // The third field of a log-on record is the session id, the same field the plain log-in test
    // compares with link 1.
    EXPECT_EQ(LastEntryRun.driverLinkSession, logons[0][2]);
    EXPECT_EQ(server->requests(QStringLiteral("authenticate")).size(), 1);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Trevalo")));
    EXPECT_EQ(DListComms1, nullptr);
    EXPECT_EQ(FQivP, nullptr);
    EXPECT_FALSE(LoginFailed);
}

// As the demo command runs it: the company list in the current folder, no
// workstation settings, sarah reaches the main window.
TEST_F(EntryTest, DemoCompanyListLogsSarahIntoTheMainWindow)
{
    WriteWorkstation(QString(), QString());
    WriteCompanyList(QStringLiteral("<companies>%1</companies>")
                         .arg(ServerEntry(QStringLiteral("Demo Couriers"), QStringLiteral("Demo"))));
    ScriptedMessageAnswerer answers;
    WhenLoginOpen([&](TFLogin *w) {
        Type(w, QStringLiteral("sarah"));
        Type(w, QStringLiteral("sarah"));
    });
    QString caption;
    auto *closer = new QTimer;
    closer->setInterval(5);
    QObject::connect(closer, &QTimer::timeout, [&, closer] {
        if (!FQivDespatch || !FQivDespatch->isVisible())
            return;
        closer->stop();
        closer->deleteLater();
        caption = FQivDespatch->windowTitle();
        FQivDespatch->close();
    });
    closer->start();
    // Started without arguments and with blank workstation settings, so the company list has to
    // supply the server.
    EXPECT_EQ(RunDespatch({}), 0);
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
    EXPECT_TRUE(LastEntryRun.loggedIn);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Demo Couriers : Trevalo")));
    EXPECT_EQ(RegistrySuffix, QStringLiteral("Demo"));
    EXPECT_EQ(ApplicationTitle, QStringLiteral("Demo Couriers Qiv: sarah"));
}

// The theme switch stores the choice under the workstation key of the
// company logged in to ("\Software\ZenkDemo\themes"); the next start reads
// it back from there once the company is chosen, so a despatcher who chose
// Dark Mode finds the console in Dark Mode again. A value that names no
// theme is not taken.
TEST_F(EntryTest, TheThemeChosenUnderTheCompanyIsBackAtTheNextStart)
{
    WriteWorkstation(QString(), QString());
    WriteCompanyList(QStringLiteral("<companies>%1</companies>")
                         .arg(ServerEntry(QStringLiteral("Demo Couriers"), QStringLiteral("Demo"))));
    // The last case stores 7, which names no theme, so the 1 set before the start must still be in
    // force. Stored 0 has to replace that 1.
    const struct {
        int stored;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {7, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        {
            TRegistry reg(RegistryRoot);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\ZenkDemo\\themes"), true));
            reg.WriteInteger(QStringLiteral("GlobalTheme"), c.stored);
        }
        // A fresh start: no company chosen yet.
        RegistrySuffix.clear();
        CurrentTheme = 1;
        ScriptedMessageAnswerer answers;
        WhenLoginOpen([&](TFLogin *w) {
            Type(w, QStringLiteral("sarah"));
            Type(w, QStringLiteral("sarah"));
        });
        // No case expects -1, so a main window that never appears fails the check instead of
        // passing on a leftover value.
        int themeShown = -1;
        auto *closer = new QTimer;
        closer->setInterval(5);
        QObject::connect(closer, &QTimer::timeout, [&, closer] {
            if (!FQivDespatch || !FQivDespatch->isVisible())
                return;
            closer->stop();
            closer->deleteLater();
            themeShown = CurrentTheme;
            FQivDespatch->close();
        });
        closer->start();
        EXPECT_EQ(RunDespatch({}), 0);
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
        EXPECT_EQ(RegistrySuffix, QStringLiteral("Demo"));
        EXPECT_EQ(themeShown, c.expected);
    }
    // The theme is a global, so it is put back for the tests that follow.
    CurrentTheme = 1;
}

TEST_F(EntryTest, ThirdFailureEndsWithoutListModulesLinkThreeOrNoteDialog)
{
    ScriptedMessageAnswerer answers;
    WhenLoginOpen([&](TFLogin *w) {
        // Three wrong pairs: the third closes the window and brings the box, so the callback needs
        // no Escape.
        for (int i = 0; i < 3; ++i) {
            Type(w, QStringLiteral("sarah"));
            Type(w, QStringLiteral("wrong"));
        }
    });
    // A failed log-in still returns 0; the difference shows in the flags and in the order list,
    // which ends before the note dialog.
    EXPECT_EQ(RunDespatch({}), 0);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Too Many Login failures.\rTry again")});
    EXPECT_TRUE(LoginFailed);
    EXPECT_FALSE(LastEntryRun.loggedIn);
    EXPECT_FALSE(LastEntryRun.listModulesMade);
    EXPECT_FALSE(LastEntryRun.driverLinkMade);
    EXPECT_FALSE(LastEntryRun.noteDialogMade);
    EXPECT_EQ(order, (QStringList{"suburbsearch", "floating"}));
    // Reset by hand because the main window's show steps depend on this global.
    LoginFailed = false;
}

} // namespace

TEST_F(LoginTest, AVerificationAnsweredByMegabytesOfTextShowsItsStartAndKeepsTheWhole)
{
    // A server that answers the log-in with an error page of megabytes: the
    // box opens with its start, and the whole text is under its details.
    QString body;
    // Holds an accented letter, an apostrophe, an ampersand and a line break, so the text also
    // tests the way through the XML and back.
    const QString piece = QStringLiteral("Zoë's log-in could not be checked: the service's log follows & more\n");
    // Counts UTF-16 units, so the loop stops at the first whole piece that reaches 3,145,728 of
    // them.
    while (body.size() < 3 * 1024 * 1024)
        body += piece;
    // An XML parser turns a raw line break in an attribute into a space, so the breaks are sent as
    // character references. Escaping has to come first: done afterwards, it would escape the
    // ampersands of those references as well.
    ASSERT_TRUE(server->control(QStringLiteral("<nonxml module=\"qivpsecurity\" body=\"%1\"/>")
                                    .arg(body.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("&#10;")))));
    QList<MessageRequest> boxes;
    // Keeps the complete request, not just its text, because the real message box is built from it
    // further down. The answerer refers to a local list and must be replaced by the previous one
    // before the test can return.
    const MessageAnswerer previous = SetMessageAnswerer([&](const MessageRequest &r) {
        boxes << r;
        return MsgResult::Ok;
    });
    bool stillOpen = false;
    WhenLoginOpen([&](TFLogin *w) {
        Type(w, QStringLiteral("sarah"));
        Type(w, QStringLiteral("sarah"));
        stillOpen = w->isVisible();
        QTest::keyClick(w->Edit2, Qt::Key_Escape);
    });
    EXPECT_FALSE(DoLogin());
    SetMessageAnswerer(previous);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.size(), 1);
    const QString whole = QStringLiteral("Unknown message [") + body + QLatin1Char(']');
    // Compared inside a plain truth check so that a failure does not print megabytes of text
    // twice.
    EXPECT_TRUE(boxes.first().text == whole);
    // Builds the box the program would show, without opening it. Its own text must be a short
    // beginning, under 10,000 characters, while the details view, looked up by its object name,
    // holds the whole message unchanged.
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(boxes.first());
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Unknown message [Zoë's log-in could not be checked")));
    EXPECT_LT(box->text().size(), 10000);
    const auto *details = box->findChild<TLongTextView *>(QStringLiteral("messageDetailsText"));
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->text() == whole);
}
