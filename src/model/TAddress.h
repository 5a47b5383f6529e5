#pragma once
// One frequent address of a customer (or of the global list), as the server
// keeps it.
#include <QString>

class TAddress
{
public:
    QString name;
    QString addr1;
    QString addr2;
    QString addr3;
    QString addr4;
    QString suburb;
    int postcode = 0;
    int subno = 0;
};
