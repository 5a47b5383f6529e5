/*
 * Hooks the territory dialogs into ScreenServices as callbacks. Each call builds a fresh dialog,
 * which therefore reads its files anew, and runs it modally; the callbacks that return a value
 * report whether the dialog was accepted.
 */
#include "screens/zones/ZoneEditors.h"

#include "commands/ScreenServices.h"
#include "core/ZoneTables.h"
#include "screens/zones/TFServAreaMapping.h"
#include "screens/zones/TFServiceAreas.h"
#include "screens/zones/TFZoneColourDef.h"
#include "screens/zones/TFZoneDef.h"
#include "screens/zones/TFZoneMap.h"

void RegisterZoneEditors()
{
    ScreenServices.onShowServiceAreas = [] {
        TFServiceAreas dialog;
        return dialog.exec() == QDialog::Accepted;
    };
    ScreenServices.onShowZoneDef = [] {
        TFZoneDef dialog;
        return dialog.exec() == QDialog::Accepted;
    };
    ScreenServices.onShowZoneMap = [] {
        TFZoneMap dialog;
        dialog.exec();
    };
    ScreenServices.onShowServAreaMapping = [] {
        TFServAreaMapping dialog;
        return dialog.exec() == QDialog::Accepted;
    };
    ScreenServices.onShowZoneColourDef = [] {
        TFZoneColourDef dialog;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Reached only after a successful save; a cancelled dialog has written nothing that would
        // need loading.
        LoadZoneColours();
        return true;
    };
}
