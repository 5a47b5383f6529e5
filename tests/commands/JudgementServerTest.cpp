// Every form of refusal the test server can give, against the commands over
// a real link: each is a failure whose reason reaches the caller, and the
// server holds what it held. A request of two sections whose second is
// refused fails as a whole while the server carries out the first.
#include "CommandTestSupport.h"

#include "commands/DriverMessage.h"
#include "commands/SignatureUpload.h"
#include "core/TFQivP.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kWhy = QStringLiteral("Refused by the test");

// One form of failure: the control that makes it, and the reason the
// command then gives. `status`, `section`: the form leaves out only the STATUS
// or only the section, so it fails only a request whose contract reads it.
struct Form {
    const char *name;
    QString control;   // %1: the module, %2: the element; empty: a busy link
    QString reason;
    bool status = false;
    bool section = false;
    // Whether the form fails a request of that contract.
    bool Fails(TReplyContract c) const
    {
        return !(status && !ContractReadsStatus(c)) && !(section && !ContractReadsSection(c));
    }
};

QList<Form> Forms(const QString &element)
{
    const QString refuse = QStringLiteral("<refuse module=\"%1\" element=\"%2\" reason=\"") + kWhy + QStringLiteral("\" ");
    return {
        {"STATUS ERROR", refuse + QStringLiteral("/>"), kWhy},
        {"STATUS FAILED", refuse + QStringLiteral("status=\"FAILED\"/>"), kWhy},
        {"STATUS LOCKED", refuse + QStringLiteral("status=\"LOCKED\"/>"), kWhy},
        {"no STATUS", refuse + QStringLiteral("form=\"nostatus\"/>"), kWhy, true},
        {"no STATUS nor reason", QStringLiteral("<refuse module=\"%1\" element=\"%2\" form=\"nostatus\"/>"),
         QStringLiteral("the server's reply to \"%1\" gave no status").arg(element), true},
        {"FAILED without a reason", QStringLiteral("<refuse module=\"%1\" element=\"%2\" status=\"FAILED\"/>"),
         QStringLiteral("the server answered \"FAILED\"")},
        {"no section", QStringLiteral("<refuse module=\"%1\" element=\"%2\" form=\"nosection\"/>"),
         QStringLiteral("the server's reply has no \"%1\" section").arg(element), false, true},
        {"command ERROR", refuse + QStringLiteral("form=\"commanderror\"/>"), kWhy},
        {"no reply", QStringLiteral("<close module=\"%1\" when=\"before\"/>"), QStringLiteral("no reply from the server")},
        // A body larger than any real answer announced: refused unread.
        {"too large", QStringLiteral("<raw module=\"%1\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>"),
         QStringLiteral("the reply is too large")},
        {"busy link", QString(), QStringLiteral("the link to the server is busy")},
    };
}

class JudgementServerTest : public CommandTest {
protected:
    QString Booking(int book) const
    {
        return Query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2").arg(book).arg(TodayDayNumber()));
    }
    // Scripts the form for the module and element (a busy link is made by
    // the caller around the command).
    void Arm(const Form &f, const QString &module, const QString &element)
    {
        if (!f.control.isEmpty())
            Control(f.control.arg(module, element));
    }
    template <class Command>
    auto Run(const Form &f, Command command)
    {
        const bool busy = f.control.isEmpty();
        FQivP->busy = busy;
        auto result = command();
        FQivP->busy = false;
        return result;
    }
};

TEST_F(JudgementServerTest, EveryFormOfRefusalFailsWithItsReasonAndChangesNothing)
{
    const QString key = QStringLiteral("book=\"1003\" bday=\"%1\" sa=\"1\"").arg(TodayDayNumber());
    const QString before = Booking(1003);
    ASSERT_FALSE(before.isEmpty());
    // The vehicle and despatch note read no STATUS: a section without one,
    // or none, is done (the server refused it, so the job is unchanged).
    const struct {
        const char *name;
        TReplyContract contract;
        std::function<bool(TListJob *, QString *)> command;
    } commands[] = {
        {"vehicle", TReplyContract::RefusalOnly, [](TListJob *j, QString *why) { return DCSetVehicle(j, QStringLiteral("8T"), why); }},
        {"despatch note", TReplyContract::RefusalOnly,
         [](TListJob *j, QString *why) { return DCSetDespatchNote(j, QStringLiteral("Back dock"), why); }},
        {"status", TReplyContract::Status, [](TListJob *j, QString *why) { return DCSetStatus(j, QStringLiteral("F"), why); }},
        {"complete", TReplyContract::Status, [](TListJob *j, QString *why) { return DCComplete(j, why); }},
    };
    for (const auto &c : commands)
        for (const Form &f : Forms(QStringLiteral("job"))) {
            SCOPED_TRACE(std::string(c.name) + ", " + f.name);
            Arm(f, QStringLiteral("despatch"), QStringLiteral("job"));
            DCLastError = QStringLiteral("old");
            QString why;
            auto row = Row(key);
            const bool fails = f.Fails(c.contract);
            EXPECT_EQ(Run(f, [&] { return c.command(row.get(), &why); }), !fails);
            EXPECT_EQ(why, fails ? f.reason : QString());
            EXPECT_EQ(DCLastError, fails ? f.reason : QStringLiteral("old"));
            EXPECT_EQ(Booking(1003), before) << "the refused command changed the job";
            server->control(QStringLiteral("<reset/>"));
        }
    // Unrefused, the same command is done.
    QString why;
    EXPECT_TRUE(DCSetVehicle(Row(key).get(), QStringLiteral("8T"), &why)) << why.toStdString();
    EXPECT_NE(Booking(1003), before);
}

// De-allocation leaving the driver carries "deallocate" and "preallocate":
// the second refused (by its place, or as the second "job" section) is the
// command's failure with that section's reason, and the server carried out
// the first (the job is no longer allocated).
TEST_F(JudgementServerTest, TheSecondSectionRefusedFailsTheRequestAndTheFirstIsDone)
{
    const QString key = QStringLiteral("book=\"1002\" bday=\"%1\" sa=\"1\"").arg(TodayDayNumber());
    const struct {
        const char *name;
        QString control;
    } refusals[] = {
        {"by position", "<refuse module=\"despatch\" position=\"2\" reason=\"No second driver today\"/>"},
        {"the second job section", "<refuse module=\"despatch\" element=\"job\" nth=\"2\" reason=\"No second driver today\"/>"},
        {"the preallocate command", "<refuse module=\"despatch\" element=\"job\" command=\"preallocate\" "
                                    "form=\"nostatus\" reason=\"No second driver today\"/>"},
    };
    PrefLeaveDriverNumberOnDealloc = true;
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        {
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Yes;
            ASSERT_TRUE(DCPreallocate(4, Row(key).get()));
            ResetConfirmGuard();
            ASSERT_TRUE(DCConfirm(Row(key + " driver=\"4\"").get(), false));
        }
        ASSERT_TRUE(Booking(1002).contains(QStringLiteral("allocatedTo=\"4\""))) << Booking(1002).toStdString();
        Control(r.control);
        QString why;
        EXPECT_FALSE(DCDeallocate(Row(key + " driver=\"4\" timea=\"" + TodayAt(8, 0) + "00\"").get(), &why));
        EXPECT_EQ(why, QStringLiteral("No second driver today"));
        // The first section was carried out, the second was not.
        EXPECT_FALSE(Booking(1002).contains(QStringLiteral("allocatedTo=\"4\""))) << Booking(1002).toStdString();
        server->control(QStringLiteral("<reset/>"));
    }
    PrefLeaveDriverNumberOnDealloc = false;
}

TEST_F(JudgementServerTest, DriverMessagesUploadsAndNotesAreJudgedAlike)
{
    // A message to a driver's device: its answer's STATUS is not read.
    for (const Form &f : Forms(QStringLiteral("sendmessage"))) {
        SCOPED_TRACE(std::string("message, ") + f.name);
        Arm(f, QStringLiteral("zenkmobile"), QStringLiteral("sendmessage"));
        QString why;
        const bool fails = f.Fails(TReplyContract::RefusalOnly);
        EXPECT_EQ(Run(f, [&] { return DCSendMessage(3, QStringLiteral("Sweep"), QStringLiteral("tom"), nullptr, &why); }),
                  !fails);
        EXPECT_EQ(why, fails ? f.reason : QString());
        server->control(QStringLiteral("<reset/>"));
    }
    QString why;
    EXPECT_TRUE(DCSendMessage(3, QStringLiteral("Sweep"), QStringLiteral("tom"), nullptr, &why)) << why.toStdString();

    // A file attached to a job.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pod.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 test");
    file.close();
    TSignatureUpload sig;
    sig.remoteId = QStringLiteral("1003");
    sig.remoteDay = Today();
    const QString notes = Query(QStringLiteral("SELECT count(*) FROM binaryfiles"));
    for (const Form &f : Forms(QStringLiteral("sig"))) {
        SCOPED_TRACE(std::string("upload, ") + f.name);
        Arm(f, QStringLiteral("addsig"), QStringLiteral("sig"));
        QString reason;
        const bool fails = f.Fails(TReplyContract::RefusalOnly);
        EXPECT_EQ(Run(f, [&] { return UploadSignatureFile(sig, path, &reason); }),
                  fails ? TUploadResult::Failed : TUploadResult::Sent);
        EXPECT_EQ(reason, fails ? f.reason : QString());
        EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM binaryfiles")), notes);
        server->control(QStringLiteral("<reset/>"));
    }
    EXPECT_EQ(UploadSignatureFile(sig, path), TUploadResult::Sent);

    // A job note: "ok" is its success word, any other a refusal; a "notes"
    // section without status took it, none at all did not.
    TNote note;
    note.code = QStringLiteral("OPS");
    note.optr = QStringLiteral("tom");
    note.created = Now();
    note.note = QStringLiteral("Dock closes at 4");
    const QString held = Query(QStringLiteral("SELECT count(*) FROM notes"));
    for (const Form &f : Forms(QStringLiteral("notes"))) {
        if (f.control.isEmpty())
            continue; // AddQivPNote's callers check the link first
        SCOPED_TRACE(std::string("note, ") + f.name);
        Arm(f, QStringLiteral("notes"), QStringLiteral("notes"));
        const bool fails = f.Fails(TReplyContract::Section);
        EXPECT_EQ(link->AddQivPNote(1003, TodayDayNumber(), &note), !fails);
        EXPECT_EQ(link->noteRefusal.isEmpty(), !fails);
        EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM notes")), held);
        server->control(QStringLiteral("<reset/>"));
    }
    EXPECT_TRUE(link->AddQivPNote(1003, TodayDayNumber(), &note)) << link->noteRefusal.toStdString();
}

// The payload record of an accepted overload: without it kept, the job is
// not allocated, and that is said.
TEST_F(JudgementServerTest, AnOverloadIsAllocatedOnlyWithItsPayloadRecordKept)
{
    ChainOfResponsibility = true;
    TdriverDetails *d = AddDriver(12, QStringLiteral("D12"));
    d->gvm = 1000;
    d->tare = 900;
    auto row = Row(QStringLiteral("book=\"1001\" bday=\"%1\" driver=\"12\" sa=\"3\" dwgt=\"500000\"").arg(TodayDayNumber()));
    Control(QStringLiteral("<refuse module=\"despatch\" element=\"cor\" status=\"FAILED\" reason=\"Log full\"/>"));
    {
        ScriptedMessageAnswerer answers{MsgResult::Yes};
        EXPECT_FALSE(CheckPayload(row.get()));
        ASSERT_EQ(answers.count(), 2);
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("The payload record was not saved, so the job was not allocated.\r\nLog full"));
    }
    {
        ScriptedMessageAnswerer answers{MsgResult::Yes};
        EXPECT_TRUE(CheckPayload(row.get()));
        EXPECT_EQ(answers.count(), 1);
    }
    ChainOfResponsibility = false;
}

} // namespace

// A command judged by its own contract over the link: a reply without
// STATUS or without its section is done for a request that reads neither,
// refused for one that reads STATUS; a refusal signal fails both, and the
// request's later judgement (FailureReason) agrees with the one it was sent
// under.
TEST_F(JudgementServerTest, EachCommandIsJudgedByItsContract)
{
    const struct {
        const char *name;
        const char *reply;
        bool status;      // done under Status
        bool refusalOnly; // done under RefusalOnly
    } forms[] = {
        {"SUCCESS", "<job command=\"x\" STATUS=\"SUCCESS\"/>", true, true},
        {"no STATUS", "<job command=\"x\"/>", false, true},
        {"no section", "", false, true},
        {"STATUS FAILED", "<job command=\"x\" STATUS=\"FAILED\" reason=\"nope\"/>", false, false},
        {"command ERROR", "<job command=\"ERROR\" reason=\"nope\"/>", false, false},
    };
    for (const auto &f : forms) {
        for (const TReplyContract contract : {TReplyContract::Status, TReplyContract::RefusalOnly}) {
            const bool done = contract == TReplyContract::Status ? f.status : f.refusalOnly;
            SCOPED_TRACE(std::string(f.name) + (contract == TReplyContract::Status ? " / Status" : " / RefusalOnly"));
            Control(QStringLiteral("<reply module=\"despatch\"><qiv>%1</qiv></reply>").arg(QString::fromUtf8(f.reply)));
            TDCRequest r("job", QStringLiteral("x"));
            QString why;
            EXPECT_EQ(r.SendJudged(&why, QStringLiteral("despatch"), 10, contract), done);
            EXPECT_EQ(why.isEmpty(), done);
            EXPECT_EQ(FailureReason(r), why);
        }
    }
    // No reply is a refusal under either.
    for (const TReplyContract contract : {TReplyContract::Status, TReplyContract::RefusalOnly}) {
        Control(QStringLiteral("<close module=\"despatch\" when=\"before\"/>"));
        TDCRequest r("job", QStringLiteral("x"));
        QString why;
        EXPECT_FALSE(r.SendJudged(&why, QStringLiteral("despatch"), 10, contract));
        EXPECT_EQ(why, NoReplyReason());
    }
}

// The server says "SUCCESS" and refuses in the same reply (a lower-case
// `status` after STATUS "SUCCESS", or a refused copy after the section): the
// refusal wins, with its reason, and the job is as it was.
TEST_F(JudgementServerTest, ConflictingSignalsAreARefusal)
{
    const QString key = QStringLiteral("book=\"1003\" bday=\"%1\" sa=\"1\"").arg(TodayDayNumber());
    const QString before = Booking(1003);
    ASSERT_FALSE(before.isEmpty());
    for (const char *form : {"twostatus", "secondcopy"}) {
        for (const char *status : {"ERROR", "LOCKED"}) {
            SCOPED_TRACE(std::string(form) + ", " + status);
            Control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" reason=\"%1\" status=\"%2\" form=\"%3\"/>")
                        .arg(kWhy, QLatin1String(status), QLatin1String(form)));
            QString why;
            EXPECT_FALSE(DCSetVehicle(Row(key).get(), QStringLiteral("8T"), &why));
            EXPECT_EQ(why, kWhy);
            EXPECT_EQ(Booking(1003), before) << "the refused command changed the job";
            server->control(QStringLiteral("<reset/>"));
        }
    }
}

// A late copy of an earlier command's answer comes in just ahead of the next
// command's own (a faulty server or network): the command is judged by its
// own reply, done when the server did it and refused in the server's words
// when it refused it, never by the copy.
TEST_F(JudgementServerTest, ALateCopyOfAnEarlierAnswerNeverJudgesTheNextCommand)
{
    const QString key = QStringLiteral("book=\"1003\" bday=\"%1\" sa=\"1\"").arg(TodayDayNumber());
    const auto leaveCopy = [this] {
        Control(QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"cancel\" book=\"1001\" STATUS=\"SUCCESS\"/>"
                               "</qiv></reply><twice module=\"despatch\" when=\"next\"/>"));
        TDCRequest earlier("job", QStringLiteral("cancel"));
        earlier.Add("book", 1001);
        ASSERT_TRUE(earlier.SendJudged());
    };
    // Refused: said with its own reason, the job as it was.
    const QString before = Booking(1003);
    ASSERT_NO_FATAL_FAILURE(leaveCopy());
    Control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" reason=\"%1\"/>").arg(kWhy));
    QString why;
    EXPECT_FALSE(DCSetVehicle(Row(key).get(), QStringLiteral("LC9"), &why));
    EXPECT_EQ(why, kWhy);
    EXPECT_EQ(Booking(1003), before);
    // Done: taken as done, and the server holds it.
    ASSERT_NO_FATAL_FAILURE(leaveCopy());
    why.clear();
    EXPECT_TRUE(DCSetVehicle(Row(key).get(), QStringLiteral("LC9"), &why)) << why.toStdString();
    EXPECT_NE(Booking(1003), before);
}
