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
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class TFrameKeyFeed
{
public:
    enum class TKeyStep { Press, Release };
    // The frame's hook for one step of a key; true when it took the key
    // (the event goes no further).
    using THook = std::function<bool(TKeyStep, const QKeyEvent &)>;

    explicit TFrameKeyFeed(QWidget *window) : m_window(window) {}
    // Hands `event`, reaching `watched`, to the hook when it is a key step
    // of the window's; true when the hook took it.
    bool Feed(QObject *watched, QEvent *event, const THook &hook);

private:
    QWidget *m_window;
    QSet<int> m_pressed;  // the keys pressed in the window, not released yet
    QEvent *m_event = nullptr;
    QPointer<QWidget> m_receiver;
};

// The character a key press hands the frames' key hooks: a printable one,
// and Enter and Backspace, which the lists read too (a driver number and
// Enter pre-allocates; Backspace takes back a digit). False for none.
bool FrameCharacter(const QKeyEvent &key, QChar &ch);
