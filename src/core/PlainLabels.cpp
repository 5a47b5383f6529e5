/*
 * Switches labels still on Qt's automatic text format to plain text: at once for those in a given
 * window, and through an application-wide event filter for others when they are polished.
 */
#include "core/PlainLabels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace {

void MakePlain(QLabel *label)
{
    if (label && label->textFormat() == Qt::AutoText)
        label->setTextFormat(Qt::PlainText);
}

// Watches the application's events for a label being prepared for showing.
class TPlainLabelWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            MakePlain(qobject_cast<QLabel *>(watched));
        // False lets the event go on to its widget.
        return false;
    }
};

} // namespace

void MakeLabelsPlain(QWidget *window)
{
    static TPlainLabelWatch *watch = nullptr;
    // Without an application object nothing is installed, and a later call tries again.
    if (!watch && QCoreApplication::instance()) {
        watch = new TPlainLabelWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }
    if (!window)
        return;
    MakePlain(qobject_cast<QLabel *>(window));
    for (QLabel *label : window->findChildren<QLabel *>())
        MakePlain(label);
}
