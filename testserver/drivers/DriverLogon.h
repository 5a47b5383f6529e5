#pragma once
// Logs a demo driver on or off as the "job logon" command does (his "driver"
// row, and off: his vacant-car row goes); false for an unknown driver.
class ServerContext;
bool LogDriverOnOff(ServerContext &server, int drno, bool on);
