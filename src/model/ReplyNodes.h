#pragma once
// Small look-ups on the elements of job and customer replies. Element names
// are compared without regard to letter case.
#include <pugixml.hpp>

// True when n is an element named name.
bool NameIs(const pugi::xml_node &n, const char *name);
// The first child element of parent named name, or none.
pugi::xml_node FirstChildNamed(const pugi::xml_node &parent, const char *name);
// True when the attribute's text is "true" (letter case ignored).
bool AttrIsTrue(const pugi::xml_node &xml, const char *name);
