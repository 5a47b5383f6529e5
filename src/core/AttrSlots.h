#pragma once
// An element's attributes filed under slots by name in one walk over them,
// for readers that take many attributes of each of many elements of one
// kind (a list's rows, a file's records): looking each attribute up by name
// would walk the element's attribute list once per attribute.
//
//     static const char *const names[] = {"d_doc", "d_docday"};
//     thread_local TAttrSlots<2> fields(names);  // it learns its elements' order
//     pugi::xml_attribute a[2];
//     fields.read(record, a);                    // a[0]: "d_doc", or null when absent
//
// The first of a repeated name wins, as a look-up by name finds it. A
// reader is not shared between threads: each keeps its own.
#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

template <int N>
class TAttrSlots
{
public:
    explicit TAttrSlots(const char *const (&names)[N])
    {
        for (int i = 0; i < N; ++i)
            byName.emplace(std::string_view(names[i]), i);
    }

    // Elements of one kind come in one attribute order, so the slot of the
    // attribute at the same position last time is tried first.
    void read(const pugi::xml_node &e, pugi::xml_attribute (&out)[N])
    {
        size_t pos = 0;
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute(), ++pos) {
            const char *name = a.name();
            int slot = -1;
            if (pos < lastOrder.size() && lastOrder[pos].first == name) {
                slot = lastOrder[pos].second;
            } else {
                const auto it = byName.find(std::string_view(name));
                slot = it == byName.end() ? -1 : it->second;
                if (pos < lastOrder.size())
                    lastOrder[pos] = {name, slot};
                else if (pos < 256)
                    lastOrder.emplace_back(name, slot);
            }
            if (slot >= 0 && !out[slot])
                out[slot] = a;
        }
    }

private:
    std::unordered_map<std::string_view, int> byName;
    std::vector<std::pair<std::string, int>> lastOrder;
};
