// The refusal sweep's run: every row of the program's row files (in a bundle
// of test programs, those of the program run: TestPrograms.h), each refused once by the test server as its form says and
// started as a despatcher starts it: a message names what was not done (with
// the reason), a window that edits stays open, and what the window then
// shows is what the server holds. One logged-in console with its main
// window serves every row; each row opens its window afresh and closes it
// again.
#include "RefusalSweep.h"
#include "TestPrograms.h"

namespace {

struct RowFile
{
    const char *name;
    // Kept as a function, not as a finished list, so a file's rows are built only when the test
    // asks for them and not while the program is still loading.
    std::vector<SweepRow> (*rows)();
    const char *file;
};

std::vector<RowFile> &RowFiles()
{
    // A static inside the function is made on first use. The registering objects of other files
    // may be constructed before this file's own globals, and the list is ready for them all the
    // same.
    static std::vector<RowFile> files;
    return files;
}

} // namespace

SweepRowFile::SweepRowFile(const char *name, std::vector<SweepRow> (*rows)(), const char *file)
{
    // Only the pointers are stored, so the name and file strings must outlive the run, as string
    // literals do. The order of registration across files is not fixed, so no row file may depend
    // on another having run first.
    RowFiles().push_back({name, rows, file});
}

// The control that makes the server fail the row's request once.
QString Control(const SweepRow &r)
{
    // Nothing is scripted at the server here: the row expects that no request goes out. The row's
    // start must still arm itself, because Run expects that of every row.
    if (r.fail == Fail::Unsent)
        return QString();
    // This form and the too-large one are matched by module alone, without element or command, so
    // they strike whichever request to that module comes next once the control is in force.
    if (r.fail == Fail::Silent)
        return QStringLiteral("<close module=\"%1\" when=\"before\"/>").arg(QLatin1String(r.module));
    // The header promises 1099511627776 bytes, which is 2 to the power 40, and no body follows.
    // The client has to give up on the stated length, not on what it has received.
    if (r.fail == Fail::TooLarge)
        return QStringLiteral("<raw module=\"%1\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>")
            .arg(QLatin1String(r.module));
    if (r.fail == Fail::NoStatus)
        return QStringLiteral("<nostatus module=\"%1\" element=\"%2\" command=\"%3\"/>")
            .arg(QLatin1String(r.module), QLatin1String(r.element), QLatin1String(r.command));
    if (r.fail == Fail::Done)
        return QStringLiteral("<annotate module=\"%1\" element=\"%2\" command=\"%3\" %4/>")
            .arg(QLatin1String(r.module), QLatin1String(r.element), QLatin1String(r.command), QLatin1String(r.refusal));
    // The row's refusal text goes in as ready-made attributes, such as status="LOCKED", or as
    // nothing at all. It must therefore be well-formed attribute text, or the whole control is
    // malformed.
    return QStringLiteral("<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\" %5/>")
        .arg(QLatin1String(r.module), QLatin1String(r.element), QLatin1String(r.command), kReason,
             QLatin1String(r.refusal));
}

namespace {

// A stored time the server shows on the row: a date and time of 8 digits or
// more, not zero.
bool TimeSet(const char *stored)
{
    const QString t = QString::fromUtf8(stored).trimmed();
    // Text that is not a plain number converts to 0 and so counts as not set, as do an empty value
    // and "00000000".
    return t.size() >= 8 && t.toLongLong() > 0;
}

} // namespace

// Returns one line for each difference between the job lists and the server's database, or an
// empty string when they agree. It takes one snapshot of the bookings first, then walks both lists
// against it.
QString RefusalSweep::RowsUnlikeServer()
{
    struct Held {
        pugi::xml_document booking, extras;
    };
    // Keyed by book and day together, since the query joins on both and a book number alone need
    // not name one job. The parsed documents cannot be copied, hence the pointers.
    std::map<std::pair<int, int>, std::unique_ptr<Held>> held;
    for (const QStringList &r : server->query(QStringLiteral(
             "SELECT b.book, b.bday, b.xml, COALESCE(e.xml, '') FROM bookings b "
             "LEFT JOIN jobextras e ON e.book = b.book AND e.bday = b.bday"))) {
        auto h = std::make_unique<Held>();
        const QByteArray b = r.value(2).toUtf8(), e = r.value(3).toUtf8();
        h->booking.load_buffer(b.constData(), size_t(b.size()));
        // Without extras the document stays empty. Its root is then a null node on which every
        // attribute lookup finds nothing, so the booking's own values are used.
        if (!e.isEmpty())
            h->extras.load_buffer(e.constData(), size_t(e.size()));
        held[{r.value(0).toInt(), r.value(1).toInt()}] = std::move(h);
    }
    // Reported as a difference because otherwise every row would be skipped below as not held, and
    // the comparison would pass without having compared anything.
    if (held.empty())
        return QStringLiteral("the server holds no jobs");
    QStringList out;
    auto compare = [&](const TListJob &j, bool completedList) {
        const auto it = held.find({j.book, j.bday});
        // A listed job that the snapshot lacks is passed over, not reported; nor is a held job
        // that is on neither list.
        if (it == held.end())
            return;
        const pugi::xml_node b = it->second->booking.document_element();
        const pugi::xml_node x = it->second->extras.document_element();
        // A value of the extras stands for the row's own.
        auto rowText = [&](const char *rowName, const QString &fromBooking) {
            const pugi::xml_attribute a = x.attribute(rowName);
            // The test is whether the attribute exists, not whether it has a value. With
            // allocatedTo="12" in the booking and driver="0" in the extras, the row must show 0.
            return a ? QString::fromUtf8(a.value()) : fromBooking;
        };
        auto differ = [&](const char *what, const QString &shown, const QString &server) {
            if (shown != server)
                out << QStringLiteral("job %1: %2 shown %3, held %4").arg(j.book).arg(QLatin1String(what), shown, server);
        };
        auto yes = [](bool v) { return v ? QStringLiteral("yes") : QStringLiteral("no"); };
        differ("driver", QString::number(j.drno), rowText("driver", QString::number(b.attribute("allocatedTo").as_int())));
        differ("second driver", QString::number(j.drno2), rowText("driver2", QString::number(b.attribute("driver2").as_int())));
        // Times are compared only as set or not set, so a row showing a different minute from the
        // server's is not caught here.
        differ("allocated", yes(j.time_a > 0), yes(TimeSet(b.attribute("atime").value())));
        differ("picked up", yes(j.time_p > 0), yes(TimeSet(b.attribute("ptime").value())));
        const bool completed = TimeSet(b.attribute("ctime").value());
        differ("completed", yes(j.time_c > 0), yes(completed));
        // The completion time decides the list as well: a job with ctime set that still sits on
        // the active list is reported here, even if its own completed time is right.
        differ("on the completed list", yes(completedList), yes(completed));
        differ("service area", QString::number(j.servarea), rowText("sa", QString::number(b.attribute("sa").as_int())));
        // Either mark is enough: jobcosted reading "true" in any letter case, or a lower-case o
        // anywhere in the flags.
        differ("costed", yes(j.isCosted),
               yes(QString::fromUtf8(b.attribute("jobcosted").value()).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                   || QString::fromUtf8(b.attribute("flags").value()).contains(QLatin1Char('o'))));
        differ("box", j.boxstat.str().trimmed(), rowText("box", QString::fromUtf8(b.attribute("box").value())).trimmed());
        QStringList shownAssets, heldAssets;
        for (const auto &a : j.assets)
            if (a)
                shownAssets << QString::number(a->id);
        for (pugi::xml_node a = b.child("asset"); a; a = a.next_sibling("asset"))
            heldAssets << QString::number(a.attribute("id").as_int());
        // Both lists are sorted as text, so "10" comes before "9" on each side alike. The order of
        // assets does not matter, but a missing or doubled one does.
        shownAssets.sort();
        heldAssets.sort();
        differ("assets", shownAssets.join(QLatin1Char(' ')), heldAssets.join(QLatin1Char(' ')));
        // The row holds a single character, so only the first of the held status is compared. A
        // null character and a missing attribute both become the empty string.
        differ("mobile status", j.mobstat.isNull() ? QString() : QString(j.mobstat),
               rowText("mstat", QString()).left(1));
    };
    // One lock covers both walks, so a job cannot move from one list to the other between them.
    // The query ran before it was taken, so the lists may be newer than the snapshot;
    // ExpectRowsAsHeld copes by comparing again.
    std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
    for (const auto &r : JobListHandler->_activeJobList)
        compare(*r, false);
    for (const auto &r : JobListHandler->_completedJobList)
        compare(*r, true);
    return out.join(QLatin1Char('\n'));
}

void RefusalSweep::ExpectRowsAsHeld()
{
    QString unlike;
    // The result of the wait is not used. The last comparison stays in unlike, so on failure the
    // expectation below prints the differences that remained.
    WaitFor([&] {
        unlike = RowsUnlikeServer();
        return unlike.isEmpty();
    });
    EXPECT_EQ(unlike, QString()) << "the lists differ from what the server holds";
}

// The no-reply twin of a refused row.
SweepRow NoReply(SweepRow refused, const QString &message)
{
    // The row came by value, so the caller's own is untouched. Its reason is carried over as it
    // stands, and a caller that wants another sets it afterwards, as EveryForm does.
    refused.fail = Fail::Silent;
    refused.message = message;
    refused.refusal = "";
    return refused;
}

SweepRow TooLarge(SweepRow refused, const QString &message, const QString &reason)
{
    refused.fail = Fail::TooLarge;
    refused.message = message;
    refused.reason = reason;
    refused.refusal = "";
    return refused;
}


std::vector<SweepRow> ConflictingForms(const SweepRow &row)
{
    std::vector<SweepRow> out;
    for (const char *form : {"form=\"twostatus\"", "form=\"secondcopy\""}) {
        SweepRow r = row;
        r.fail = Fail::Refuse;
        r.refusal = form;
        r.reason = kReason;
        out.push_back(r);
    }
    return out;
}

SweepRow StrayReplyForm(const SweepRow &row)
{
    SweepRow r = row;
    r.fail = Fail::Refuse;
    r.refusal = "";
    r.reason = kReason;
    r.stray = true;
    return r;
}

void RefusalSweep::Run(const std::vector<SweepRow> &all)
{
    for (const SweepRow &r : all) {
        SCOPED_TRACE(std::string(r.action) + (r.fail == Fail::Silent     ? " (no reply)"
                                              : r.fail == Fail::TooLarge ? " (too large)"
                                              : r.fail == Fail::Unsent   ? " (not sent)"
                                              : r.fail == Fail::NoStatus ? " (done, without STATUS)"
                                              : r.fail == Fail::Done     ? " (done, " + std::string(r.refusal) + ")"
                                                                         : " (refused " + std::string(r.refusal) + ")")
                     + (r.stray ? " after a stray earlier reply" : ""));
        // This state must be in place before start is called, since the row arms the failure from
        // inside it. Clearing the recorded requests keeps an earlier row's request from counting
        // as this one's.
        current = &r;
        server->clearRequests();
        armed = Control(r);
        wasArmed = false;
        sentMark.clear();
        // Becomes null by itself if the window is deleted while the action ends, so the closing
        // step after the block never gets a dangling pointer.
        QPointer<QWidget> window;
        bool ended = false;
        {
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            // The row calls this when its action has ended but, for a dialog, while that is still
            // open, so the window can be judged before it goes. A start that returns early, say
            // because its job was not found, never calls it and fails on ended below.
            r.start(*this, answers, [&](QWidget *w) {
                ended = true;
                window = w;
                const QStringList shown = answers.texts();
                const QString want = r.message.isEmpty() ? kReason : r.message;
                if (r.fail == Fail::Done) {
                    // Done: the one thing the action says when it succeeds,
                    // or nothing (its questions aside).
                    QStringList said;
                    // Only messages with a lone OK button count as something said; questions carry
                    // other buttons and are left out.
                    for (const MessageRequest &m : answers.messages())
                        if (m.buttons == MsgButtons::Ok)
                            said << m.text;
                    if (r.message.isEmpty()) {
                        EXPECT_EQ(said, QStringList()) << "a request done was said as not done";
                    } else {
                        EXPECT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
                        // Only the beginning has to match. With nothing said, value(0) gives an
                        // empty string instead of reading past the end, so the failure is reported
                        // and the run goes on.
                        EXPECT_TRUE(said.value(0).startsWith(r.message))
                            << "wanted \"" << r.message.toStdString() << "...\", shown: "
                            << said.join(QLatin1Char('|')).toStdString();
                    }
                } else if (r.fail == Fail::NoStatus && r.reason.isEmpty()) {
                    // Done: nothing but what the action says when it succeeds
                    // (its questions aside).
                    QStringList said;
                    for (const MessageRequest &m : answers.messages())
                        if (m.buttons == MsgButtons::Ok)
                            said << m.text;
                    EXPECT_EQ(said.join(QLatin1Char('|')).toStdString(), r.message.toStdString())
                        << "a request done without STATUS was said as not done";
                } else {
                    EXPECT_TRUE(shown.join(QLatin1Char('|')).contains(want))
                        << "wanted \"" << want.toStdString() << "\", shown: " << shown.join(QLatin1Char('|')).toStdString();
                }
                // The reason the form gave (the server's, or what went wrong).
                if (!r.reason.isEmpty()) {
                    EXPECT_TRUE(shown.join(QLatin1Char('|')).contains(r.reason))
                        << "wanted the reason \"" << r.reason.toStdString()
                        << "\", shown: " << shown.join(QLatin1Char('|')).toStdString();
                }
                if (r.staysOpen) {
                    EXPECT_TRUE(w && w->isVisible()) << "the window closed";
                }
                // The window may be null here, as for an action without a dialog, so a check that
                // uses it belongs to a row that passes one.
                r.check(*this, w);
                if (w) {
                    if (w->isVisible()) {
                        QString name = QStringLiteral("sweep-") + QString::fromLatin1(r.action).toLower();
                        // Each run of other characters becomes one hyphen: "Authority to Leave
                        // tick" gives "sweep-authority-to-leave-tick". Refusals of one action
                        // share that name, while the silent and too-large forms add a suffix.
                        name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
                        ExpectReadable(w, name + (r.fail == Fail::Silent     ? QStringLiteral("-no-reply")
                                                  : r.fail == Fail::TooLarge ? QStringLiteral("-too-large")
                                                                             : QString()));
                    }
                }
            });
        }
        EXPECT_TRUE(ended) << "the window did not open or the action did not end";
        EXPECT_TRUE(wasArmed) << "the failure was never scripted";
        // The request went (and so was failed): its command, else its element.
        const QString mark = !sentMark.isEmpty() ? sentMark
                             : *r.command        ? QStringLiteral("command=\"%1\"").arg(QLatin1String(r.command))
                                                 : QLatin1Char('<') + QLatin1String(r.element);
        bool sent = false;
        for (const auto &l : server->requests(QLatin1String(r.module)))
            sent = sent || l.text.contains(mark);
        if (r.fail == Fail::Unsent) {
            EXPECT_FALSE(sent) << "a request was sent";
        } else {
            EXPECT_TRUE(sent) << "the request was not sent";
        }
        // Whatever a row may have left behind is undone before the next: the delay hook, the quick
        // split, the window, and last the server's script, so a failure that was not used up
        // cannot strike another row.
        ScreenServices.onGetJobDelay = nullptr;
        quickSplit.reset();
        CloseWindow(window);
        server->control(QStringLiteral("<reset/>"));
        current = nullptr;
    }
}


// A row in every form of failure, each with what its message must carry
// besides the row's own text: the server's reason, or what went wrong.
std::vector<SweepRow> EveryForm(const SweepRow &row, TReplyContract contract)
{
    const QString element = QLatin1String(row.element);
    struct F {
        const char *suffix, *refusal;
        QString reason;
    };
    const F forms[] = {
        {"", "", kReason},
        {"", "status=\"FAILED\"", kReason},
        {"", "status=\"LOCKED\"", kReason},
        {"", "form=\"nostatus\"", kReason},
        {"", "form=\"nosection\"", QStringLiteral("the server's reply has no \"%1\" section").arg(element)},
        {"", "form=\"commanderror\"", kReason},
    };
    std::vector<SweepRow> out;
    for (const F &f : forms) {
        // A form is left out when the contract does not read the part it spoils, since the client
        // could not notice the fault and no message would be due.
        const QString refusal = QLatin1String(f.refusal);
        if ((refusal.contains(QLatin1String("nostatus")) && !ContractReadsStatus(contract))
            || (refusal.contains(QLatin1String("nosection")) && !ContractReadsSection(contract)))
            continue;
        // The kind of failure is taken from the row as given, so the caller must pass one marked
        // Fail::Refuse for these forms to be sent as refusals. A contract that reads both status
        // and section yields eight rows in all, with the two added below.
        SweepRow r = row;
        r.refusal = f.refusal;
        r.reason = f.reason;
        out.push_back(r);
    }
    SweepRow silent = NoReply(row, row.message);
    silent.reason = QStringLiteral("no reply from the server");
    out.push_back(silent);
    out.push_back(TooLarge(row, row.message));
    return out;
}

TEST_F(RefusalSweep, EveryActionReportsItsRefusalAndShowsWhatTheServerHolds)
{
    std::vector<RowFile> own;
    // Only row files belonging to the running test program are kept, judged by the source file
    // each was registered with.
    for (const RowFile &f : RowFiles())
        if (IsUnitOfTestProgram(f.file))
            own.push_back(f);
    // This stops the test, as a loop over nothing would pass. A single row file without rows is
    // only noted as a failure, and the others still run.
    ASSERT_FALSE(own.empty()) << "no row file is linked into this program";
    for (const auto &[name, rows, file] : own) {
        SCOPED_TRACE(name);
        const std::vector<SweepRow> all = rows();
        EXPECT_FALSE(all.empty()) << name;
        Run(all);
    }
}
