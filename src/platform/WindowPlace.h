#pragma once
// A window's place as it keeps it in its registry key: "left", "top",
// "height" and "width".
#include <QRect>

class TRegistry;

// `place` with whichever of the four values the open key holds put in.
QRect ReadWindowPlace(const TRegistry &reg, QRect place);
// Writes the four values into the open key.
void WriteWindowPlace(TRegistry &reg, const QRect &place);
