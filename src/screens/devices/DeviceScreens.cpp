/*
 * Puts ShowDeviceAccess into ScreenServices, where callers reach it without the window's header.
 */
#include "screens/devices/DeviceScreens.h"

#include "commands/ScreenServices.h"
#include "screens/devices/TFDeviceAccess.h"

void RegisterDeviceScreens()
{
    ScreenServices.onShowDeviceAccess = &ShowDeviceAccess;
}
