#pragma once
// A search of one of the server's keyed record files (the docket file, the
// driver hours, the driver modifications) read a page at a time from the
// module "qivpisam": the search request asks for the first page of a key
// range, "read"/"next" requests for the following ones. A page's reply holds
// a section named after the file whose `status` "Success" brings its records
// as "record" children; the server ends the range with another word ("Not
// found", "EOF", ...), which is no failure.
//
// What a page says:
//   - Records: `status` "Success" (without regard to case);
//   - Refused: the read failed and the despatcher is told why:
//       - the link was waiting for another request (nothing was sent);
//       - no reply came (not connected, timed out, connection lost, not XML),
//         or one too large for any real answer (the link refused it);
//       - the reply has no section of the file (the end of a range comes in
//         the section, with its status);
//       - the section's command is "ERROR";
//       - its status is a word that says the read failed (the
//         judgement's refusal words, IsRefusalWord: "ERROR", "FAILURE",
//         "FAILED", "FAIL", "REFUSED", "LOCKED"; any case), whatever a
//         "Success" beside it says;
//   - End: any other status (or none): the range has no more records.
//
//     for (TKeyedPage page = SendKeyedPage(link, "drhours");; page = SendKeyedPage(link, "drhours")) {
//         if (page.state == TKeyedPage::Refused) { ... say page.reason ...; break; }
//         if (page.state == TKeyedPage::End) break;
//         for (pugi::xml_node r : page.section.children("record")) ...
//         ... build the "read"/"next" request ...
//     }
#include <QString>
#include <pugixml.hpp>

class TFQivP;

struct TKeyedPage {
    enum State { Records, End, Refused };
    State state = Refused;
    // The page's section (Records: its "record" children are the records).
    pugi::xml_node section;
    // Refused: why (the server's description or reason where it gave one).
    QString reason;
    // A reply came (false for a busy link or no reply).
    bool answered = false;
};

// Judges the reply `reply` (a reply document or its root) to a page request
// of the keyed record file `file`. `answered`: a reply arrived; `linkBusy`:
// nothing was sent because the link was waiting for another request.
TKeyedPage JudgeKeyedPage(const pugi::xml_node &reply, const char *file, bool answered, bool linkBusy = false);

// Sends the link's request document to "qivpisam" and judges the page; the
// reply stays in link.xml (the page's section points into it).
TKeyedPage SendKeyedPage(TFQivP &link, const char *file, int timeout = 60);
