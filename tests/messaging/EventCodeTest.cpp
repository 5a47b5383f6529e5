// "Event Code Entry" against the demo site: the reply reader, the type and
// code lists, the checks, the completing and reschedule questions (with a
// UVQ site's additions), reschedule dates, multi-leg jobs, the manifest mode
// (order, skips, day numbers), refusals, and a completing code moving an
// allocated job to the completed list end to end.
#include "DialogDriver.h"
#include "GuiWait.h"
#include "JobListsFixture.h"
#include "LateCopy.h"
#include "LoggedRequests.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/Clock.h"
#include "screens/jobstatus/TFEventCodeEntry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {

// ReadEventCodes goes from the root through first children until it meets an eventcode element,
// then takes the eventcode children of that one. Names and the status are compared in any case. It
// returns false when the section has no codes, when its status is not success, and when it is only
// a later sibling, as after the job element in the last case.
TEST(EventCodeReply, WalksDownTheFirstChildrenToTheSection)
{
    struct Case {
        const char *xml;
        bool accepted;
        QStringList codes;
    } cases[] = {
        {"<qiv><eventcode STATUS=\"SUCCESS\"><eventcode code=\"A\"/><x code=\"X\"/><EVENTCODE code=\"B\"/>"
         "</eventcode></qiv>",
         true, {"A", "B"}},
        {"<qiv><despatch><EventCode STATUS=\"success\"><eventcode code=\"A\"/></EventCode></despatch></qiv>", true,
         {"A"}},
        {"<qiv><eventcode STATUS=\"SUCCESS\"/></qiv>", false, {}},
        {"<qiv><eventcode STATUS=\"ERROR\"><eventcode code=\"A\"/></eventcode></qiv>", false, {}},
        {"<qiv><job/><eventcode STATUS=\"SUCCESS\"><eventcode code=\"A\"/></eventcode></qiv>", false, {}},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        std::vector<std::unique_ptr<TQivEvent>> events;
        // A rejected reply must also leave the list empty, which the comparison of codes below
        // checks for the same case.
        EXPECT_EQ(ReadEventCodes(doc.document_element(), events), c.accepted) << c.xml;
        QStringList got;
        for (const auto &e : events)
            got << e->code;
        EXPECT_EQ(got, c.codes) << c.xml;
    }
    // Only the msg children give descriptions, in either case; the note element is passed over
    // although it has a msg attribute. "Y" and "t" both read as true for the flags.
    pugi::xml_document doc;
    doc.load_string("<eventcode code=\"DMG\" name=\"Damaged\" complete=\"Y\" value=\"t\"><MSG msg=\"one\"/>"
                    "<note msg=\"no\"/><msg msg=\"two\"/></eventcode>");
    TQivEvent e;
    e.LoadEvent(doc.document_element());
    EXPECT_EQ(e.ListName(), QStringLiteral("DMG - Damaged"));
    EXPECT_EQ(e.msg, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_TRUE(e.complete);
    EXPECT_TRUE(e.valueReq);
}

// Cuts each entry at its first space, so "DLA - Delivery attempted" becomes "DLA" and lists can be
// compared by code alone.
QStringList Items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i).section(QLatin1Char(' '), 0, 0);
    return out;
}

// Picks the code listed as "code - name" whose code is `code`.
void PickCode(TFEventCodeEntry &d, const QString &code)
{
    // The type has to be set before this is called, because changing the type refills the code
    // list and clears the choice. A failed assertion returns from this helper only; the calling
    // test goes on.
    const QStringList codes = Items(d.eventCode);
    ASSERT_TRUE(codes.contains(code)) << code.toStdString();
    d.eventCode->setCurrentIndex(int(codes.indexOf(code)));
}

// The tests build their own job records and manifest rows for three demo bookings, taking only the
// booked day from the database. What the dialog does is then checked in three places: the message
// boxes shown, the requests the server received and the data it stored.
class EventCodeTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists(true);
        ASSERT_TRUE(WaitForPushedLists());
        savedCodes = RebookEventCodes;
        savedClient = ClientCode;
        // These two codes count as reschedule codes in every test that does not change the list.
        // The client code is a plain one, so the added UVQ wording stays away unless a test asks
        // for it.
        RebookEventCodes = {QStringLiteral("RB"), QStringLiteral("RD")};
        ClientCode = QStringLiteral("DEMO");
        // The demo bookings' days are read rather than written in the tests, since the expected
        // bday attributes must equal what the server holds.
        for (int book : {1001, 1002, 1003}) {
            const auto rows = server->query(QStringLiteral("SELECT bday FROM bookings WHERE book=%1").arg(book));
            ASSERT_EQ(rows.size(), 1);
            days[book] = rows[0][0].toInt();
        }
        // Clears what the start-up sent, so that a request count begins with the one asking for
        // the available codes.
        server->clearRequests();
    }
    void TearDown() override
    {
        RebookEventCodes = savedCodes;
        ClientCode = savedClient;
        JobListsServerTest::TearDown();
    }

    // A job record of `stops` stops (the last in Richmond).
    std::unique_ptr<TQivJob> Job(int book, int stops = 2, bool allocated = false)
    {
        auto job = std::make_unique<TQivJob>();
        job->book = book;
        job->bday = DayNumberToDate(days[book]);
        for (int i = 0; i < stops; ++i) {
            auto s = std::make_unique<TStop>();
            // The dialog's panel describes the last stop, so only that one gets the suburb the
            // test looks for; with two stops the list is Carlton, then Richmond.
            s->SSuburb = i + 1 == stops ? QStringLiteral("Richmond") : QStringLiteral("Carlton");
            // Both places take the same number, so stop 2 reads "Stop 2", a carriage return, then
            // "2 Swan Street". The panel is expected to show that return as a line feed.
            s->SAddress = QStringLiteral("Stop %1\r%1 Swan Street").arg(i + 1);
            job->Stops.push_back(std::move(s));
        }
        // An allocation time makes the job count as allocated, which changes the question asked
        // for a completing code.
        if (allocated)
            job->timeA = job->bday + 0.3;
        return job;
    }
    // A manifest row.
    std::unique_ptr<TListJob> Row(int book, int stops = 2)
    {
        auto row = std::make_unique<TListJob>();
        row->book = book;
        row->bday = days[book];
        // The booked time falls on the booked day. A test that moves bday afterwards relies on
        // time_b still holding the first day.
        row->time_b = DayNumberToDate(days[book]) + 0.3;
        // Only the number of stops matters for a manifest row, so they are left blank.
        for (int i = 0; i < stops; ++i)
            row->stops.push_back(std::make_unique<TListJobStop>());
        return row;
    }
    // The `eventcode` "set" elements the server received, as attribute lists.
    QList<QStringList> SetElements()
    {
        // Requests that do not parse are skipped, and so are eventcode elements with another
        // command, such as the "available" one sent on opening. Attributes keep their order in the
        // document: index 1 is the book and index 2 the bday, which several tests rely on.
        QList<QStringList> out;
        for (const auto &r : server->requests(QStringLiteral("despatch"))) {
            pugi::xml_document doc;
            if (!doc.load_string(r.text.toUtf8().constData()))
                continue;
            for (pugi::xml_node e : doc.document_element().children("eventcode")) {
                if (QLatin1String(e.attribute("command").value()) != QLatin1String("set"))
                    continue;
                QStringList attrs;
                for (pugi::xml_attribute a : e.attributes())
                    attrs << QString::fromUtf8(a.name()) + QLatin1Char('=') + QString::fromUtf8(a.value());
                out << attrs;
            }
        }
        return out;
    }
    // Counts whole requests by their text, where SetElements counts the elements inside them; zero
    // here means OK sent nothing.
    int SetRequests()
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("\"set\""));
    }
    QString Optr() const { return QStringLiteral("optr=") + OperatorName.trimmed(); }

    // Book number to booked day number, as stored by the server.
    std::map<int, int> days;
    QStringList savedCodes;
    QString savedClient;
};

// Goes through the type list and the codes each type offers, then looks at one code with
// descriptions. The dialog is closed with Button2, so the only request allowed is the one that
// fetched the codes.
TEST_F(EventCodeTest, EachTypeListsItsCodesThenTheAnyTimeCodes)
{
    auto job = Job(1001);
    DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Event Code Entry"));
        EXPECT_EQ(d.Panel->JobNumber->text(), QStringLiteral("1001"));
        EXPECT_EQ(d.Panel->JobDate->text(), DateTextBlank(job->bday));
        EXPECT_EQ(d.Panel->SuburbName->text(), QStringLiteral("Richmond"));
        EXPECT_EQ(d.Panel->AddressDetails->text(), QStringLiteral("Stop 2\n2 Swan Street"));
        EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("-- Unset --"));
        QStringList types;
        for (int i = 0; i < d.ComboBox1->count(); ++i)
            types << d.ComboBox1->itemText(i);
        EXPECT_EQ(types, (QStringList{"-- Unset --", "Pickup ", "Delivery", "POD"}));
        const QStringList any{"CC", "NOTE", "CMP", "RB"};
        // Indexed by the type's position in the combo box. A type's own codes come first and the
        // any-time codes follow; "-- Unset --" has only the latter.
        const QStringList expected[] = {any, QStringList{"PUD", "PUR"} + any, QStringList{"DLA", "RD"} + any,
                                        QStringList{"DMG"} + any};
        for (int i = 0; i < 4; ++i) {
            d.ComboBox1->setCurrentIndex(i);
            EXPECT_EQ(Items(d.eventCode), expected[i]) << i;
            // A change of type must not leave a code chosen, or OK could send a code the user did
            // not pick for that type.
            EXPECT_EQ(d.eventCode->currentIndex(), -1);
        }
        d.ComboBox1->setCurrentIndex(2);
        PickCode(d, QStringLiteral("DLA"));
        EXPECT_EQ(d.eventCode->currentText(), QStringLiteral("DLA - Delivery attempted"));
        EXPECT_EQ(d.JobCodeDescription->count(), 3);
        // None of the three descriptions is chosen beforehand, so the user has to pick one before
        // OK accepts the code.
        EXPECT_EQ(d.JobCodeDescription->currentIndex(), -1);
        d.JobCodeDescription->setCurrentIndex(0);
        d.Memo1->setPlainText(QStringLiteral("Left a card"));
        EXPECT_TRUE(d.rescheduleOptions->isVisible());
        // The reschedule box stays visible for every code but is enabled only for those in
        // RebookEventCodes, and DLA is not one of them.
        EXPECT_FALSE(d.rescheduleOptions->isEnabled());
        ExpectReadable(&d, QStringLiteral("event-code"));
        SaveGrab(&d, QStringLiteral("event-code"));
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    EnterEventCode(job.get());
    EXPECT_EQ(SetRequests(), 0);
    const auto asked = server->requests(QStringLiteral("despatch"));
    // The codes are asked for once, when the dialog opens; changing type or code works from the
    // list already received.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("<eventcode command=\"available\" book=\"1001\" bday=\"%1\"")
                                           .arg(days[1001])))
        << asked[0].text.toStdString();
}

// Walks through the refusals one at a time, putting right just what the last one complained of.
// The order of the checks is type, code, description, value.
TEST_F(EventCodeTest, OkChecksTheChoicesAndTheValueInOrder)
{
    auto job = Job(1001);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
        // Presses OK and expects exactly one box with the given text and the dialog still open.
        // Earlier texts are cleared first so the comparison sees this press alone.
        auto ok = [&](const QString &expected) {
            answers.clear();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_EQ(answers.texts(), QStringList{expected});
            EXPECT_TRUE(d.isVisible());
        };
        // A code is chosen here, so the missing type is the only thing left to complain about
        // first.
        d.eventCode->setCurrentIndex(0);   // an any-time code under "-- Unset --"
        ok(QStringLiteral("You must select a type of event"));
        // Setting the type clears the code chosen above, which makes the code the next thing
        // refused.
        d.ComboBox1->setCurrentIndex(3);
        ok(QStringLiteral("You must select an event code"));
        PickCode(d, QStringLiteral("DMG"));
        ok(QStringLiteral("You must select a description"));
        EXPECT_TRUE(d.valueEntry->isVisible());
        EXPECT_TRUE(d.valueLabel->isVisible());
        d.JobCodeDescription->setCurrentIndex(0);
        ok(QStringLiteral("You must enter a valid dollar value"));
        // After refusing, the dialog puts the focus in the box that needs an entry, so the user
        // can type at once.
        EXPECT_EQ(QApplication::focusWidget(), d.valueEntry);
        // leaving the box with no amount refuses; an amount is written back as money
        d.valueEntry->setText(QStringLiteral("abc"));
        answers.clear();
        // Moving the focus away triggers the check on leaving the box, which has its own wording,
        // separate from the one OK gives.
        d.Memo1->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Please enter a valid dollar value")});
        // The focus may come back only after further events are handled, so the test waits for it
        // before typing again.
        WaitFor([&] { return QApplication::focusWidget() == d.valueEntry; });
        d.valueEntry->setText(QStringLiteral("12.5"));
        d.Memo1->setFocus();
        QApplication::processEvents();
        // A valid amount is rewritten in money format on leaving, so the expected text is built
        // with the same helper.
        EXPECT_EQ(d.valueEntry->text(), MoneyText(Money::FromDouble(12.5)));
        // choosing a reschedule code enables the options; another code disables them
        PickCode(d, QStringLiteral("RB"));
        EXPECT_FALSE(d.valueEntry->isVisible());
        EXPECT_TRUE(d.rescheduleOptions->isEnabled());
        EXPECT_TRUE(d.rescheduleTeam->isChecked());
        EXPECT_EQ(d.rescheduleTo->date(), LocalNow().date());
        PickCode(d, QStringLiteral("NOTE"));
        EXPECT_FALSE(d.rescheduleOptions->isEnabled());
        // a code without descriptions goes with the notes alone
        d.Memo1->setPlainText(QString(300, QLatin1Char('n')));
        EXPECT_EQ(d.Memo1->toPlainText().size(), 250);
        // The outer spaces are there to be removed: the server must get "Rang the customer"
        // without them.
        d.Memo1->setPlainText(QStringLiteral("  Rang the customer  "));
        answers.clear();
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_TRUE(answers.texts().isEmpty());
    });
    EnterEventCode(job.get());
    const auto sent = SetElements();
    ASSERT_EQ(sent.size(), 1);
    // The amount entered earlier for DMG is not sent, because NOTE takes no value. The code
    // attribute carries the whole list entry while name has only the name.
    EXPECT_EQ(sent[0], (QStringList{"command=set", "book=1001", QStringLiteral("bday=%1").arg(days[1001]),
                                    "code=NOTE - General note", "name=General note", "autocomplete=False",
                                    "msg=Rang the customer", Optr()}));
    // The request shows what was sent; this shows that the server also recorded it for the job.
    EXPECT_EQ(server->query(QStringLiteral("SELECT code, msg FROM eventcodes WHERE book=1001")),
              (QList<QStringList>{{QStringLiteral("NOTE - General note"), QStringLiteral("Rang the customer")}}));
}

// The description and the notes travel in a single msg, joined with " - ", and the amount 40 goes
// out as 40.00.
TEST_F(EventCodeTest, ValueAndDescriptionAreSentWithTheNotes)
{
    auto job = Job(1001);
    ScriptedMessageAnswerer answers;
    DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
        d.ComboBox1->setCurrentIndex(3);
        PickCode(d, QStringLiteral("DMG"));
        d.JobCodeDescription->setCurrentIndex(0);
        d.Memo1->setPlainText(QStringLiteral("Corner torn"));
        d.valueEntry->setText(QStringLiteral("40"));
        d.valueEntry->setFocus();
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    EnterEventCode(job.get());
    // DMG neither completes nor reschedules a job, so OK must send it without asking anything.
    EXPECT_TRUE(answers.texts().isEmpty());
    const auto sent = SetElements();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], (QStringList{"command=set", "book=1001", QStringLiteral("bday=%1").arg(days[1001]),
                                    "code=DMG - Damaged goods", "name=Damaged goods", "autocomplete=False",
                                    "msg=Carton crushed - Corner torn", "value=40.00", Optr()}));
}

// The question depends on two things: an allocated job is completed while an unallocated one is
// cancelled, and a UVQ client gets an extra line. The client codes "uvqs" and "UVQM" show that
// case and the letter after the prefix do not matter.
TEST_F(EventCodeTest, CompletingCodeAsksFirstAndNoClosesUnsent)
{
    const QString complete = QStringLiteral("Using this event code will complete the allocated job.\r\r"
                                            "Are you sure you want to proceed?");
    const QString cancel = QStringLiteral("Using this event code will result in the cancellation of the job.\r\r"
                                          "Are you sure you want to proceed?");
    const QString uvq = QStringLiteral("\rThe CX Team will reschedule if applicable");
    struct Case {
        bool allocated;
        const char *client;
        QString question;
    } cases[] = {
        {true, "DEMO", complete},
        {false, "DEMO", cancel},
        {true, "uvqs", complete + uvq},
        {false, "UVQM", cancel + uvq},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.client) + (c.allocated ? " allocated" : " unallocated"));
        ClientCode = QLatin1String(c.client);
        auto job = Job(1001, 2, c.allocated);
        ScriptedMessageAnswerer answers{MsgResult::No};
        bool open = true;
        {
            DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
                d.ComboBox1->setCurrentIndex(1);
                PickCode(d, QStringLiteral("PUR"));
                QTest::mouseClick(d.Button1, Qt::LeftButton);
                // Read inside the driver, straight after the click, because the dialog cannot be
                // asked once EnterEventCode has returned.
                open = d.isVisible();
            });
            EnterEventCode(job.get());
        }
        // No to this question closes the dialog, unlike No to a reschedule question, which leaves
        // it open for another try.
        EXPECT_FALSE(open);
        EXPECT_EQ(answers.texts(), QStringList{c.question});
        EXPECT_EQ(SetRequests(), 0);
    }
}

// Follows a completing code all the way: the question, the request, the server's stored booking
// and the job lists kept up to date on this side.
TEST_F(EventCodeTest, CompletingCodeMovesTheAllocatedJobToTheCompletedList)
{
    auto job = Job(1001, 2, true);
    // The job has to be in the lists beforehand, otherwise its absence from the active list at the
    // end would prove nothing.
    ASSERT_NE(JobListHandler->GetJob(1001, days[1001]), nullptr);
    ScriptedMessageAnswerer answers{MsgResult::Yes};
    DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
        d.ComboBox1->setCurrentIndex(2);
        PickCode(d, QStringLiteral("CMP"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    EnterEventCode(job.get());
    EXPECT_EQ(answers.count(), 1);
    const auto sent = SetElements();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("autocomplete=True")));
    auto inCompleted = [&] {
        for (const auto &r : JobListHandler->_completedJobList)
            if (r->book == 1001)
                return true;
        return false;
    };
    auto inActive = [&] {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->book == 1001)
                return true;
        return false;
    };
    // The server's update of the lists arrives after the dialog has closed, so the test waits.
    // Both conditions are tested together, since a job still in the active list has not finished
    // moving.
    EXPECT_TRUE(WaitFor([&] { return inCompleted() && !inActive(); }));
    const auto stored = server->query(QStringLiteral("SELECT xml FROM bookings WHERE book=1001"));
    ASSERT_EQ(stored.size(), 1);
    // The stored booking must have gained a completion time; the move is not just a change in the
    // local lists.
    EXPECT_TRUE(stored[0][0].contains(QStringLiteral("ctime=\""))) << stored[0][0].toStdString();
}

// Covers a date in the past, which is refused with the dialog left open, then the team choice for
// a plain and a UVQ client, and last a date of today, which is allowed. Each case lists the boxes
// expected and whether an event is sent.
TEST_F(EventCodeTest, RescheduleDatesAndQuestions)
{
    // Taken from the application's clock, like the date the dialog presets, and used for the
    // entered date and the expected texts alike.
    const QDate today = LocalNow().date();
    struct Case {
        const char *client;
        bool toDate;
        int daysAhead;
        QStringList boxes;
        bool sent;
    } cases[] = {
        {"DEMO", true, -1, {QStringLiteral("Can not reshedule to a date in the past")}, false},
        {"DEMO", false, 0,
         {QStringLiteral("Using this event code will result in the cancellation of the job(s).\r"
                         "Are you sure you want to proceed?")},
         true},
        {"UVQB", false, 0,
         {QStringLiteral("Using this event code will result in the cancellation of the job(s).\r"
                         "For Kivra clients, the customer will reschedule via Self Service. Otherwise, the CX team "
                         "will contact the customer.\rAre you sure you want to proceed?")},
         true},
        {"DEMO", true, 0,
         {QStringLiteral("Using this event code will result in the cancellation of the job(s) to the following "
                         "date: ") +
          DateTextBlank(FromQDate(today)) + QStringLiteral(".\rAre you sure you want to proceed?")},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + std::to_string(c.daysAhead));
        ClientCode = QLatin1String(c.client);
        // SetElements reads all requests held, so those of the case before must go first.
        server->clearRequests();
        auto job = Job(1001);
        ScriptedMessageAnswerer answers;
        // The same answer serves any box, so a case with an unexpected extra question fails on the
        // texts rather than running out of answers.
        answers.fallback = MsgResult::Yes;
        bool stayed = false;
        {
            DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
                d.ComboBox1->setCurrentIndex(2);
                PickCode(d, QStringLiteral("RB"));
                d.JobCodeDescription->setCurrentIndex(0);
                // Without this the preset team choice stays, and no date goes into the question or
                // the request.
                if (c.toDate) {
                    d.rescheduleDate->setChecked(true);
                    d.rescheduleTo->setDate(today.addDays(c.daysAhead));
                }
                QTest::mouseClick(d.Button1, Qt::LeftButton);
                stayed = d.isVisible();
                // After the refused date nothing else would close the dialog, and EnterEventCode
                // returns only when it is closed.
                if (stayed)
                    d.reject();
            });
            EnterEventCode(job.get());
        }
        EXPECT_EQ(answers.texts(), c.boxes);
        EXPECT_EQ(stayed, !c.sent);
        const auto sent = SetElements();
        ASSERT_EQ(sent.size(), c.sent ? 1 : 0);
        if (!c.sent)
            continue;
        // The reschedule mark follows the operator. Only a chosen date adds the last two
        // attributes, which give the same day twice: once as day/month/year and once in
        // year-month-day form.
        QStringList expected{"command=set", "book=1001", QStringLiteral("bday=%1").arg(days[1001]),
                             "code=RB - Rebook", "name=Rebook", "autocomplete=False",
                             "msg=Customer asked for another day", Optr(), "reschedule=true"};
        if (c.toDate)
            expected << QStringLiteral("rescheduleDate=") + today.toString(QStringLiteral("dd/MM/yyyy"))
                     << QStringLiteral("rdate=") + today.toString(QStringLiteral("yyyy-MM-dd"));
        EXPECT_EQ(sent[0], expected);
        // The event just accepted changed job 1001 on the server, so the data is reset before the
        // next case uses that job again.
        server->control(QStringLiteral("<reset/>"));
    }
}

// RD is in RebookEventCodes and also completes the job, so it asks the reschedule question and is
// sent with both marks.
TEST_F(EventCodeTest, NoToARescheduleQuestionStaysAndACompletingRescheduleCodeSetsAutocomplete)
{
    auto job = Job(1001);
    // One answer for each press of OK: the first returns to the dialog and the second sends.
    ScriptedMessageAnswerer answers{MsgResult::No, MsgResult::Yes};
    DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
        d.ComboBox1->setCurrentIndex(2);
        PickCode(d, QStringLiteral("RD"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    EnterEventCode(job.get());
    EXPECT_EQ(answers.count(), 2);
    const auto sent = SetElements();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("autocomplete=True")));
    EXPECT_TRUE(sent[0].contains(QStringLiteral("reschedule=true")));
    // The job leaves the lists only when the server's update comes in, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return JobListHandler->GetJob(1001, days[1001]) == nullptr; }));
}

// Four stops make a multi-leg job, against two for an ordinary one. The user is first asked to
// confirm and then told it cannot be done; the dialog closes and nothing is sent.
TEST_F(EventCodeTest, OneMultiLegJobIsNotRescheduled)
{
    auto job = Job(1002, 4);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    bool open = true;
    DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
        d.ComboBox1->setCurrentIndex(1);
        PickCode(d, QStringLiteral("RB"));
        d.JobCodeDescription->setCurrentIndex(0);
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        open = d.isVisible();
    });
    EnterEventCode(job.get());
    EXPECT_FALSE(open);
    // The second box is read by position below, so the count is asserted first.
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Cannot reschedule multi-leg jobs, please manually cancel and "
                                                     "rebook if a reschedule is needed"));
    EXPECT_EQ(SetRequests(), 0);
}

// For a completed job the day sent comes from the booked time, not from the job's own day. If it
// was booked on day N, the record here says N + 1 and timeB is N + 0.25, and the request must say
// N.
TEST_F(EventCodeTest, CompletedJobIsSentWithTheDayOfItsBookedTime)
{
    auto job = Job(1001);
    job->bday += 1;                       // a job day after the day it was booked
    job->timeB = DayNumberToDate(days[1001]) + 0.25;
    // A completion time is what marks the record as completed; without it the job day would be
    // used.
    job->timeC = job->bday + 0.5;
    ScriptedMessageAnswerer answers;
    DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
        d.ComboBox1->setCurrentIndex(1);
        PickCode(d, QStringLiteral("NOTE"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    EnterEventCode(job.get());
    const auto sent = SetElements();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value(2), QStringLiteral("bday=%1").arg(days[1001]));
}

// No driver is set up because no dialog should open: when the codes are refused, one message is
// shown and the call returns.
TEST_F(EventCodeTest, ServerGivingNoCodesOpensNothing)
{
    auto job = Job(1001);
    server->control(QStringLiteral("<refuse module=\"despatch\" element=\"eventcode\" command=\"available\" "
                                   "reason=\"no codes\"/>"));
    ScriptedMessageAnswerer answers;
    EnterEventCode(job.get());
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to get event codes for this job")});
    EXPECT_EQ(SetRequests(), 0);
}

// Two checks come before anything else in manifest mode. The first call has a job but no
// reschedule codes, the second has codes but no jobs, so each call trips just one of them.
TEST_F(EventCodeTest, ManifestGuards)
{
    ScriptedMessageAnswerer answers;
    RebookEventCodes.clear();
    auto row = Row(1001);
    EnterManifestEventCode(QStringLiteral("12 - North"), {row.get()});
    RebookEventCodes = {QStringLiteral("RB")};
    EnterManifestEventCode(QStringLiteral("12 - North"), {});
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("No reschedule event codes are available, Manifests can only have "
                                          "reschedule events applied"),
                           QStringLiteral("No jobs found on manifest")}));
    // Both refusals come before the dialog asks for codes, so the server hears nothing.
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
}

// Three rows: an ordinary job, a multi-leg job and a completed one. Rows are sent from last to
// first, so Yes gives 1003 then 1001 with 1002 left out, and No to the multi-leg question stops
// the whole manifest.
TEST_F(EventCodeTest, ManifestSendsLastToFirstAndSkipsMultiLegJobsOnYes)
{
    auto a = Row(1001), b = Row(1002, 4), c = Row(1003);
    c->time_c = c->time_b + 1;   // completed: by its booked day
    // Moves the row's day one past the booked one; the request must still carry the day of time_b,
    // as for a single completed job.
    c->bday = days[1003] + 1;
    const QDate when = LocalNow().date().addDays(2);
    struct Case {
        MsgResult answer;
        QStringList books;   // empty: nothing sent
    } cases[] = {
        {MsgResult::Yes, {"book=1003", "book=1001"}},
        {MsgResult::No, {}},
    };
    for (const Case &k : cases) {
        server->clearRequests();
        // The first answer accepts the reschedule question, the second goes to the one about job
        // 1002.
        ScriptedMessageAnswerer answers{MsgResult::Yes, k.answer};
        {
            DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
                EXPECT_EQ(d.Panel->JobNumber->text(), QStringLiteral("12 - North"));
                // In manifest mode the date field shows the number of rows, multi-leg ones
                // included, and the suburb is hidden because there is no single job to describe.
                EXPECT_EQ(d.Panel->JobDate->text(), QStringLiteral("3"));
                EXPECT_FALSE(d.Panel->SuburbName->isVisible());
                d.ComboBox1->setCurrentIndex(2);
                // Only reschedule codes are offered for a manifest, so the delivery list shrinks
                // to RD, its own code, followed by the any-time code RB.
                EXPECT_EQ(Items(d.eventCode), (QStringList{"RD", "RB"}));
                PickCode(d, QStringLiteral("RB"));
                d.JobCodeDescription->setCurrentIndex(0);
                d.rescheduleDate->setChecked(true);
                d.rescheduleTo->setDate(when);
                // The dialog looks the same in both cases, so the readability check and the
                // picture are done once.
                if (k.answer == MsgResult::Yes) {
                    ExpectReadable(&d, QStringLiteral("event-code-manifest"));
                    SaveGrab(&d, QStringLiteral("event-code-manifest"));
                }
                QTest::mouseClick(d.Button1, Qt::LeftButton);
            });
            EnterManifestEventCode(QStringLiteral("12 - North"), {a.get(), b.get(), c.get()});
        }
        ASSERT_EQ(answers.count(), 2);
        EXPECT_EQ(answers.texts()[1], QStringLiteral("Cannot reschedule multi-leg jobs, job 1002 will not be "
                                                     "rescheduled. Do you want to continue to reschedule the "
                                                     "manifest?"));
        const auto sent = SetElements();
        QStringList books;
        for (const auto &e : sent)
            books << e.value(1);
        EXPECT_EQ(books, k.books);
        if (sent.isEmpty())
            continue;
        // The first element is job 1003, the last row, and its day is the booked one although the
        // row says a day later.
        EXPECT_EQ(sent[0].value(2), QStringLiteral("bday=%1").arg(days[1003]));
        // For a manifest rdate is the day number, while a single job sends it as a year-month-day
        // date; rescheduleDate has the same form in both.
        EXPECT_EQ(sent[0].mid(sent[0].size() - 3),
                  (QStringList{"reschedule=true", "rescheduleDate=" + when.toString(QStringLiteral("dd/MM/yyyy")),
                               QStringLiteral("rdate=%1").arg(DayNumber(FromQDate(when)))}));
        server->control(QStringLiteral("<reset/>"));
    }
}

// First a manifest whose only job is skipped, then one where the server refuses an event, and last
// the same refusal with an old reply lying in front of the real one.
TEST_F(EventCodeTest, ManifestOfOnlySkippedJobsStillSendsAndRefusalsAreNamed)
{
    auto b = Row(1002, 4);
    {
        ScriptedMessageAnswerer answers{MsgResult::Yes, MsgResult::Yes};
        DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
            d.ComboBox1->setCurrentIndex(1);
            PickCode(d, QStringLiteral("RB"));
            d.JobCodeDescription->setCurrentIndex(0);
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        EnterManifestEventCode(QStringLiteral("M"), {b.get()});
        const auto all = server->requests(QStringLiteral("despatch"));
        // One request fetched the codes and one came from OK. The second is sent even though
        // skipping the job left no event to put in it.
        ASSERT_EQ(all.size(), 2);
        EXPECT_FALSE(all[1].text.contains(QLatin1String("eventcode")));
    }
    server->clearRequests();
    server->control(QStringLiteral("<refuse module=\"despatch\" element=\"eventcode\" command=\"set\" "
                                   "reason=\"Job is locked\"/>"));
    auto a = Row(1001), c = Row(1003);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    bool open = true;
    DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
        d.ComboBox1->setCurrentIndex(1);
        PickCode(d, QStringLiteral("RB"));
        d.JobCodeDescription->setCurrentIndex(0);
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        open = d.isVisible();
    });
    EnterManifestEventCode(QStringLiteral("M"), {a.get(), c.get()});
    // A refusal by the server does not keep the dialog open; it closes and the jobs not recorded
    // are named in a message.
    EXPECT_FALSE(open);
    // Only 1003 is named, because the refusal met the first event sent and the last row goes
    // first. The event for 1001 was sent as well, as the count below shows.
    EXPECT_EQ(answers.texts().last(), QStringLiteral("The event code was not recorded for:\rJob 1003: Job is locked"));
    EXPECT_EQ(SetElements().size(), 2);

    // The same refusal with a late copy of an earlier answer ("SUCCESS")
    // just ahead of the reply: the copy is not the jobs' answer.
    server->control(QStringLiteral("<refuse module=\"despatch\" element=\"eventcode\" command=\"set\" "
                                   "reason=\"Job is locked\"/>"));
    // Removes the first run's message, which has the same text and would satisfy the final check
    // by itself.
    answers.clear();
    DialogRun<TFEventCodeEntry> again([&](TFEventCodeEntry &d) {
        d.ComboBox1->setCurrentIndex(1);
        PickCode(d, QStringLiteral("RB"));
        d.JobCodeDescription->setCurrentIndex(0);
        // Left at the last moment before OK: by then the dialog has read its codes, so the copy
        // can only meet the reply to the events.
        LeaveLateCopy(*server, *FQivP, QStringLiteral("despatch"), "eventcode");
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    EnterManifestEventCode(QStringLiteral("M"), {a.get(), c.get()});
    // value() gives an empty string when no box was shown, so the test fails on the comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(answers.texts().value(answers.texts().size() - 1),
              QStringLiteral("The event code was not recorded for:\rJob 1003: Job is locked"));
}

} // namespace

namespace {

// An event that could not be sent keeps the dialog open and says why: OK on
// a link that waits for another request, refused at once as a busy link
// (nothing sent, the waiting request's document left as it is), or no reply.
TEST_F(EventCodeTest, AnEventNotSentKeepsTheDialogOpenAndSaysWhy)
{
    // Each case brings about its failure just before OK and may clean up just after it.
    // nothingSent marks the case where the event must not have reached the server at all.
    struct Case {
        const char *name;
        std::function<void()> fault;  // just before OK
        std::function<void()> after;  // just after OK
        const char *said;
        bool nothingSent;
    };
    const Case cases[] = {
        {"busy link",
         [] {
             // Puts another request's document on the shared link and marks the link busy, as if
             // that request were still waiting for its reply.
             FQivP->InitXML(QStringLiteral("qiv"));
             FQivP->xml.document_element().append_child("waiting");
             FQivP->busy = true;
         },
         [] {
             // The link is freed before anything else uses it. The child element must still be
             // there, which shows that the refused event did not overwrite the waiting document.
             FQivP->busy = false;
             EXPECT_STREQ(FQivP->xml.document_element().first_child().name(), "waiting");
         },
         "Failed to record the event code\r\nthe link to the server is busy", true},
        {"no reply",
         [&] { ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\" module=\"despatch\"/>"))); },
         [] {}, "Failed to record the event code\r\nno reply from the server", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto job = Job(1001);
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        DialogRun<TFEventCodeEntry> drive([&](TFEventCodeEntry &d) {
            d.ComboBox1->setCurrentIndex(2);
            PickCode(d, QStringLiteral("NOTE"));
            // The failure starts only now, since the dialog needs a working link to fetch its
            // codes when it opens.
            c.fault();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            c.after();
            // The dialog stays open with the user's entries, so the event can be tried again; the
            // test closes it with Button2.
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(c.said)});
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        EnterEventCode(job.get());
        // Requests are not cleared between cases, so this check relies on the busy case running
        // first, before another case has tried to send an event.
        if (c.nothingSent)
            EXPECT_TRUE(SetElements().isEmpty());
    }
}

} // namespace
