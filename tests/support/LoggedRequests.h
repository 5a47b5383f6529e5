#pragma once
// Reading what the console sent, as the test server logged it: the requests
// of one module that hold a piece of text, those of a web path, and an
// attribute of a request's XML.
//
//     const QString update = LastRequestHolding(*server, "despatch", "command=\"update\"");
//     EXPECT_EQ(RequestAttr(update, "//pricepay", "dpay"), "True");
#include "TestServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

// The logged requests of `module` whose text holds `part` (all of them for
// an empty `part`), oldest first.
inline QList<TestServer::Logged> LoggedHolding(const TestServer &server, const QString &module, const QString &part)
{
    QList<TestServer::Logged> out;
    for (const auto &r : server.requests(module))
        if (part.isEmpty() || r.text.contains(part))
            out << r;
    return out;
}

// The requests the web port logged for `path`, oldest first.
inline QList<TestServer::Logged> WebRequestsTo(const TestServer &server, const QString &path)
{
    QList<TestServer::Logged> out;
    for (const auto &r : server.requests(QStringLiteral("web")))
        if (r.path == path)
            out << r;
    return out;
}

// The texts of LoggedHolding.
inline QStringList RequestsHolding(const TestServer &server, const QString &module, const QString &part)
{
    QStringList out;
    for (const auto &r : LoggedHolding(server, module, part))
        out << r.text;
    return out;
}

// How many logged requests of `module` hold `part`.
inline int CountRequestsHolding(const TestServer &server, const QString &module, const QString &part)
{
    return int(RequestsHolding(server, module, part).size());
}

// The last logged request of `module` from its root element "<qiv" on;
// empty when none was logged.
inline QString LastRequestXml(const TestServer &server, const QString &module)
{
    const auto sent = server.requests(module);
    if (sent.isEmpty())
        return QString();
    const QString text = sent.last().text;
    return text.mid(text.indexOf(QStringLiteral("<qiv"))).trimmed();
}

// The last logged request of `module` holding `part`; empty when none does.
inline QString LastRequestHolding(const TestServer &server, const QString &module, const QString &part)
{
    const QStringList found = RequestsHolding(server, module, part);
    return found.isEmpty() ? QString() : found.last();
}

// The attribute `name` of the first node an XPath finds in a request's text:
// "<unreadable>" when the text is no XML, "<none>" when the XPath finds
// nothing, `absent` when the node lacks the attribute.
inline QString RequestAttr(const QString &text, const QString &xpath, const QString &name,
                           const QString &absent = QString())
{
    pugi::xml_document doc;
    const QByteArray bytes = text.toUtf8();
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size())))
        return QStringLiteral("<unreadable>");
    const pugi::xpath_node n = doc.select_node(xpath.toUtf8().constData());
    if (!n)
        return QStringLiteral("<none>");
    const pugi::xml_attribute a = n.node().attribute(name.toUtf8().constData());
    return a ? QString::fromUtf8(a.value()) : absent;
}
