#pragma once
// Fills the ScreenServices entries of the driver-message windows: message one
// driver, message all drivers, accept/reject, mobile information and the
// direct-driver window.
void RegisterDriverMessageScreens();
