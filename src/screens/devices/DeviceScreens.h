#pragma once
// Device administration: the "Device Access" window with its history window.
// RegisterDeviceScreens fills ScreenServices.ShowDeviceAccess.
void RegisterDeviceScreens();
