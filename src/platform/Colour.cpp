/*
 * Converts between TColor numbers, which hold red in the lowest byte, and QColor, looking system
 * colours up in a kept palette.
 */
#include "platform/Colour.h"

#include <QGuiApplication>
#include <QPalette>

QColor ColorToQColor(TColor colour)
{
    if (colour == clNone || colour == clDefault)
        return QColor();
    const std::uint32_t v = static_cast<std::uint32_t>(colour);
    // A top byte of FF marks a system colour whose low byte is its index: 0xFF00000F is index 15,
    // the button face.
    if (v & 0xFF000000u) {
        if ((v & 0xFF000000u) != 0xFF000000u)
            return QColor();   // not a colour value
        const QPalette &palette = SystemPalette();
        switch (v & 0xFF) {
        case 5: return palette.color(QPalette::Base);               // window (input) background
        case 8: return palette.color(QPalette::Text);               // window text
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);            // button face
        case 18: return palette.color(QPalette::ButtonText);
        default: return palette.color(QPalette::Window);
        }
    }
    // 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

const QPalette &SystemPalette()
{
    static QPalette system;
    static bool kept = false;
    // The palette is kept from the first call made with an application present; until then each
    // call reads it afresh.
    if (!kept && qGuiApp) {
        system = QGuiApplication::palette();
        kept = true;
    }
    if (!kept)
        system = QGuiApplication::palette();
    return system;
}

TColor QColorToColor(const QColor &colour)
{
    // An invalid colour would otherwise come out as black.
    if (!colour.isValid())
        return clNone;
    return static_cast<TColor>((colour.blue() << 16) | (colour.green() << 8) | colour.red());
}
