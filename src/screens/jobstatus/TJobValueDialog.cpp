/*
 * Builds a modal tool window with job labels on the left and one edit box on the right, and runs a
 * caller-supplied command on the box's text. The constructor makes empty labels; the caller fills
 * them and sets apply before showing the dialog. PlaceAt keeps the wanted point, and the first
 * show uses it again once the window has its final size. Ok calls apply, which can leave its
 * reason in the shared DCLastError, and the dialog is accepted unless apply returns false.
 */
#include "screens/jobstatus/TJobValueDialog.h"

#include "commands/DespatchRequest.h"
#include "core/Themes.h"
#include "platform/MessageDialog.h"

#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The minimum width holds the value column open while a label is still empty.
QLabel *ValueLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(120);
    return l;
}

} // namespace

TJobValueDialog::TJobValueDialog(const Config &config, QWidget *parent)
    : QDialog(parent, Qt::Tool), failure_(config.failure)
{
    setWindowTitle(config.caption);
    setModal(true);
    auto *outer = new QHBoxLayout(this);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout(panel);
    auto *title = new QLabel(QStringLiteral("Job Details"), panel);
    title->setObjectName(QStringLiteral("PanelTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    form->addRow(title);
    JobNumber = ValueLabel(panel, "JobNumber");
    CustomerName = ValueLabel(panel, "CustomerName");
    ServiceCode = ValueLabel(panel, "ServiceCode");
    PickupSuburb = ValueLabel(panel, "PickupSuburb");
    DeliverySuburb = ValueLabel(panel, "DeliverySuburb");
    form->addRow(QStringLiteral("Job Number :"), JobNumber);
    form->addRow(QStringLiteral("Customer :"), CustomerName);
    form->addRow(QStringLiteral("Service Code :"), ServiceCode);
    // Without this row CurrentVehicleCode stays null, so test the pointer before setting its text.
    if (config.currentVehicle) {
        CurrentVehicleCode = ValueLabel(panel, "CurrentVehicleCode");
        form->addRow(QStringLiteral("Current Vehicle :"), CurrentVehicleCode);
    }
    form->addRow(QStringLiteral("Pickup Suburb :"), PickupSuburb);
    form->addRow(QStringLiteral("Delivery Suburb :"), DeliverySuburb);
    outer->addWidget(panel);

    auto *right = new QVBoxLayout;
    Heading = new QLabel(config.heading, this);
    Heading->setObjectName(QStringLiteral("Heading"));
    Heading->setFont(bold);
    right->addWidget(Heading);
    auto *boxLabel = new QLabel(config.boxLabel, this);
    boxLabel->setObjectName(QStringLiteral("BoxLabel"));
    right->addWidget(boxLabel);
    Value = new QLineEdit(this);
    // The caller must set maxLength: the Config default of 0 gives a box that takes no characters.
    Value->setMaxLength(config.maxLength);
    right->addWidget(Value);
    right->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    // With auto-default off on both buttons, moving the focus to Cancel does not make it the
    // default in place of Ok.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    right->addLayout(buttons);
    outer->addLayout(right, 1);

    connect(Button1, &QPushButton::clicked, this, &TJobValueDialog::okClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(config.client);
    if (config.theme)
        ApplyTheme(this);
}

void TJobValueDialog::PlaceAt(QPoint pt)
{
    placeAt_ = pt;
    place();
}

void TJobValueDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore from minimised, are skipped so that a window the user
    // has moved or resized stays as it is.
    if (!event->spontaneous()) {
        // The job's texts whole (a client's full name is wider than the
        // panel's design width): the dialog widens to them, to the screen's
        // width at most.
        const int wants = sizeHint().width();
        if (wants > width()) {
            const QScreen *on = screen();
            resize(on ? std::min(wants, on->availableGeometry().width()) : wants, height());
        }
        // Placed after the resize, because a height measured by an earlier PlaceAt may predate the
        // final layout.
        place();
    }
}

void TJobValueDialog::place()
{
    if (!placeAt_)
        return;
    const QPoint pt = *placeAt_;
    QScreen *screen = QGuiApplication::screenAt(pt);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // QRect::bottom() is the last row inside the screen, so 1 is added: a screen of 1080 rows
    // starting at 0 gives 1079, then 1080.
    const int screenBottom = screen ? screen->geometry().bottom() + 1 : pt.y() + height();
    const int h = frameGeometry().height();
    // With pt.y() 900, a frame 300 high and a screen bottom of 1080, 1200 is too low and the top
    // becomes 780. The X is not adjusted.
    const int top = pt.y() + h > screenBottom ? screenBottom - h : pt.y();
    move(pt.x(), top);
}

void TJobValueDialog::okClick()
{
    // Cleared first so that a reason left by an earlier command is not shown for this one.
    DCLastError.clear();
    if (apply && !apply(Value->text())) {
        ShowErrorMessage(DCLastError.isEmpty() ? failure_ : failure_ + QLatin1Char('\r') + DCLastError);
        return;
    }
    accept();
}
