#include "model/Cents.h"

#include "core/XmlHelpers.h"

Money CentsToMoney(Money cents)
{
    return cents / qint64(100);  // rounded to four decimals, halves to even
}

Money GetAttrCents(const pugi::xml_node &xml, const char *name)
{
    return CentsToMoney(GetAttrCurr(xml, name));
}
