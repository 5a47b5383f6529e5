#pragma once
// One rate of a customer.
#include <pugixml.hpp>

#include "core/ShortString.h"

class TRate
{
public:
    TRate() = default;
    // Reads a "rate" element of the customer details reply.
    explicit TRate(const pugi::xml_node &xml);

    TShortString<10> code;
    TShortString<30> desc;
    TShortString<10> base;
    TShortString<10> addrop;   // rate to use for an added drop
    TShortString<10> nextchg;
    int rateno = 0;
    bool prepaid = false;
    int cost = 0;
    int per = 0;
};
