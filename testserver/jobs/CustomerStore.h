#pragma once
// The demo customers of the test server: each customer's details element
// (contacts, balances, reference settings, first reference list, rates) and
// its numbered reference lists.
#include <QString>

#include <pugixml.hpp>

class ServerContext;

class CustomerStore
{
public:
    // Creates the tables and, on a fresh state, seeds them from
    // "customers.xml" of the data folder: "customer" elements whose
    // "reference" children (with "listno" and "value") are the lists.
    static void Init(ServerContext &server);
    // Copies the customer's details into out; false when there is none.
    static bool LoadDetails(ServerContext &server, const QString &clno, pugi::xml_node out);
    // Appends a "reference" element per list value, in list order.
    static void AppendReferences(ServerContext &server, const QString &clno, pugi::xml_node out);
};
