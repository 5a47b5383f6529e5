#pragma once
// Colours named in words by the site settings and driver records.
//
// Highlight colour names ("White", "Steel Blue", ...) are compared exactly,
// letter case included, and give a window colour and the text colour to
// write on it; while UseNewMapIcons is off only "White" to "Pink" are known.
// Map colour names are compared in lower case and give HTML colour texts for
// the map page.
#include "platform/Colour.h"

#include <QString>

TColor ColourNameToColour(const QString &name);        // clNone when unknown
TColor ColourNameToFontColour(const QString &name);    // black or white; white when unknown
QString ColourNameToHtmlColour(const QString &name);   // "#RRGGBB"; "#000000" when unknown
QString ColourNameToHtmlFontColour(const QString &name);
