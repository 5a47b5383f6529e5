#pragma once
// Look-ups over the highlight lists of the site settings: which service,
// customer or vehicle highlight applies to a code, how long a service may
// wait before its pick-up is late, and the HTML colour of a note code.
// Codes are compared without regard to letter case; the first equal entry
// wins. Entries are handed out shared, never copied: a job row that keeps one
// keeps it alive after a settings reload until the row is re-serviced.
#include "core/SharedRecords.h"

#include <QString>

#include <memory>

bool FindServiceHighlight(const QString &code, std::shared_ptr<THighlightService> &entry);
bool FindCustomerHighlight(const QString &code, std::shared_ptr<THighlightService> &entry);
bool FindVehicleHighlight(const QString &code, std::shared_ptr<THighlightService> &entry);

// How long after its ready time a job of this service becomes late for
// pick-up, as a day fraction; 0 means no allowance.
TDateTime LatePickupAllowance(const QString &serviceCode);

// "#RRGGBB" of the note code's highlight colour, or defaultText.
QString NoteHighlightColour(const QString &noteCode, const QString &defaultText);

// Six upper-case hexadecimal digits: red, green, blue (the top byte ignored).
QString ColourToHtmlHex(TColor colour);
