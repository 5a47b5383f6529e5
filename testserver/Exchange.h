#pragma once
// One request as the server read it, and the reply a module builds for it.
#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

struct Session;

// Content types of the request/response protocol (header text per index).
QString ContentTypeText(int index);
// Index of a header text; 0 when unknown. "binary/data" gives 4.
int ContentTypeIndex(const QString &text);

struct Request
{
    QString module;         // as sent, e.g. "qivpsmallfiles"
    QString sessionId;      // Session-ID header, empty when absent
    int contentType = 1;    // 1..9
    int responseType = 1;   // 1..9
    QByteArray body;        // the whole body as received
    QByteArray xmlText;     // the XML part (all of the body, except types 4 and 5)
    QByteArray fileBytes;   // types 4, 5: the body; 7-9: the bytes after the XML
    pugi::xml_document doc; // parsed xmlText
    bool xmlOk = false;
    Session *session = nullptr; // the open session named by sessionId, if any
    // State kept for the connection itself (cursors of requests that name no
    // session); lives as long as the connection.
    Session *connection = nullptr;

    pugi::xml_node root() const { return doc.document_element(); }
};

struct Reply
{
    // XML reply (the usual case). Modules append their root element.
    pugi::xml_document doc;
    // A file reply (binary); used when isFile is set.
    bool isFile = false;
    QByteArray file;
    // Exact body bytes, sent as they are (test control: non-XML replies).
    bool isRaw = false;
    QByteArray raw;
    // Close the connection instead of answering (a request left unanswered).
    bool closeConnection = false;

    // Appends (once) and returns the root "qiv" of an XML reply.
    pugi::xml_node qiv();
    void setFile(const QByteArray &bytes)
    {
        isFile = true;
        file = bytes;
    }
};

// Reply for a request no handler takes: each section of the request comes
// back with command "ERROR" and the reason; a request without sections gets
// one "error" section.
void ErrorReply(const Request &request, Reply &reply, const QString &reason);
