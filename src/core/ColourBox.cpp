/*
 * A combo box of colours in which each entry holds its TColor as item data, except the closing
 * "Custom..." entry, which holds none. Code that tells colours from that entry relies on it
 * staying last. lastIndex keeps the latest colour entry, which the prompt starts from and a
 * cancelled prompt returns to.
 */
#include "core/ColourBox.h"

#include "platform/InputPrompt.h"

#include <QPainter>
#include <QPixmap>


// Values hold red in the lowest byte and blue in the highest: Sky Blue 0xF0CAA6 is red A6, green
// CA, blue F0.
const QList<TNamedColour> &NamedColours()
{
    static const QList<TNamedColour> colours{
        {"Black", 0x000000},     {"Maroon", 0x000080},      {"Green", 0x008000},
        {"Olive", 0x008080},     {"Navy", 0x800000},        {"Purple", 0x800080},
        {"Teal", 0x808000},      {"Gray", 0x808080},        {"Silver", 0xC0C0C0},
        {"Red", 0x0000FF},       {"Lime", 0x00FF00},        {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},      {"Fuchsia", 0xFF00FF},     {"Aqua", 0xFFFF00},
        {"White", 0xFFFFFF},     {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6},
        {"Cream", 0xF0FBFF},     {"Med Gray", 0xA4A0A0},
    };
    return colours;
}

QString ColourDisplayName(TColor colour)
{
    if (colour == clNone)
        return QStringLiteral("None");
    for (const TNamedColour &c : NamedColours())
        if (c.colour == colour)
            return QLatin1String(c.name);
    return QStringLiteral("Custom");
}

QIcon ColourSwatch(TColor colour)
{
    if (colour == clNone)
        return QIcon();
    QPixmap swatch(14, 14);
    swatch.fill(ColorToQColor(colour));
    // A one-pixel outline of width 13 covers pixels 0 to 13, the very edge of the 14-pixel swatch.
    QPainter(&swatch).drawRect(0, 0, 13, 13);
    return QIcon(swatch);
}

namespace {
const QString CustomEntry = QStringLiteral("Custom...");
}

TColourBox::TColourBox(QWidget *parent)
    : QComboBox(parent)
{
    setMaxVisibleItems(24);
    addItem(QStringLiteral("None"), QVariant(qint64(clNone)));
    for (const TNamedColour &c : NamedColours())
        addItem(ColourSwatch(c.colour), QLatin1String(c.name), QVariant(qint64(c.colour)));
    addItem(CustomEntry);
    connect(this, &QComboBox::activated, this, &TColourBox::Activated);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < count() - 1)
            lastIndex = i;
    });
}

void TColourBox::setColour(TColor c)
{
    int i = findData(QVariant(qint64(c)));
    if (i < 0) {
        // With the 22 starting entries "Custom..." is at 21; the new colour takes 21 and pushes it
        // to 22.
        i = count() - 1; // before "Custom..."
        insertItem(i, ColourSwatch(c), ColourDisplayName(c), QVariant(qint64(c)));
    }
    setCurrentIndex(i);
}

TColor TColourBox::colour() const
{
    // Data is invalid on "Custom..." or with nothing selected; both read as clNone.
    const QVariant v = currentData();
    return v.isValid() ? TColor(v.toLongLong()) : clNone;
}

void TColourBox::Activated(int index)
{
    // The activated signal comes from the user's choice only, so setColour never opens the prompt.
    if (index != count() - 1)
        return;
    TColor c = lastIndex >= 0 ? TColor(itemData(lastIndex).toLongLong()) : clNone;
    if (PromptColour(QStringLiteral("Colour"), c))
        setColour(c);
    else
        setCurrentIndex(lastIndex);
}
