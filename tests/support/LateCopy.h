#pragma once
// A late copy of an earlier answer, as a faulty server or network may send
// one: a request on `link` whose answer ("SUCCESS" for an `element` with a
// command and job number no test sends) the test server sends again just
// ahead of that connection's next reply, so that the copy reaches the link
// while its next request waits.
#include "TestServer.h"

#include "core/TFQivP.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QString>

inline void LeaveLateCopy(TestServer &server, TFQivP &link, const QString &module = QStringLiteral("despatch"),
                          const char *element = "job")
{
    ASSERT_TRUE(server.control(QStringLiteral("<reply module=\"%1\"><qiv><%2 command=\"latecopy\" book=\"1\" "
                                              "STATUS=\"SUCCESS\"/></qiv></reply><twice module=\"%1\" when=\"next\"/>")
                                   .arg(module, QLatin1String(element))));
    ASSERT_FALSE(link.busy);
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link.xml.document_element().append_child(element);
    e.append_attribute("command") = "latecopy";
    e.append_attribute("book") = "1";
    ASSERT_TRUE(link.MessageQiv(module, 1, 1, 10));
}
