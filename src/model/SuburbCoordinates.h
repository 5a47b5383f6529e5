#pragma once
// Sending a suburb's coordinates to the despatch server. The despatch
// commands take this request over when their layer exists; until then the
// suburb coordinate tools call it here.
#include <QString>

// Sends <job command="addsublatlong" subno= lat= long= [company=]/> to the
// module "despatch" on the main request link (60 s): lat and long trimmed,
// company (company 0's code) only when CompanyCount is above 1. The reply is
// not examined; the answer is always true.
bool DCAddSuburbLatLong(int subno, const QString &lat, const QString &lon);
