#include "screens/zones/ZoneEditingHold.h"

#include <QLabel>

void TZoneEditingHold::Hold(QWidget *dialog, const QWidget *cancel)
{
    m_dialog = dialog;
    m_cancel = cancel;
    m_held.clear();
    if (!dialog)
        return;
    // Parents come before their children: a control inside one held is held
    // with it. A label is read, not used; one already disabled stays as it is.
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (w->isWindow() || qobject_cast<QLabel *>(w) || w == cancel || (cancel && w->isAncestorOf(cancel)) ||
            !w->isEnabled())
            continue;
        w->setEnabled(false);
        m_held.append(w);
    }
}

void TZoneEditingHold::Release()
{
    for (const QPointer<QWidget> &w : std::as_const(m_held))
        if (w)
            w->setEnabled(true);
    m_held.clear();
    if (!m_dialog)
        return;
    // The focus the held controls could not take went to Cancel, or nowhere.
    QWidget *focus = m_dialog->focusWidget();
    if (focus && focus != m_cancel)
        return;
    for (QWidget *w = m_dialog->nextInFocusChain(); w && w != m_dialog; w = w->nextInFocusChain())
        if (m_dialog->isAncestorOf(w) && w != m_cancel && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(m_dialog)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}
