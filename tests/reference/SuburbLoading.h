#pragma once
// Loads one company's suburbs from the server into the suburb table the way
// the log-in loading does (request root "suburb" to "GetSuburbList", every
// "suburb" child with a name goes to the index and, as a second object, to
// the table). Returns the number of suburbs stored, or -1 when the request
// failed.
int LoadCompanySuburbsForTest(int company);
