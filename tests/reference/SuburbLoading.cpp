#include "SuburbLoading.h"

#include "core/Suburbs.h"
#include "core/TFQivP.h"

int LoadCompanySuburbsForTest(int company)
{
    FQivP->InitXML("suburb");
    pugi::xml_node root = FQivP->xml.document_element();
    root.append_attribute("order") = "code";
    root.append_attribute("siteid") = "all";
    root.append_attribute("company") = company;
    if (!FQivP->MessageQiv("GetSuburbList", 1, 1, 60))
        return -1;
    int stored = 0;
    for (pugi::xml_node e = FQivP->xml.document_element().first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || QString::fromUtf8(e.name()).compare("suburb", Qt::CaseInsensitive) != 0)
            continue;
        auto listed = std::make_shared<TSuburb>(e);
        if (listed->name.trimmed().isEmpty())
            continue;
        AddSuburbToIndex(company, listed);
        StoreSuburb(company, std::make_shared<TSuburb>(e));
        ++stored;
    }
    return stored;
}
