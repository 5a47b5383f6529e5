#pragma once
// A window's download (a file fetched on its link) failing each way the test
// server can make it fail, for a table of cases through the window's own
// action: refused (with an empty reply, and with the server's refusal in
// place of the file), no reply, cut short, cancelled by the despatcher as it
// comes, and asked for again while the link still waits for the first (which
// then comes whole). Each failure is said as "Unable to download file" with
// its reason.
#include "GuiWait.h"
#include "TestServer.h"

#include "core/TFQivP.h"
#include "platform/DownloadProgress.h"
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The download progress window shown, other than `besides` (one begun
// inside another's wait shows a window of its own); null when none is.
inline QDialog *ShownDownloadProgress(const QWidget *besides = nullptr)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("DownloadProgress") && w->isVisible() && w != besides)
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

struct DownloadFailureCase
{
    const char *name;
    QString control;     // the fault scripted for the download's request
    bool cancel = false; // the despatcher cancels the download as it comes
    bool again = false;  // the action asked for again while the link waits
    QString reason;      // said after "Unable to download file"
    // The message box the case must bring up.
    QStringList Said() const { return {QStringLiteral("Unable to download file\r\n") + reason}; }
};

// The cases for a request of `element` to `module`.
inline QList<DownloadFailureCase> DownloadFailureCases(const QString &module, const QString &element)
{
    const QString m = QStringLiteral("module=\"%1\"").arg(module);
    return {
        {"refused", QStringLiteral("<refuse %1 element=\"%2\" reason=\"file withheld\"/>").arg(m, element), false, false,
         QStringLiteral("no reply from the server")},
        {"refused in its reply",
         QStringLiteral("<reply %1><qiv><%2 STATUS=\"ERROR\" REASON=\"file withheld\"/></qiv></reply>").arg(m, element),
         false, false, QStringLiteral("file withheld")},
        {"no reply", QStringLiteral("<close %1/>").arg(m), false, false, QStringLiteral("no reply from the server")},
        {"cut short", QStringLiteral("<close %1 when=\"middle\"/>").arg(m), false, false,
         QStringLiteral("the download was cut short")},
        {"cancelled", QStringLiteral("<drip %1 first=\"4\"/>").arg(m), true, false,
         QStringLiteral("the download was cancelled")},
        {"link busy", QStringLiteral("<drip %1 first=\"4\"/>").arg(m), false, true,
         QStringLiteral("the link to the server is busy")},
    };
}

// Runs `act`, the window's action downloading on `link`, under the case's
// fault: the texts of the message boxes it brought up. A reply the server
// holds is let go once the action asked for again has returned (and at the
// end, whatever happened).
inline QStringList RunDownloadFailure(TestServer &server, TFQivP *link, const DownloadFailureCase &c,
                                      const std::function<void()> &act)
{
    if (!server.control(c.control))
        return {QStringLiteral("<the fault was not scripted>")};
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    ScriptedDownloadAnswerer progress(c.cancel);
    StepWhen again([&] { return c.again && link->busy; },
                   [&] {
                       act();
                       server.control(QStringLiteral("<release/>"));
                   });
    act();
    server.control(QStringLiteral("<release/>"));
    return answers.texts();
}
