/*
 * Sends one company's suburb request and passes the reply, read from the same xml document that
 * carried the request, to the suburb loader.
 */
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
    return LoadSuburbElements(company, FQivP->xml.document_element());
}
