/*
 * Turns colour words into colours by searching two fixed tables. The window colour functions go
 * through FindHighlight, the HTML ones through FindMapColour. Each finder returns a pointer into
 * its static table or nullptr, and the public functions replace nullptr with a fallback, so a
 * caller gets no error for an unknown name. The tables are separate: yellow is FFFF00 in the first
 * and F8FA3E in the second.
 */
#include "core/ColourNames.h"

#include "core/Globals.h"

namespace {

constexpr TColor Black = 0x000000;
constexpr TColor White = 0xFFFFFF;

struct HighlightColour
{
    const char *name;
    TColor colour;
    TColor font;
};

// The first eight entries ("- none -" to "Pink") are always in use; the rest
// only with the new map icon set.
const HighlightColour Highlights[] = {
    {"- none -", clNone, White},
    {"White", RgbToColor(0xFFFFFF), Black},
    {"Yellow", RgbToColor(0xFFFF00), Black},
    {"Blue", RgbToColor(0x0000FF), White},
    {"Magenta", RgbToColor(0xFF00FF), Black},
    {"Cyan", RgbToColor(0x00FFFF), Black},
    {"Orange", RgbToColor(0xFFC855), Black},
    {"Pink", RgbToColor(0xFF69B4), Black},
    {"Maroon", RgbToColor(0x800000), White},
    {"Pale Green", RgbToColor(0x98FB98), Black},
    {"Olive", RgbToColor(0x808000), White},
    {"Steel Blue", RgbToColor(0x5F9EA0), Black},
    {"Coral", RgbToColor(0xFF7F50), Black},
    {"Brown", RgbToColor(0x8B4513), White},
    {"Teal", RgbToColor(0x008080), White},
    {"Tomato", RgbToColor(0xFF6347), Black},
};
// Must match the position of "Pink": a row inserted above it pushes "Pink" out of reach while the
// new icons are off.
constexpr int AlwaysInUse = 8;

struct MapColour
{
    const char *name;
    const char *colour;
    const char *font;
};

// Names here must be lower case, because FindMapColour lowers the wanted name but not the table's.
const MapColour MapColours[] = {
    {"- none -", "#000000", "#000000"},
    {"white", "#FFFFFF", "#000000"},
    {"yellow", "#F8FA3E", "#000000"},
    {"blue", "#6B66FF", "#FFFFFF"},
    {"magenta", "#E570FF", "#000000"},
    {"cyan", "#66EEEB", "#000000"},
    {"orange", "#FFC855", "#000000"},
    {"pink", "#FF69B4", "#000000"},
    {"maroon", "#800000", "#FFFFFF"},
    {"pale green", "#98FB98", "#000000"},
    {"olive", "#808000", "#FFFFFF"},
    {"steel blue", "#5F9EA0", "#000000"},
    {"coral", "#FF7F50", "#000000"},
    {"brown", "#8B4513", "#FFFFFF"},
    {"teal", "#008080", "#FFFFFF"},
    {"tomato", "#FF6347", "#000000"},
    {"black", "#000000", "#FFFFFF"},
    {"green", "#6BFF6D", "#000000"},
    {"gray", "#B7B7B7", "#000000"},
    {"red", "#FF776B", "#000000"},
};

const HighlightColour *FindHighlight(const QString &name)
{
    // Read on each call, so a change of the setting counts from the next look-up. With it off,
    // "Teal" gives nullptr.
    const int inUse = UseNewMapIcons ? int(std::size(Highlights)) : AlwaysInUse;
    for (int i = 0; i < inUse; ++i)
        if (name == QLatin1String(Highlights[i].name))
            return &Highlights[i];
    return nullptr;
}

const MapColour *FindMapColour(const QString &name)
{
    const QString lower = name.toLower();
    for (const MapColour &c : MapColours)
        if (lower == QLatin1String(c.name))
            return &c;
    return nullptr;
}

} // namespace

TColor ColourNameToColour(const QString &name)
{
    const HighlightColour *c = FindHighlight(name);
    // The "- none -" row also holds clNone, so the result does not tell it from an unknown name.
    return c ? c->colour : clNone;
}

TColor ColourNameToFontColour(const QString &name)
{
    const HighlightColour *c = FindHighlight(name);
    return c ? c->font : White;
}

QString ColourNameToHtmlColour(const QString &name)
{
    const MapColour *c = FindMapColour(name);
    return QString::fromLatin1(c ? c->colour : "#000000");
}

QString ColourNameToHtmlFontColour(const QString &name)
{
    const MapColour *c = FindMapColour(name);
    return QString::fromLatin1(c ? c->font : "#000000");
}
