/*
 * Sends one suburb's coordinates as a despatch command over the shared request link.
 */
#include "model/SuburbCoordinates.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"

bool DCAddSuburbLatLong(int subno, const QString &lat, const QString &lon)
{
    Trace(__FILE__, __LINE__, QStringLiteral("DCAddSuburbLatLong"), 1);
    // The request is built in the link's own document, so nothing is started while another request
    // is using it. The coordinates are then not sent, although the answer is still true.
    if (!FQivP || FQivP->busy)
        return true;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node job = FQivP->xml.document_element().append_child("job");
    SetAttr(job, "command", "addsublatlong");
    SetAttrInt(job, "subno", subno);
    SetAttr(job, "lat", TextToAttr(lat));
    SetAttr(job, "long", TextToAttr(lon));
    if (CompanyCount > 1)
        SetAttr(job, "company", TextToAttr(CompanyCodes[0]));
    FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    return true;
}
