#pragma once
// How a window hands the keys typed in it to its key hook (the main window's
// own, and the frame's of the floating frame window and of the driver
// details window), so that one key is one action:
//   * a key event reaches the hook once, at its first receiver in the
//     window (an unused key travels on to the parents), even when the hook
//     opened a box whose own keys went by in the meantime;
//   * a key's release reaches the hook only when the window had its press:
//     a box answered with Return closes on the press, and the release then
//     comes to the window under it, which never had the key;
//   * an auto-repeated release is no key of its own.
// The window's application event filter hands every event to Feed.
//
// Which receiver is a key's first: an event the platform sends (every key
// the despatcher types) is spontaneous at its first receiver only, Qt
// taking the flag off once a receiver has had it. One the program sends
// itself is known by what the feed noted of the events it handed on: the
// same event (its address, kind, key, modifiers and repeat) at the parent
// of the control it last stood at. A key press on its way in (its shortcut
// override comes first) and a new event at a noted address end what was
// noted of them, so no later key at a reused address is taken for an
// earlier one travelling on.
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

class TFrameKeyFeed
{
public:
    enum class TKeyStep { Press, Release };
    // The frame's hook for one step of a key; true when it took the key
    // (the event goes no further).
    using THook = std::function<bool(TKeyStep, const QKeyEvent &)>;

    explicit TFrameKeyFeed(QWidget *window) : m_window(window) {}
    // Hands `event`, reaching `watched`, to the hook when it is a key step
    // of the window's; true when the hook took it. A shortcut override is
    // noted, never handed on.
    bool Feed(QObject *watched, QEvent *event, const THook &hook);

private:
    // A key event the hook had and did not take, and the control it stands
    // at as it travels on to the parents.
    struct TOnItsWay {
        const QEvent *event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat = false;
        QPointer<QWidget> at;
    };
    bool TravelsOn(const QKeyEvent &key, QWidget *w);
    void Note(const QKeyEvent &key, QWidget *w);

    QWidget *m_window;
    QSet<int> m_pressed;  // the keys pressed in the window, not released yet
    std::vector<TOnItsWay> m_onItsWay;
};

// The character a key press hands the frames' key hooks: a printable one,
// and Enter and Backspace, which the lists read too (a driver number and
// Enter pre-allocates; Backspace takes back a digit). False for none.
bool FrameCharacter(const QKeyEvent &key, QChar &ch);
