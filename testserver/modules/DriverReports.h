#pragma once
// The drivers' device reports of the pushed list "drmsg" (table `drmsg`).
#include <QString>

class ServerContext;

struct DriverReport {
    int driver = 0;
    QString mtype;
    QString data;
    QString suburb;
    QString cust;
    int jobno = 0;
    int bday = 0;
};

// Stores a report stamped now and pushes it on "drmsg"; its id.
int AddDriverReport(ServerContext &server, const DriverReport &report);
// True when the driver has a log-off request waiting on the list.
bool HasLogOffRequest(ServerContext &server, int driver);
