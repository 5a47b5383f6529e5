#pragma once
// The time a message or query list shows for an entry.
#include "core/DateHelpers.h"

#include <QString>

// Nothing for no time; "hh:nn" for a time of the server's today; otherwise
// "d/mm hh:nn" ("m/d hh:nn" on US settings).
QString ListTimeText(TDateTime time);
