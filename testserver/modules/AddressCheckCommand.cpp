// "despatch" <address command="check" user=><address book= bday= stopno= .../>
// ...</address>: the server's check of doubtful stop addresses. Every child
// names a stop of a job (bday a day number, stopno from 0); the check finds
// the address and sets that stop's geocode confidence to 100, and the job's
// changed row is pushed on "joblist". Children naming no job or stop are
// passed over. The request log keeps each child as it came. A scripted
// refusal (testcontrol `refuse` with status "FAILED" or "ERROR") answers
// that status instead.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

namespace {

void CheckAddresses(Command &c)
{
    for (pugi::xml_node a = c.in.first_child(); a; a = a.next_sibling()) {
        if (a.type() != pugi::node_element || !xml::Is(a, "address"))
            continue;
        const int book = xml::AttrInt(a, "book");
        const int day = xml::AttrInt(a, "bday");
        const int stop = xml::AttrInt(a, "stopno", -1);
        pugi::xml_document booking;
        if (stop < 0 || !JobStore::LoadDocument(c.server, book, day, booking))
            continue;
        pugi::xml_document extras;
        if (!JobRows::LoadExtras(c.server, book, day, extras) || !extras.document_element())
            extras.append_child("extras");
        pugi::xml_node root = extras.document_element();
        pugi::xml_node entry;
        for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling())
            if (xml::Is(e, "stop") && xml::AttrInt(e, "index", -1) == stop)
                entry = e;
        if (!entry) {
            entry = root.append_child("stop");
            xml::SetAttr(entry, "index", stop);
        }
        xml::SetAttr(entry, "geocode_confidence", 100);
        JobRows::StoreAndPublish(c.server, book, day, booking.document_element(), root);
    }
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "address", "check", CheckAddresses)
