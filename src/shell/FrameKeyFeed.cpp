#include "shell/FrameKeyFeed.h"

#include <algorithm>

namespace {

// Events noted at most: more than a key within a key within a key, each in
// a wait of its own, never come; past it the oldest goes.
constexpr size_t kMostNoted = 16;

} // namespace

bool TFrameKeyFeed::Feed(QObject *watched, QEvent *event, const THook &hook)
{
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::KeyPress;
    if (!press && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (w->window() != m_window) {
        // The key went to another window (a box, a dialog): its release
        // here, once that window closed, is no key of this window's.
        if (type != QEvent::ShortcutOverride && !key->isAutoRepeat())
            m_pressed.remove(key->key());
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // A press of this key is on its way in: no event of the key noted
        // before is still travelling on.
        std::erase_if(m_onItsWay, [&](const TOnItsWay &e) { return e.key == key->key(); });
        return false;
    }
    // An unused key travels on to the parents: handed once.
    if (TravelsOn(*key, w))
        return false;
    // A new event: whatever was noted at its address has ended.
    std::erase_if(m_onItsWay, [&](const TOnItsWay &e) { return e.event == event || !e.at; });
    if (press)
        m_pressed.insert(key->key());
    else if (key->isAutoRepeat() || !m_pressed.remove(key->key())) {
        Note(*key, w);
        return false;
    }
    const bool took = hook(press ? TKeyStep::Press : TKeyStep::Release, *key);
    // A box the hook opened may have routed keys of its own meanwhile: this
    // event goes on from where it stands. A key taken goes no further.
    if (!took)
        Note(*key, w);
    return took;
}

bool TFrameKeyFeed::TravelsOn(const QKeyEvent &key, QWidget *w)
{
    if (key.spontaneous())
        return false;
    for (TOnItsWay &e : m_onItsWay)
        if (e.event == &key && e.type == key.type() && e.key == key.key() && e.modifiers == key.modifiers()
            && e.autoRepeat == key.isAutoRepeat() && e.at && w == e.at->parentWidget()) {
            e.at = w;
            return true;
        }
    return false;
}

void TFrameKeyFeed::Note(const QKeyEvent &key, QWidget *w)
{
    if (m_onItsWay.size() >= kMostNoted)
        m_onItsWay.erase(m_onItsWay.begin());
    m_onItsWay.push_back({&key, key.type(), key.key(), key.modifiers(), key.isAutoRepeat(), w});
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
