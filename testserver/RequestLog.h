#pragma once
// Every request the server receives, appended to a file as one JSON object per
// line (module, session, content types, body as text and as base64; the
// tests' own "testcontrol" requests without their body), flushed at once so a
// test can read what the console sent as soon as it has its reply.
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

struct Request;

class RequestLog
{
public:
    bool open(const QString &path);
    void append(const Request &request);
    // A request of the web port: module "web", its path and form fields.
    void appendWeb(const QString &path, const QList<QPair<QString, QString>> &fields);

private:
    QFile m_file;
    qint64 m_sequence = 0;
};
