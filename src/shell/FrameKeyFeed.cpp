#include "shell/FrameKeyFeed.h"

bool TFrameKeyFeed::Feed(QObject *watched, QEvent *event, const THook &hook)
{
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (w->window() != m_window) {
        // The key went to another window (a box, a dialog): its release
        // here, once that window closed, is no key of this window's.
        if (!key->isAutoRepeat())
            m_pressed.remove(key->key());
        return false;
    }
    // An unused key travels on to the parents: handed once.
    if (event == m_event && m_receiver && w == m_receiver->parentWidget()) {
        m_receiver = w;
        return false;
    }
    m_event = event;
    m_receiver = w;
    if (press)
        m_pressed.insert(key->key());
    else if (key->isAutoRepeat() || !m_pressed.remove(key->key()))
        return false;
    const bool took = hook(press ? TKeyStep::Press : TKeyStep::Release, *key);
    // A box the hook opened may have routed keys of its own meanwhile: this
    // event goes on from where it stands. A key taken goes no further, and
    // a later event at its address is another key.
    m_event = took ? nullptr : event;
    m_receiver = w;
    return took;
}

bool FrameCharacter(const QKeyEvent &key, QChar &ch)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const char16_t c = text.at(0).unicode();
    if ((c >= 32 && c != 127) || c == u'\r' || c == u'\b') {
        ch = text.at(0);
        return true;
    }
    return false;
}
