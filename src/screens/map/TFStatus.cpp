/*
 * Shows a long run's progress in a small dialog that stays on top, centred over its owner if it
 * has one.
 */
#include "screens/map/TFStatus.h"

#include "core/Themes.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFStatus::TFStatus(QWidget *owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FStatus"));
    setWindowTitle(QStringLiteral("Status"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new QProgressBar(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    // Sized before the move, since the centring takes half of this size.
    resize(320, 80);
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
    ApplyTheme(this);
}

void TFStatus::SetProgress(const QString &text, int value, int maximum)
{
    Label1->setText(text);
    // Range first: QProgressBar ignores a value outside its range.
    ProgressBar1->setRange(0, maximum);
    ProgressBar1->setValue(value);
}
