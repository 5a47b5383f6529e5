#pragma once
// Shared helpers of the driver tests: records built from driver file
// elements, a fresh driver list handler, and default site settings.
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "model/TDriverListHandler.h"

#include <pugixml.hpp>

#include <memory>

// A record read from one driver record element, e.g.
// MakeDriver(R"(<record dr_number="0012" dr_fname="Ann"/>)").
inline std::unique_ptr<TdriverDetails> MakeDriver(const char *xmlText)
{
    pugi::xml_document doc;
    doc.load_string(xmlText);
    return std::make_unique<TdriverDetails>(doc.document_element());
}

// Every site setting and list back to its default.
inline void DefaultPreferences()
{
    pugi::xml_document doc;
    pugi::xml_node settings = doc.append_child("qiv");
    ReadPreferencesElement(settings, 0, 0, 0);
}

// A new, empty handler holding the given records.
template <class... T>
inline TDriverListHandler *HandlerWith(T... xmlTexts)
{
    TDriverListHandler *h = NewDriverListHandler();
    (h->AddDriver(MakeDriver(xmlTexts)), ...);
    return h;
}
