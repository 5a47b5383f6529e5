#include "frames/joblist/FramePanels.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

QHBoxLayout *AddFrameBody(QVBoxLayout *outer)
{
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);
    return body;
}

QFrame *NewOptionsPanel(QWidget *frame, int width)
{
    auto *panel = new QFrame(frame);
    panel->setObjectName(QStringLiteral("OptionsPanel"));
    panel->setFixedWidth(width);
    return panel;
}

QWidget *AddOptionsScroll(QFrame *panel)
{
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("OptionsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    panelLayout->addWidget(scroll);
    auto *optionsBody = new QWidget(scroll);
    optionsBody->setObjectName(QStringLiteral("OptionsBody"));
    scroll->setWidget(optionsBody);
    return optionsBody;
}

void SlideOptionsPanel(QFrame *panel, int target)
{
    for (int w = panel->width(); w != target;) {
        w = target > w ? std::min(target, w + 40) : std::max(target, w - 40);
        panel->setFixedWidth(w);
        QCoreApplication::processEvents();
    }
    panel->setFixedWidth(target);
}
