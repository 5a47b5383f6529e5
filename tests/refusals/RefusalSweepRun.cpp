// The refusal sweep's run: every row of the row files linked into the
// program, each refused once by the test server as its form says and
// started as a despatcher starts it: a message names what was not done (with
// the reason), a window that edits stays open, and what the window then
// shows is what the server holds. One logged-in console with its main
// window serves every row; each row opens its window afresh and closes it
// again.
#include "RefusalSweep.h"

namespace {

std::vector<std::pair<const char *, std::vector<SweepRow> (*)()>> &RowFiles()
{
    static std::vector<std::pair<const char *, std::vector<SweepRow> (*)()>> files;
    return files;
}

} // namespace

SweepRowFile::SweepRowFile(const char *name, std::vector<SweepRow> (*rows)())
{
    RowFiles().emplace_back(name, rows);
}

// The control that makes the server fail the row's request once.
QString Control(const SweepRow &r)
{
    if (r.fail == Fail::Unsent)
        return QString();
    if (r.fail == Fail::Silent)
        return QStringLiteral("<close module=\"%1\" when=\"before\"/>").arg(QLatin1String(r.module));
    return QStringLiteral("<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\" %5/>")
        .arg(QLatin1String(r.module), QLatin1String(r.element), QLatin1String(r.command), kReason,
             QLatin1String(r.refusal));
}

// Closes a row's window, whatever kind it is; a frame of the main window
// stays.
void CloseWindow(QWidget *w)
{
    if (!w || !w->isWindow())
        return;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The no-reply twin of a refused row.
SweepRow NoReply(SweepRow refused, const QString &message)
{
    refused.fail = Fail::Silent;
    refused.message = message;
    refused.refusal = "";
    return refused;
}


void RefusalSweep::Run(const std::vector<SweepRow> &all)
{
    for (const SweepRow &r : all) {
        SCOPED_TRACE(std::string(r.action) + (r.fail == Fail::Silent   ? " (no reply)"
                                              : r.fail == Fail::Unsent ? " (not sent)"
                                                                       : " (refused " + std::string(r.refusal) + ")"));
        server->clearRequests();
        armed = Control(r);
        wasArmed = false;
        sentMark.clear();
        QPointer<QWidget> window;
        bool ended = false;
        {
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            r.start(*this, answers, [&](QWidget *w) {
                ended = true;
                window = w;
                const QStringList shown = answers.texts();
                const QString want = r.message.isEmpty() ? kReason : r.message;
                EXPECT_TRUE(shown.join(QLatin1Char('|')).contains(want))
                    << "wanted \"" << want.toStdString() << "\", shown: " << shown.join(QLatin1Char('|')).toStdString();
                // The reason the form gave (the server's, or what went wrong).
                if (!r.reason.isEmpty()) {
                    EXPECT_TRUE(shown.join(QLatin1Char('|')).contains(r.reason))
                        << "wanted the reason \"" << r.reason.toStdString()
                        << "\", shown: " << shown.join(QLatin1Char('|')).toStdString();
                }
                if (r.staysOpen) {
                    EXPECT_TRUE(w && w->isVisible()) << "the window closed";
                }
                r.check(*this, w);
                if (w) {
                    if (w->isVisible()) {
                        QString name = QStringLiteral("sweep-") + QString::fromLatin1(r.action).toLower();
                        name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
                        ExpectReadable(w, name + (r.fail == Fail::Silent ? QStringLiteral("-no-reply") : QString()));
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
        ScreenServices.onGetJobDelay = nullptr;
        quickSplit.reset();
        CloseWindow(window);
        server->control(QStringLiteral("<reset/>"));
    }
}


// A row in every form of failure, each with what its message must carry
// besides the row's own text: the server's reason, or what went wrong.
std::vector<SweepRow> EveryForm(const SweepRow &row)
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
        SweepRow r = row;
        r.refusal = f.refusal;
        r.reason = f.reason;
        out.push_back(r);
    }
    SweepRow silent = NoReply(row, row.message);
    silent.reason = QStringLiteral("no reply from the server");
    out.push_back(silent);
    return out;
}

TEST_F(RefusalSweep, EveryActionReportsItsRefusalAndShowsWhatTheServerHolds)
{
    ASSERT_FALSE(RowFiles().empty()) << "no row file is linked into this program";
    for (const auto &[name, rows] : RowFiles()) {
        SCOPED_TRACE(name);
        const std::vector<SweepRow> all = rows();
        EXPECT_FALSE(all.empty()) << name;
        Run(all);
    }
}
