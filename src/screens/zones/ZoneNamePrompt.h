#pragma once
// The name prompt ("Zone Name") that the zone editors, the preferences dialog
// and the rank editor use to ask for any name.
#include <QString>

// Asks for a name under `prompt`, offering `name`. OK with a blank name is
// refused with "You must enter a name" and the prompt stays; OK with a name
// gives true and the name as typed; Cancel gives false and leaves `name`.
bool AskZoneName(QString &name, const QString &prompt);
// The same prompt for service area names; Enter in it moves the focus on
// to the buttons instead of closing it.
bool AskServAreaName(QString &name, const QString &prompt);
