/*
 * Stands in for the real frames so that tests can check which frame the main window called, in
 * what order and with which arguments. RegisterRecordingFrames puts one factory under every name
 * in the frame table; the frames it makes append a text line to the shared HookLog for each call,
 * and a test picks out one hook's lines with LogOf. Registration must come before the window
 * builds its layout. The globals outlast a test, so they need resetting between tests.
 */
#pragma once
// Frames for the main window tests: every hook records its call in a log
// ("pCreate FrameDriverList1"); key hooks take the keys scripted in takeKeys.
#include "shell/FrameRegister.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

inline QStringList HookLog;
inline QList<int> KeysTaken;          // codes (or characters) the frames took
inline bool FramesTakeKeys = false;   // key hooks answer true
inline std::function<void()> OnAvailableRefresh;  // run inside pDrivAvailableRefresh

class TRecordingFrame : public QWidget, public TFrameCalls
{
public:
    explicit TRecordingFrame(QWidget *owner) : QWidget(owner) { setAutoFillBackground(true); }
    void updateCompliant(const QList<int> &required) override
    {
        QStringList codes;
        for (int c : required)
            codes << QString::number(c);
        HookLog << QStringLiteral("updateCompliant %1 %2").arg(objectName(), codes.join(QLatin1Char(',')));
    }
    void RefigureClear() override { HookLog << QStringLiteral("RefigureClear ") + objectName(); }
    // One fixed hidden driver lets a test tell whether the window asked this frame or answered
    // without it.
    bool VisibleDriver(int drno) override { return drno != 13; }
};

inline QString NameOf(QObject *o)
{
    return o ? o->objectName() : QStringLiteral("?");
}

inline TFrameMade MakeRecordingFrame(QWidget *owner)
{
    auto *f = new TRecordingFrame(owner);
    TFrameMade m;
    m.frame = f;
    TCallbackRegister &h = m.hooks;
    h.obj = f;
    h.pCreate = [](QWidget *parent, QObject *obj) {
        // The name is read at the time of the call, so a line shows the frame's name only if it
        // was set before the hook ran.
        HookLog << QStringLiteral("pCreate %1 %2").arg(NameOf(obj), parent ? parent->metaObject()->className() : "");
        return true;
    };
    h.pDestroy = [](QObject *obj) { HookLog << QStringLiteral("pDestroy ") + NameOf(obj); return true; };
    h.pRefresh = [](QObject *obj) { HookLog << QStringLiteral("pRefresh ") + NameOf(obj); return true; };
    // The character is logged before the code, and 0 stands for the one not given. Both arrive by
    // reference and are left unchanged; only the return value says that the key was taken.
    h.pKeypress = [](QObject *obj, QChar &ch, quint16 &code, Qt::KeyboardModifiers) {
        HookLog << QStringLiteral("pKeypress %1 %2 %3").arg(NameOf(obj)).arg(ch.unicode()).arg(code);
        if (FramesTakeKeys)
            KeysTaken << (code ? int(code) : int(ch.unicode()));
        return FramesTakeKeys;
    };
    h.pShowJob = [](QObject *obj, TListJob *row, bool, bool) {
        HookLog << QStringLiteral("pShowJob %1 %2").arg(NameOf(obj)).arg(row ? 1 : 0);
        return true;
    };
    h.pShowJobByNo = [](QObject *obj, int book, int bday, bool) {
        HookLog << QStringLiteral("pShowJobByNo %1 %2 %3").arg(NameOf(obj)).arg(book).arg(bday);
        return true;
    };
    h.pResize = [](QWidget *, QObject *obj) { HookLog << QStringLiteral("pResize ") + NameOf(obj); return true; };
    h.pSelectDriver = [](QObject *obj, int drno) {
        HookLog << QStringLiteral("pSelectDriver %1 %2").arg(NameOf(obj)).arg(drno);
        return true;
    };
    h.pSelectJob = [](QObject *obj, int book, int bday) {
        HookLog << QStringLiteral("pSelectJob %1 %2 %3").arg(NameOf(obj)).arg(book).arg(bday);
        return true;
    };
    h.pFormMoved = [](QObject *obj) { HookLog << QStringLiteral("pFormMoved ") + NameOf(obj); };
    h.pMessageToDriver = [](QObject *obj, int drno, int maxid) {
        HookLog << QStringLiteral("pMessageToDriver %1 %2 %3").arg(NameOf(obj)).arg(drno).arg(maxid);
    };
    h.pDrivAvailableRefresh = [](QObject *obj, int n) {
        HookLog << QStringLiteral("pDrivAvailableRefresh %1 %2").arg(NameOf(obj)).arg(n);
        // Runs after the line is logged, so a nested broadcast would show up behind the outer one.
        if (OnAvailableRefresh)
            OnAvailableRefresh();
        return true;
    };
    h.pAllocateDateChange = [](QObject *obj, double d) {
        HookLog << QStringLiteral("pAllocateDateChange %1 %2").arg(NameOf(obj)).arg(d);
        return true;
    };
    h.pDriverStatusRefresh = [](QObject *obj) {
        HookLog << QStringLiteral("pDriverStatusRefresh ") + NameOf(obj);
        return true;
    };
    return m;
}

// Registers the recording factory for every frame element.
inline void RegisterRecordingFrames()
{
    for (const TFrameElement &e : FrameElementTable())
        FrameRegistry.Register(QString::fromLatin1(e.element), MakeRecordingFrame);
}

// The added space makes the hook name match whole: "pShowJob" does not pick up the lines of
// "pShowJobByNo".
inline QStringList LogOf(const QString &prefix)
{
    QStringList out;
    for (const QString &l : HookLog)
        if (l.startsWith(prefix + QLatin1Char(' ')))
            out << l;
    return out;
}
