#pragma once
// Colours as the stored settings and server files write them: 32-bit values
// 0x00BBGGRR (blue in the high byte), 0x1FFFFFFF for "no colour", and negative
// values 0xFF0000nn for the desktop's system colours (nn the system colour index,
// 15 = button face). ColorToQColor is the one conversion to Qt's colours.
#include <QColor>
#include <cstdint>

class QPalette;

using TColor = std::int32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
constexpr TColor clHighlight = static_cast<TColor>(0xFF00000Du);
constexpr TColor clHighlightText = static_cast<TColor>(0xFF00000Eu);
constexpr TColor clBtnText = static_cast<TColor>(0xFF000012u);

// A colour written #RRGGBB (red first) as a TColor.
constexpr TColor RgbToColor(std::uint32_t rrggbb)
{
    return static_cast<TColor>(((rrggbb & 0xFF) << 16) | (rrggbb & 0xFF00) | ((rrggbb >> 16) & 0xFF));
}

// clNone and clDefault give an invalid QColor (no colour); system colours come
// from the workstation's palette (SystemPalette).
QColor ColorToQColor(TColor colour);

// The workstation's own colours: the application palette as it was before
// the program first gave the application colours of its own (the dark
// theme does), kept the first time it is asked for once the application
// runs. The desktop's system colours (button face, window text, ...) are
// these whatever theme is in force.
const QPalette &SystemPalette();
// An invalid QColor gives clNone.
TColor QColorToColor(const QColor &colour);
