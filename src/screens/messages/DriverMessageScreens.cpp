/*
 * Connects the driver-message windows to the ScreenServices hooks, so callers reach them without
 * including their headers. It has to run before a hook is used.
 */
#include "screens/messages/DriverMessageScreens.h"

#include "commands/ScreenServices.h"
#include "screens/messages/TFAcceptReject.h"
#include "screens/messages/TFDirectDriver.h"
#include "screens/messages/TFMessageAllDrivers.h"
#include "screens/messages/TFMessageDriver.h"
#include "screens/messages/TFMobileInfo.h"

void RegisterDriverMessageScreens()
{
    ScreenServices.onShowMessageDriver = &ShowMessageDriver;
    // The hook passes an int, and any non-zero value becomes true.
    ScreenServices.onShowMessageAllDrivers = [](QPoint at, int all) { ShowMessageAllDrivers(at, all != 0); };
    ScreenServices.onAnswerAcceptReject = &AnswerAcceptReject;
    ScreenServices.onShowMobileInfo = &ShowMobileInfo;
    ScreenServices.onShowDirectDriver = &ShowDirectDriver;
}
