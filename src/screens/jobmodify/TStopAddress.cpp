/*
 * Builds one stop's box out of plain child widgets at fixed places and turns what the user does in
 * it into calls of the std::function members. Each of those is tested before it is called, so an
 * action nobody attached does nothing. Buttons and the pick-up mark report through Qt signals,
 * while clicks on the suburb and on the head are put together from press and release in
 * eventFilter(). Text goes in through SetAddress() or its parts and is read back with Title() and
 * Lines(); the widgets themselves are the only store.
 */
#include "screens/jobmodify/TStopAddress.h"

#include "model/TStop.h"
#include "screens/jobmodify/JobEditSession.h"
#include "core/Globals.h"
#include "core/Themes.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace {

// The box's own colour (red 211, green 227, blue 254) with black text and
// white address lines; in Dark Mode the theme's panel, text and input
// colours (TakeTheme, again on a theme switch).
const QColor kBoxColour(211, 227, 254);

struct BoxColours {
    QColor ground, text, lines, lineText;
};

// Reads the theme at each call and keeps nothing, so calling TakeTheme() again is enough after a
// switch. Theme 0 takes the theme's colours, any other value the fixed ones.
BoxColours ColoursInForce()
{
    if (CurrentTheme == 0)
        return {ThemeColour(12), ThemeColour(13), ThemeColour(6), ThemeColour(7)};
    return {kBoxColour, Qt::black, Qt::white, Qt::black};
}

QToolButton *BoxButton(QWidget *parent, const char *name, const QString &text, const QString &hint, QRect r)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setGeometry(r);
    // Without focus on click, the cursor stays in the address line being typed.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The object gets no Qt parent, so whoever creates it deletes it. Without withPickup the box is
// lower and pickup stays null, which is why SetAddress() tests it.
TStopAddress::TStopAddress(int left, QWidget *sb, int legno, bool withPickup)
{
    gb = new QGroupBox(sb);
    gb->setObjectName(QStringLiteral("StopBox%1").arg(legno));
    gb->setGeometry(left, 2, Width, withPickup ? HeightWithPickup : HeightWithoutPickup);
    gb->setAutoFillBackground(true);
    // Possible before the child widgets exist, because it touches gb alone; children made later
    // come under gb's style sheet.
    TakeTheme();
    gb->installEventFilter(this);

    QFont small = sb->font();
    suburb = new QLineEdit(gb);
    suburb->setObjectName(QStringLiteral("suburb"));
    suburb->setReadOnly(true);
    suburb->setFocusPolicy(Qt::NoFocus);
    suburb->setCursor(Qt::PointingHandCursor);
    suburb->setToolTip(QStringLiteral("Set Suburb"));
    // The lines' size, in bold: a whole suburb name fits the box.
    QFont suburbFont = sb->font();
    suburbFont.setBold(true);
    suburb->setFont(suburbFont);
    suburb->setGeometry(8, 1, 148, 23);
    suburb->installEventFilter(this);

    lbl = new QLabel(gb);
    lbl->setObjectName(QStringLiteral("lbl"));
    lbl->setFont(small);
    lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl->setGeometry(157, 2, 29, 18);
    ca = BoxButton(gb, "ca", QStringLiteral("C"), QStringLiteral("Fill In Customers Address"), QRect(188, 0, 22, 22));
    fa = BoxButton(gb, "fa", QStringLiteral("F"), QStringLiteral("Frequent Address Search"), QRect(211, 0, 22, 22));
    addToFreq = BoxButton(gb, "addToFreq", QStringLiteral("+"), QStringLiteral("Add To Frequent Addresses"),
                          QRect(234, 0, 22, 22));
    for (QToolButton *b : {ca, fa, addToFreq})
        b->setFont(small);
    for (int k = 0; k < 5; ++k) {
        auto *e = new QLineEdit(gb);
        e->setObjectName(QStringLiteral("edit%1").arg(k));
        e->setMaxLength(30);
        e->setFont(small);
        e->setFrame(false);
        // Tops fall at 27, 51, 75, 99 and 123; the last line ends at 144, just above the pick-up
        // mark at 146.
        e->setGeometry(8, FirstLineTop + 24 * k, 241, 21);
        edit[size_t(k)] = e;
    }
    if (withPickup) {
        pickup = new QCheckBox(QStringLiteral("Pickup at this stop"), gb);
        pickup->setObjectName(QStringLiteral("pickup"));
        pickup->setFont(small);
        pickup->setGeometry(100, 146, 150, 19);
        // clicked comes from the user and not from setChecked(), so filling the box in
        // SetAddress() does not call onPickup.
        connect(pickup, &QCheckBox::clicked, this, [this](bool on) {
            if (onPickup)
                onPickup(this, on);
        });
    }
    connect(fa, &QToolButton::clicked, this, [this] {
        if (onFrequentSearch)
            onFrequentSearch(this);
    });
    connect(ca, &QToolButton::clicked, this, [this] {
        if (onCustomerAddress)
            onCustomerAddress(this);
    });
    connect(addToFreq, &QToolButton::clicked, this, [this] {
        if (onAddToFrequent)
            onAddToFrequent(this);
    });
    gb->show();
}

// Deleting the box takes its child widgets with it.
TStopAddress::~TStopAddress() { delete gb; }

void TStopAddress::SetAddress(const TStop &stp, const QString &title, int legno, int legs)
{
    SetTitle(title);
    SetLines(JobEditSession::AddressLines(stp.SAddress));
    if (pickup)
        pickup->setChecked(stp.isPickup);
    SetNumber(legno, legs);
}

void TStopAddress::SetNumber(int legno, int legs) { lbl->setText(QStringLiteral("%1/%2").arg(legno).arg(legs)); }

void TStopAddress::TakeTheme()
{
    const BoxColours colours = ColoursInForce();
    QPalette pal = gb->palette();
    pal.setColor(QPalette::Window, colours.ground);
    pal.setColor(QPalette::WindowText, colours.text);
    pal.setColor(QPalette::ButtonText, colours.text);
    pal.setColor(QPalette::Button, colours.ground);
    pal.setColor(QPalette::Text, colours.lineText);
    pal.setColor(QPalette::Base, colours.lines);
    gb->setPalette(pal);
    // The arguments stand in the order ground, text, lines, line text for %1 to %4. The #suburb
    // rule is more specific than the QLineEdit rule before it, so the suburb keeps its border
    // while still taking the line colours.
    gb->setStyleSheet(QStringLiteral("QGroupBox { background: %1; color: %2; }"
                                     "QGroupBox::title { color: %2; }"
                                     "QLabel, QCheckBox, QToolButton { color: %2; background: transparent; }"
                                     "QLineEdit { color: %4; background: %3; border: none; }"
                                     "QLineEdit#suburb { border: 1px solid %2; font-weight: bold; }")
                          .arg(colours.ground.name(), colours.text.name(), colours.lines.name(),
                               colours.lineText.name()));
}

void TStopAddress::SetTitle(const QString &title)
{
    suburb->setText(title);
    // A title too long for the field then shows its beginning instead of its end; the tool tip
    // holds it whole.
    suburb->setCursorPosition(0);
    suburb->setToolTip(title.isEmpty() ? QStringLiteral("Set Suburb") : title);
}

QString TStopAddress::Title() const { return suburb->text(); }

QStringList TStopAddress::Lines() const
{
    QStringList lines;
    for (QLineEdit *e : edit)
        lines << e->text();
    return lines;
}

void TStopAddress::SetLines(const QStringList &lines)
{
    // value() gives an empty string past the end of the list: three lines given clear the fourth
    // and fifth field, and a sixth line is ignored.
    for (int k = 0; k < 5; ++k)
        edit[size_t(k)]->setText(lines.value(k));
}

int TStopAddress::left() const { return gb->x(); }
void TStopAddress::moveTo(int left) { gb->move(left, gb->y()); }
void TStopAddress::moveBy(int dx) { gb->move(gb->x() + dx, gb->y()); }
void TStopAddress::raise() { gb->raise(); }

// Watches gb and suburb and always hands the event on, so both widgets still handle it themselves.
bool TStopAddress::eventFilter(QObject *watched, QEvent *event)
{
    // A click is a press and its release on the same place: a release alone
    // (the end of a double click that closed a window above) asks nothing.
    if ((watched == gb || watched == suburb) && event->type() == QEvent::MouseButtonPress)
        pressedOn_ = watched;
    if ((watched == gb || watched == suburb) && event->type() == QEvent::MouseButtonRelease) {
        const bool pressedHere = pressedOn_ == watched;
        // Forgotten at every release, so one press can answer for one click at most.
        pressedOn_ = nullptr;
        if (!pressedHere)
            return QObject::eventFilter(watched, event);
        auto *m = static_cast<QMouseEvent *>(event);
        const auto *w = static_cast<QWidget *>(watched);
        const QPoint at = m->position().toPoint();
        // On the box: its head only, above the address lines.
        const bool head = watched == suburb || at.y() < FirstLineTop;
        // Positions are relative to the watched widget: on the box y = 26 still counts as head, y
        // = 27 does not. A release dragged outside the widget is no click.
        if (m->button() == Qt::LeftButton && w->rect().contains(at) && head && onSuburbClick)
            onSuburbClick(this);
    }
    return QObject::eventFilter(watched, event);
}
