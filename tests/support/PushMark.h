#pragma once
// A mark pushed through the test server's list port after whatever a test
// did: once a link has handed the mark to its list, it has handed over every
// frame the server pushed on that link before (one connection, its frames
// read, parsed and handed over in order). A test that expects a change not
// to come (a refused request pushes nothing) waits for the mark, not for a
// guessed time in which a wrong push would have come:
//
//     ASSERT_TRUE(PushedUpToAMark(comms, *server));
//     EXPECT_FALSE(DriverInZone(10, 3));
//
// The mark's list ("pushmark") is registered on the link at its first use,
// with a replay, and stays registered for the link's life.
#include "GuiWait.h"
#include "TestServer.h"

#include "core/TDListComms.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <pugixml.hpp>

#include <algorithm>

// The marks sent through a link and the last one it handed over; a child of
// the link named "pushMarks", gone with it.
class TPushMarks : public QObject
{
public:
    explicit TPushMarks(QObject *link) : QObject(link) { setObjectName(QStringLiteral("pushMarks")); }
    int sent = 0;
    int seen = 0;
};

// Pushes a mark to `link`'s list "pushmark" through `server` and waits until
// the link has handed it over; false when it has not within `ms`.
inline bool PushedUpToAMark(TDListComms &link, TestServer &server, int ms = 10000)
{
    const QString list = QStringLiteral("pushmark");
    // Found by its name: the class has no meta-object of its own to find it by.
    auto *marks = static_cast<TPushMarks *>(
        link.findChild<QObject *>(QStringLiteral("pushMarks"), Qt::FindDirectChildrenOnly));
    if (!marks) {
        marks = new TPushMarks(&link);
        link.RegisterList(list, [seen = QPointer<TPushMarks>(marks)](int func, pugi::xml_node item, int) {
            if (seen && func == 0)
                seen->seen = std::max(seen->seen, item.attribute("mark").as_int());
        }, true);
    }
    // Subscribed (its empty replay ended) before a mark can reach it.
    if (!WaitFor([&] { return link.ListReplayed(list); }, ms))
        return false;
    const int mark = ++marks->sent;
    if (!server.control(QStringLiteral("<listframe list=\"pushmark\"><item type=\"Insert\" list=\"pushmark\" "
                                       "mark=\"%1\"/></listframe>")
                            .arg(mark)))
        return false;
    return WaitFor([&] { return marks->seen >= mark; }, ms);
}
