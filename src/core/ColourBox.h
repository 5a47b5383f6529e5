#pragma once
// The colour box of the option panels and the preferences: "None", the named
// colours, an entry for a loaded colour that has no name, and "Custom..."
// which asks for any colour.
#include "platform/Colour.h"

#include <QComboBox>
#include <QIcon>
#include <QList>
#include <QString>

// The named colours of the colour boxes, in order.
struct TNamedColour {
    const char *name;
    TColor colour;
};
const QList<TNamedColour> &NamedColours();
// The name of a colour: "None" for no colour, "Custom" for one without a
// name (its swatch shows it).
QString ColourDisplayName(TColor colour);
// A small square filled with the colour (an empty icon for no colour), shown
// beside the colour's name wherever a colour setting is listed.
QIcon ColourSwatch(TColor colour);

// The colour box: "None", the named colours, an entry for a loaded colour
// that has no name, and "Custom..." which asks for any colour.
class TColourBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TColourBox(QWidget *parent = nullptr);
    // Selects the colour, adding an entry for an unnamed one.
    void setColour(TColor colour);
    // The selected colour; clNone when nothing is selected.
    TColor colour() const;
    // Shows no choice (the highlight editors after a save).
    void clearChoice() { setCurrentIndex(-1); }

private:
    void Activated(int index);
    int lastIndex = -1;
};
