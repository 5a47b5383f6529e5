/*
 * Builds the parts a list frame is laid out from: outer column, heading, body row, grid and
 * sliding options panel. The frame makes the outer column first, since the heading and the body
 * row are added to it in call order. The widgets and layouts made here end up with Qt parents,
 * which delete them.
 */
#include "frames/joblist/FramePanels.h"

#include "core/Themes.h"
#include "platform/LoopWait.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

QVBoxLayout *NewColumnLayout(QWidget *frame, int margin, int spacing)
{
    // Constructed on the frame, the layout becomes the frame's own, so the frame must not have one
    // yet.
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(spacing);
    return outer;
}

TJobGrid *NewJobGrid(QWidget *frame, const QString &name)
{
    auto *grid = new TJobGrid(frame);
    grid->setObjectName(name);
    SetTag(grid, ThemeTagGrid);
    return grid;
}

void SetGridFontSize(QTableView *grid, int pointSize)
{
    QFont f = grid->font();
    f.setPointSize(pointSize);
    grid->setFont(f);
    // The row height follows the font by hand: 9 points give rows of 18 pixels.
    grid->verticalHeader()->setDefaultSectionSize(2 * pointSize);
}

QHBoxLayout *AddFrameBody(QVBoxLayout *outer)
{
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The stretch of 1 gives the body the spare height; the heading is added without stretch.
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
    // The body follows the scroll area's width, so with the horizontal bar off only the height
    // scrolls. The caller gives the body its layout.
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
    // From 0 to 190 the widths are 40, 80, 120, 160, 190; min and max stop the last step from
    // overshooting, so the loop ends. Handlers run between steps, and `w` is held locally so that
    // they cannot upset the count.
    for (int w = panel->width(); w != target;) {
        w = target > w ? std::min(target, w + 40) : std::max(target, w - 40);
        panel->setFixedWidth(w);
        RunPendingEvents();
    }
    // Fixes the width also when the panel already had it and the loop never ran.
    panel->setFixedWidth(target);
}

QToolButton *AddFrameTitle(QWidget *frame, QVBoxLayout *outer, const QString &caption, QLabel **label,
                           QHBoxLayout **row)
{
    auto *title = new QFrame(frame);
    title->setObjectName(QStringLiteral("TitlePanel"));
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(2, 2, 2, 2);
    auto *toggle = new QToolButton(title);
    toggle->setObjectName(QStringLiteral("SpeedButton2"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setText(QStringLiteral("..."));
    titleRow->addWidget(toggle);
    auto *text = new QLabel(caption, title);
    titleRow->addWidget(text, 1);
    outer->addWidget(title);
    if (label)
        *label = text;
    if (row)
        *row = titleRow;
    return toggle;
}

void KeepFrameUsable(QWidget *frame)
{
    // A frame of 8 by 300 becomes 12 by 300. The new size is above the limit of 10, so the resize
    // this causes does not lead to another.
    if (frame->width() < 10 || frame->height() < 10)
        frame->resize(std::max(frame->width(), 12), std::max(frame->height(), 12));
}
