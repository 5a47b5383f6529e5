/*
 * Turns elements into text for storage and back, and merges a stored element into one being built.
 */
#include "StoredXml.h"

#include "Xml.h"


namespace StoredXml {

QString Text(const pugi::xml_node &node)
{
    return QString::fromStdString(xml::Text(node));
}

bool Parse(const QString &text, pugi::xml_document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    return doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)
        && doc.document_element();
}

void CopyInto(const pugi::xml_node &stored, pugi::xml_node out)
{
    // Attributes already on out win, so a caller can set fresh values first and let the stored
    // ones fill the gaps.
    for (pugi::xml_attribute a = stored.first_attribute(); a; a = a.next_attribute())
        if (!out.attribute(a.name()))
            out.append_attribute(a.name()).set_value(a.value());
    for (pugi::xml_node c = stored.first_child(); c; c = c.next_sibling())
        out.append_copy(c);
}

} // namespace StoredXml
