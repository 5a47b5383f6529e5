#pragma once
// Money of service lines travels as whole cents.
#include <pugixml.hpp>

#include "core/Money.h"

// A cents amount (as read by GetAttrCurr) turned into money: divided by 100 and
// rounded to the nearest 1/10,000, halves to even.
Money CentsToMoney(Money cents);
// GetAttrCurr of the attribute, read as cents.
Money GetAttrCents(const pugi::xml_node &xml, const char *name);
