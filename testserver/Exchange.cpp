/*
 * Translates content types between index and header text, and builds the XML root and the error
 * answer that replies share.
 */
#include "Exchange.h"

#include "Xml.h"

#include <array>

namespace {
// Slot 0 is a filler that lets the protocol's index address the table directly; both lookups start
// at 1.
const std::array<const char *, 10> kTypes = {"", "text/xml", "image/gif", "image/jpg",
                                             "binary/data", "binary/data", "binary/data",
                                             "mixed/xml+gif", "mixed/xml+jpg", "mixed/xml+pdf"};
}

QString ContentTypeText(int index)
{
    // Any index outside 1 to 9 is answered as text/xml.
    if (index < 1 || index > 9)
        return QString::fromLatin1(kTypes[1]);
    return QString::fromLatin1(kTypes[size_t(index)]);
}

int ContentTypeIndex(const QString &text)
{
    const QString t = text.trimmed();
    for (int i = 1; i <= 9; ++i)
        if (t.compare(QLatin1String(kTypes[size_t(i)]), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

pugi::xml_node Reply::qiv()
{
    // An existing root is reused whatever its name, so repeated calls add no second one.
    pugi::xml_node root = doc.document_element();
    if (!root)
        root = doc.append_child("qiv");
    return root;
}

void ErrorReply(const Request &request, Reply &reply, const QString &reason)
{
    // Discards whatever a handler had already put in the reply.
    reply.doc.reset();
    pugi::xml_node out = reply.qiv();
    bool any = false;
    if (request.xmlOk) {
        for (pugi::xml_node in = request.root().first_child(); in; in = in.next_sibling()) {
            // Text and comments between the sections get no answer.
            if (in.type() != pugi::node_element)
                continue;
            pugi::xml_node sec = out.append_child(in.name());
            xml::SetAttr(sec, "command", QStringLiteral("ERROR"));
            xml::SetAttr(sec, "reason", reason);
            any = true;
        }
    }
    if (!any) {
        pugi::xml_node sec = out.append_child("error");
        xml::SetAttr(sec, "command", QStringLiteral("ERROR"));
        xml::SetAttr(sec, "reason", reason);
    }
}
