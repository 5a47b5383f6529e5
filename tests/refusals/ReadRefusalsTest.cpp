// The reads of the driver, message, query, SMS and e-mail windows, each
// refused by the test server in every form it can take: a refusal is said
// ("... could not be read." with the reason on a line of its own) and the
// window shows nothing it did not read; the forms a read takes as no rows (a
// reply without STATUS or without the section the read may lack, a keyed
// search's end of range) show the empty list and say nothing. Read whole,
// each window lists rows.
#include "RefusalSweep.h"

#include "screens/driverdetails/TDayChart.h"

namespace {

class ReadRefusals : public RefusalSweep
{
};

// A read: the request it sends and what the window says when it is refused.
// `open` opens the window and starts the read as the despatcher does (the
// failure scripted with Arm() just before it) and returns the rows the window
// then lists (-1: the window did not open); it leaves nothing open.
struct ReadRow {
    const char *read;
    const char *module, *element, *command;
    bool keyed;   // a page of a keyed record search ("qivpisam")
    QString sentence;
    std::function<int(ReadRefusals &)> open;
    bool mainLink = false;   // read on the main link as a dialog opens
};

// How the server answers the read, and what the window then says: the
// reason after the row's sentence, or nothing (said false).
struct ReadForm {
    const char *what;
    const char *control;   // %1 module, %2 element, %3 command, %4 the reason
    bool said;
    const char *reason;    // %1 the element; empty: the scripted reason
};

const ReadForm ListForms[] = {
    {"refused", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\"/>", true, ""},
    {"command ERROR", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\" form=\"commanderror\"/>", true,
     ""},
    {"LOCKED without a reason", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" status=\"LOCKED\"/>", true,
     "the server answered \"LOCKED\""},
    {"no reply", "<close module=\"%1\" when=\"before\"/>", true, "no reply from the server"},
    {"too large", "<raw module=\"%1\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>", true,
     "the reply is too large"},
    {"no STATUS", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\" form=\"nostatus\"/>", false, ""},
    {"no section", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" form=\"nosection\"/>", false, ""},
};

const ReadForm KeyedForms[] = {
    {"refused", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\" status=\"FAILURE\"/>", true, ""},
    {"ERROR without a reason", "<refuse module=\"%1\" element=\"%2\" command=\"%3\"/>", true,
     "the server answered \"ERROR\""},
    {"command ERROR", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\" form=\"commanderror\"/>", true,
     ""},
    {"no section", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" form=\"nosection\"/>", true,
     "the server's reply has no \"%1\" section"},
    {"no reply", "<close module=\"%1\" when=\"before\"/>", true, "no reply from the server"},
    {"too large", "<raw module=\"%1\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>", true,
     "the reply is too large"},
    {"the range's end", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" status=\"EOF\"/>", false, ""},
    {"no status", "<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\" form=\"nostatus\"/>", false, ""},
};

int Rows(QTreeWidget *list) { return list ? list->topLevelItemCount() : -1; }

// `text` with each %n put in (those it holds; the others are not asked for).
QString Fill(const char *text, const QStringList &values)
{
    QString out = QString::fromLatin1(text);
    for (qsizetype i = values.size(); i > 0; --i)
        out.replace(QStringLiteral("%%1").arg(i), values.at(i - 1));
    return out;
}

// A driver details page of `drno` opened by its button, the read armed
// first; the rows of `list` once the page's reads are done.
int DriverPage(ReadRefusals &t, int drno, int page, QTreeWidget *TFDriverDetails::*list)
{
    TFDriverDetails *w = t.OpenDriver(drno);
    if (!w)
        return -1;
    t.Arm();
    QTest::mouseClick(w->pageButtons[page], Qt::LeftButton);
    WaitFor([w] { return !w->Timer1->isActive() && !w->Link()->busy; });
    QCoreApplication::processEvents();
    const int rows = Rows(w->*list);
    CloseWindow(w);
    return rows;
}

// A job of today's list with queries, and one query of it.
std::optional<TQuery> QueryOfAJob(ReadRefusals &t)
{
    for (const QStringList &r : t.server->query(QStringLiteral(
             "SELECT q.id, q.book, q.bday FROM queries q WHERE q.book > 0 AND "
             "EXISTS (SELECT 1 FROM querymsgs m WHERE m.id = q.id) ORDER BY q.id"))) {
        const int book = r.value(1).toInt(), bday = r.value(2).toInt();
        if (!JobListHandler->GetJob(book, bday))
            continue;
        TQuery q;
        q.id = r.value(0).toInt();
        q.jobno = book;
        q.date = bday;
        q.data = QStringLiteral("Where is it?");
        q.time = Now();
        q.destination = 2;
        return q;
    }
    return std::nullopt;
}

std::vector<ReadRow> Reads()
{
    return {
        {"driver details messages", "despatch", "mobmess", "list", false,
         QStringLiteral("The driver's messages could not be read."),
         [](ReadRefusals &t) { return DriverPage(t, 2, TFDriverDetails::pgMessages, &TFDriverDetails::HistView); }},
        {"driver details paperwork", "despatch", "paperwork", "paperwork", false,
         QStringLiteral("The driver's outstanding paperwork could not be read."),
         [](ReadRefusals &t) {
             const int drno = t.Held(QStringLiteral("SELECT drno FROM paperwork WHERE received = '' ORDER BY id LIMIT 1")).toInt();
             return DriverPage(t, drno, TFDriverDetails::pgPaperwork, &TFDriverDetails::lstPaperwork);
         }},
        {"driver details files", "despatch", "job", "driverfilelist", false,
         QStringLiteral("The driver's files could not be read."),
         [](ReadRefusals &t) {
             TFDriverDetails *w = t.OpenDriver(1);
             if (!w)
                 return -1;
             t.Arm();
             QTest::mouseClick(w->pageButtons[TFDriverDetails::pgFiles], Qt::LeftButton);
             const int rows = Rows(w->filesPage->lstFiles);
             CloseWindow(w);
             return rows;
         }},
        {"driver details hours", "qivpisam", "drhours", "search", true,
         QStringLiteral("The driver's hours records could not be read."),
         [](ReadRefusals &t) {
             TFDriverDetails *w = t.OpenDriver(1);
             if (!w)
                 return -1;
             t.Arm();
             QTest::mouseClick(w->pageButtons[TFDriverDetails::pgHours], Qt::LeftButton);
             WaitFor([w] { return !w->Timer1->isActive() && !w->Link()->busy; });
             const int rows = Rows(w->hoursPage->ListView2);
             CloseWindow(w);
             return rows;
         }},
        {"driver details completed dockets", "qivpisam", "docket", "search", true,
         QStringLiteral("The driver's completed jobs of the day could not be read."),
         [](ReadRefusals &t) {
             TFDriverDetails *w = t.OpenDriver(2, TFDriverDetails::pgCompleted);
             if (!w)
                 return -1;
             w->DocketDate->setDate(QDate::currentDate().addDays(-1));
             t.Arm();
             w->LoadCompletedDate();
             const int rows = Rows(w->CompletedJobList);
             CloseWindow(w);
             return rows;
         }},
        {"driver hours jobs of a past day", "qivpisam", "docket", "search", true,
         QStringLiteral("The driver's completed jobs of the day could not be read."),
         [](ReadRefusals &t) {
             TFDriverDetails *w = t.OpenDriver(2, TFDriverDetails::pgHours);
             if (!w)
                 return -1;
             w->hoursPage->HoursDate->setDate(QDate::currentDate().addDays(-1));
             t.Arm();
             QTest::mouseClick(w->hoursPage->SpeedButton3, Qt::LeftButton);
             WaitFor([w] { return !w->Link()->busy; });
             // The jobs among the chart's rows (not its stops and worked periods).
             int jobs = 0;
             for (int i = 0; i < w->hoursPage->ListView1->topLevelItemCount(); ++i)
                 if (auto *item = dynamic_cast<TDayChartItem *>(w->hoursPage->ListView1->topLevelItem(i)))
                     jobs += item->Job() && item->Job()->book > 0 ? 1 : 0;
             CloseWindow(w);
             return jobs;
         }},
        {"driver modifications", "qivpisam", "drivmods", "search", true,
         QStringLiteral("The driver modifications could not be read."),
         [](ReadRefusals &t) {
             t.Arm();
             ScreenServices.ShowDriverMods();
             TFDriverMods *w = FDriverMods.data();
             if (!w)
                 return -1;
             WaitFor([&] { return !w->Startup->isActive() && !FQivP->busy; });
             const int rows = Rows(w->ListView1);
             CloseWindow(w);
             return rows;
         }},
        {"Message Driver history", "despatch", "mobmess", "list", false,
         QStringLiteral("The driver's messages of today could not be read."),
         [](ReadRefusals &t) {
             int rows = -1;
             DialogRun<TFMessageDriver> run([&](TFMessageDriver &d) {
                 rows = Rows(d.HistView);
                 d.CancelButton->click();
             });
             t.Arm();
             ScreenServices.ShowMessageDriver(2, QString(), 0);
             return rows;
         }, true},
        {"query handler history", "despatch", "query", "history", false,
         QStringLiteral("The query's history could not be read."),
         [](ReadRefusals &t) {
             const std::optional<TQuery> query = QueryOfAJob(t);
             if (!query)
                 return -1;
             int rows = -1;
             DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
                 rows = int(d.queryList.size());
                 d.reject();
             });
             t.Arm();
             ScreenServices.ShowQueryHandler(100, 100, *query);
             return rows;
         }, true},
        {"queries for job", "despatch", "query", "history", false,
         QStringLiteral("The job's queries could not be read."),
         [](ReadRefusals &t) {
             const std::optional<TQuery> query = QueryOfAJob(t);
             if (!query)
                 return -1;
             int rows = -1;
             DialogRun<TFQueryList> run([&](TFQueryList &d) {
                 rows = int(d.QueryList.size());
                 d.accept();
             });
             t.Arm();
             ScreenServices.ShowQueryList(100, 100, query->jobno, DayNumberToDate(query->date));
             return rows;
         }, true},
        {"SMS dialog numbers", "despatch", "job", "smsnumbers", false,
         QStringLiteral("The job's SMS numbers could not be read."),
         [](ReadRefusals &t) {
             int rows = -1;
             DialogRun<TFSendSMS> run([&](TFSendSMS &d) {
                 rows = d.Combo1->count();
                 QTest::mouseClick(d.Button2, Qt::LeftButton);
             });
             t.Arm();
             ScreenServices.SendSmsDialog(0, QString(), QString(), QStringLiteral("SMS Job 1018"), 1018,
                                          DayNumber(ServerToday()));
             return rows;
         }, true},
        {"delay dialog numbers", "despatch", "job", "smsnumbers", false,
         QStringLiteral("The job's SMS numbers could not be read."),
         [](ReadRefusals &t) {
             TListJob *row = JobListHandler->GetJob(1018, DayNumber(ServerToday()));
             if (!row)
                 return -1;
             const auto job = row->CreateQivJob();
             int rows = -1;
             DialogRun<TFDelayJob> run([&](TFDelayJob &d) {
                 rows = d.Combo1->count();
                 d.reject();
             });
             t.Arm();
             int minutes = 0;
             QString reason;
             ScreenServices.GetJobDelay(0, 0, job.get(), minutes, reason);
             return rows;
         }, true},
        {"customer e-mail addresses", "despatch", "email", "query", false,
         QStringLiteral("The job's e-mail addresses could not be read."),
         [](ReadRefusals &t) {
             int rows = -1;
             DialogRun<TFSendEmail> run([&](TFSendEmail &d) {
                 rows = d.Combo1->count();
                 d.reject();
             });
             t.Arm();
             SendEmailDialog(21, ServerToday(), 1018, QString(), 0);
             return rows;
         }, true},
        {"job details e-mail addresses", "despatch", "email", "query", false,
         QStringLiteral("The job's e-mail addresses could not be read."),
         [](ReadRefusals &t) {
             int rows = -1;
             DialogRun<TFFrmJobDetailsEMail> run([&](TFFrmJobDetailsEMail &d) {
                 rows = d.email->count();
                 d.reject();
             });
             t.Arm();
             EmailJobDetails(20, 20, 1018, ServerToday(), 21);
             return rows;
         }, true},
    };
}

} // namespace

TEST_F(ReadRefusals, EachRefusedReadIsSaidAndNoRowsTakenForAList)
{
    // Yesterday's dockets of driver 2, for the completed list of that day.
    ASSERT_TRUE(server->control(QStringLiteral("<driverdockets drno=\"2\" daysago=\"1\" count=\"4\"/>")));
    for (const ReadRow &row : Reads()) {
        SCOPED_TRACE(row.read);
        // Read whole: rows listed, nothing said.
        {
            armed.clear();
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            EXPECT_GT(row.open(*this), 0) << "the window lists rows when the server answers";
            EXPECT_EQ(answers.texts(), QStringList());
        }
        const auto *forms = row.keyed ? KeyedForms : ListForms;
        const size_t count = row.keyed ? std::size(KeyedForms) : std::size(ListForms);
        for (size_t i = 0; i < count; ++i) {
            const ReadForm &f = forms[i];
            SCOPED_TRACE(f.what);
            server->clearRequests();
            armed = Fill(f.control, {QLatin1String(row.module), QLatin1String(row.element), QLatin1String(row.command),
                                     kReason});
            wasArmed = false;
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            EXPECT_EQ(row.open(*this), 0) << "nothing read is listed";
            EXPECT_TRUE(wasArmed);
            const QString reason = *f.reason ? Fill(f.reason, {QLatin1String(row.element)}) : kReason;
            if (f.said) {
                EXPECT_TRUE(answers.texts().contains(row.sentence + QStringLiteral("\r\n") + reason))
                    << answers.texts().join(QLatin1Char('|')).toStdString();
            } else {
                EXPECT_EQ(answers.texts(), QStringList()) << "a read the server answered with no rows";
            }
            // The read went, and so met the failure.
            bool sent = false;
            for (const auto &l : server->requests(QLatin1String(row.module)))
                sent = sent || (l.text.contains(QStringLiteral("<%1").arg(QLatin1String(row.element))) &&
                                l.text.contains(QStringLiteral("command=\"%1\"").arg(QLatin1String(row.command))));
            EXPECT_TRUE(sent);
            ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
        }
        // A dialog opened while the main link waits for another request:
        // nothing is sent, and the read is said as not done.
        if (row.mainLink) {
            SCOPED_TRACE("busy link");
            server->clearRequests();
            armed.clear();
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            FQivP->busy = true;
            const int rows = row.open(*this);
            FQivP->busy = false;
            EXPECT_EQ(rows, 0);
            EXPECT_TRUE(answers.texts().contains(row.sentence + QStringLiteral("\r\n") + LinkBusyReason()))
                << answers.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(server->requests(QLatin1String(row.module)).isEmpty());
        }
    }
}
