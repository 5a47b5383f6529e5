#pragma once
// A job fetched from the server the way the job windows load it.
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TQivJob.h"

#include <memory>

// Asks `link` for job `book` of `day` (a "booking" STATUS request for any
// customer); null when the request failed.
inline std::unique_ptr<TQivJob> FetchJob(TFQivP &link, int book, TDateTime day)
{
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = link.xml.document_element();
    pugi::xml_node v = root.append_child("version");
    SetAttr(v, "version", "1.0");
    SetAttr(v, "id", "");
    pugi::xml_node b = root.append_child("booking");
    SetAttr(b, "book", IntToAttr(book));
    SetAttr(b, "bday", DateToAttr(day));
    SetAttr(b, "cust", "*");
    SetAttr(b, "command", "STATUS");
    if (!link.MessageQiv(QStringLiteral("booking"), 1, 1, 10))
        return nullptr;
    return std::make_unique<TQivJob>(link.xml.document_element().first_child(), true);
}
