#pragma once
// A modal dialog closed while the request it sends as it opens waits, and
// what then becomes of the action that opened it.
//
// The server holds the opening request's reply (its header sent, its body
// held: `<drip first="0"/>`, refused too when the case says so); once it
// holds it the dialog is closed (its close box, its Cancel button or
// Escape), and the reply is let go (coming, or refused) or left to run out
// the request's own time-out. The action must then return: exec ended with
// the close. One that has not returned well after (30 s past the reply, or
// past the time-out) hangs on its dialog's exec: the case says so and ends
// it, showing the hidden dialog again and rejecting it, so that no test
// hangs for good.
//
//     const TClosedWhileOpening r = CloseWhileOpening<TFMyDialog>(*server, hold, how, [](TFMyDialog &d) {
//         return d.CancelButton; }, [&] { opened = ShowMyDialog(...); });
//     EXPECT_TRUE(r.closed);
//     EXPECT_TRUE(r.returned) << "the action hung on the dialog it opened";
#include "GuiWait.h"
#include "TestServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

// How the despatcher closes the dialog.
enum class DialogGoes { CloseBox, CancelButton, Escape };
// What the opening request's reply does after the close.
enum class ReplyThen { Comes, Refused, TimesOut };

inline std::string CaseName(DialogGoes goes, ReplyThen then)
{
    const char *g = goes == DialogGoes::CloseBox ? "close box" : goes == DialogGoes::CancelButton ? "Cancel" : "Escape";
    const char *t = then == ReplyThen::Comes ? "the reply comes" : then == ReplyThen::Refused ? "refused" : "timed out";
    return std::string(g) + ", " + t;
}

// The opening request a case holds.
struct TOpeningRequest {
    QString module;       // its module
    QString telling;      // a text its request holds ("<mobmess"), telling it from others of the module
    QString refusal;      // the server's refusal of it (a <refuse .../> control)
    int timeoutSeconds;   // its own time-out
};

struct TClosedWhileOpening {
    bool closed = false;    // the dialog was closed while its request was held
    bool returned = false;  // the action returned by itself
};

// The dialog of type T shown, if any.
template <class T>
T *ShownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Whether the server has logged the opening request (and so holds it).
inline bool OpeningRequestHeld(TestServer &server, const TOpeningRequest &request)
{
    for (const TestServer::Logged &l : server.requests(request.module))
        if (l.text.contains(request.telling))
            return true;
    return false;
}

// Runs `open`, which opens a dialog of type T with exec and returns once
// exec has, and closes that dialog by `goes` while its opening request
// waits; `cancel` names the dialog's Cancel (or Close) button.
template <class T>
TClosedWhileOpening CloseWhileOpening(TestServer &server, const TOpeningRequest &request, DialogGoes goes,
                                      ReplyThen then, const std::function<QAbstractButton *(T &)> &cancel,
                                      const std::function<void()> &open)
{
    TClosedWhileOpening result;
    server.clearRequests();
    if (then == ReplyThen::Refused && !server.control(request.refusal)) {
        ADD_FAILURE() << "the refusal was not scripted";
        return result;
    }
    if (!server.control(QStringLiteral("<drip module=\"%1\" first=\"0\"/>").arg(request.module))) {
        ADD_FAILURE() << "the reply was not held";
        return result;
    }
    QPointer<T> dialog;
    const auto shown = [] { return ShownDialog<T>(); };
    const auto held = [&] { return OpeningRequestHeld(server, request); };
    // Past this the action hangs on its dialog (or the request was never
    // held): the dialog, shown again if hidden, is rejected.
    bool ended = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setInterval(request.timeoutSeconds * 1000 + 60000);
    QObject::connect(&limit, &QTimer::timeout, &limit, [&] {
        ended = true;
        if (T *d = dialog ? dialog.data() : shown()) {
            d->show();
            d->reject();
        }
    });
    StepWhen close([&] { return shown() && held(); },
                   [&] {
                       dialog = shown();
                       switch (goes) {
                       case DialogGoes::CloseBox:
                           dialog->close();
                           break;
                       case DialogGoes::CancelButton:
                           QTest::mouseClick(cancel(*dialog), Qt::LeftButton);
                           break;
                       case DialogGoes::Escape: {
                           QWidget *focus = dialog->focusWidget();
                           QTest::keyClick(focus ? focus : dialog.data(), Qt::Key_Escape);
                           break;
                       }
                       }
                       result.closed = dialog && !dialog->isVisible();
                       if (then != ReplyThen::TimesOut && !server.control(QStringLiteral("<release/>")))
                           ADD_FAILURE() << "the reply was not let go";
                       limit.start((then == ReplyThen::TimesOut ? request.timeoutSeconds * 1000 : 0) + 30000);
                   });
    limit.start();
    open();
    limit.stop();
    result.returned = close.taken() && !ended;
    server.control(QStringLiteral("<reset/>"));
    return result;
}

// Runs `open`, which opens a dialog of type T with exec, with its opening
// request held: `waiting` looks at the dialog while the server holds the
// request, the reply is let go, and once `read` holds `done` looks at what
// the dialog shows and closes it. False (said) when the request was never
// held, or the dialog never showed what it read (or went and left its
// action hanging): then the dialog is rejected, so that the test goes on.
template <class T>
bool ShowsWhatItReads(TestServer &server, const TOpeningRequest &request, const std::function<void(T &)> &waiting,
                      const std::function<bool(T &)> &read, const std::function<void(T &)> &done,
                      const std::function<void()> &open)
{
    server.clearRequests();
    if (!server.control(QStringLiteral("<drip module=\"%1\" first=\"0\"/>").arg(request.module))) {
        ADD_FAILURE() << "the reply was not held";
        return false;
    }
    const auto shown = [] { return ShownDialog<T>(); };
    const auto held = [&] { return OpeningRequestHeld(server, request); };
    bool looked = false, ended = false;
    QPointer<T> dialog;
    StepWhen meanwhile([&] { return shown() && held(); },
                       [&] {
                           dialog = shown();
                           waiting(*dialog);
                           if (!server.control(QStringLiteral("<release/>")))
                               ADD_FAILURE() << "the reply was not let go";
                       });
    StepWhen after([&] { return meanwhile.taken() && shown() && read(*shown()); },
                   [&] {
                       looked = true;
                       done(*shown());
                   });
    QTimer limit;
    limit.setSingleShot(true);
    // A dialog that went meanwhile and still holds its action is shown again
    // and rejected, as CloseWhileOpening ends one.
    QObject::connect(&limit, &QTimer::timeout, &limit, [&] {
        ended = true;
        if (T *d = dialog ? dialog.data() : shown()) {
            d->show();
            d->reject();
        }
    });
    limit.start(request.timeoutSeconds * 1000 + 30000);
    open();
    limit.stop();
    server.control(QStringLiteral("<reset/>"));
    EXPECT_TRUE(meanwhile.taken()) << "the opening request was never held";
    EXPECT_TRUE(looked) << "the dialog never showed what it read";
    EXPECT_FALSE(ended) << "the dialog was left open";
    return meanwhile.taken() && looked && !ended;
}
