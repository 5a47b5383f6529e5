// "notes": job notes ("add") and driver notes ("adddrivernote"). The request's
// root is "notes" with a "version" element and one "notes" element; the reply
// is a "qiv" root with a "notes" section, status "ok" or "failed".
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"

class NotesModule : public Module
{
public:
    void init(ServerContext &server) override
    {
        server.db.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS notes(id INTEGER PRIMARY KEY AUTOINCREMENT, book INTEGER, bday TEXT,"
            " time TEXT, optr TEXT, code TEXT, driver INTEGER, note TEXT, session TEXT);"));
    }

    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        const pugi::xml_node in = request.xmlOk ? xml::Child(request.root(), "notes") : pugi::xml_node();
        if (!in) {
            ErrorReply(request, reply, QStringLiteral("expected a notes section"));
            return;
        }
        const QString command = xml::Attr(in, "command");
        pugi::xml_node out = reply.qiv().append_child("notes");
        xml::SetAttr(out, "command", command);
        const bool driverNote = command.compare(QLatin1String("adddrivernote"), Qt::CaseInsensitive) == 0;
        if (!driverNote && command.compare(QLatin1String("add"), Qt::CaseInsensitive) != 0) {
            xml::SetAttr(out, "command", QStringLiteral("ERROR"));
            xml::SetAttr(out, "reason", QStringLiteral("unknown notes command \"%1\"").arg(command));
            return;
        }
        QString reason;
        // A scripted refusal's STATUS word goes in the module's own
        // lower-case `status` ("failed" unless another word was scripted);
        // form "ownword" keeps both, `status` "ok" beside the STATUS.
        if (auto refusal = server.control.takeRefusal(QStringLiteral("notes"), QStringLiteral("notes"), command)) {
            const bool ownWord = refusal->form.compare(QLatin1String("ownword"), Qt::CaseInsensitive) == 0;
            if (ApplyRefusal(*refusal, out) && !ownWord) {
                const QString word = QString::fromUtf8(out.attribute("STATUS").value());
                out.remove_attribute("STATUS");
                if (!word.isEmpty())
                    xml::SetAttr(out, "status",
                                 word.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0 ? QStringLiteral("failed") : word);
            }
            return;
        }
        bool ok = false;
        const int book = xml::Attr(in, "number").trimmed().toInt(&ok);
        const int driver = xml::AttrInt(in, "driver");
        if (reason.isEmpty() && (!ok || book < 0))
            reason = QStringLiteral("job number is not a number");
        if (reason.isEmpty() && driverNote && driver <= 0)
            reason = QStringLiteral("driver note without a driver");
        if (!reason.isEmpty()) {
            xml::SetAttr(out, "status", QStringLiteral("failed"));
            xml::SetAttr(out, "reason", reason);
            return;
        }
        // A note filed under the day its job was booked (the late jobs and
        // job details windows name that day) goes with that job: the first
        // job of the number from that day on whose booking time falls on it.
        QString date = xml::Attr(in, "date");
        if (const int day = JobStore::DayNumberFromDDMMYYYY(date); day > 0) {
            const int booked = JobStore::BookedDay(server, book, day);
            if (booked > 0 && booked != day)
                date = JobStore::DDMMYYYYFromDayNumber(booked);
        }
        server.db.run(QStringLiteral("INSERT INTO notes(book, bday, time, optr, code, driver, note, session)"
                                     " VALUES(?,?,?,?,?,?,?,?)"),
                      {book, date, xml::Attr(in, "time"), xml::Attr(in, "optr"),
                       xml::Attr(in, "code"), driver, xml::Attr(in, "note"), request.sessionId});
        xml::SetAttr(out, "status", QStringLiteral("ok"));
        xml::SetAttr(out, "id", server.db.lastInsertId());
        emit server.changed(QStringLiteral("notes"), QString::number(book));
    }
};

TESTSERVER_MODULE("notes", NotesModule)
