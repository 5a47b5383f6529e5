// "GetCustomerInfo": the reference lists of a customer. The request's root is
// "custinfo" with the attribute "customer"; the reply's root "custinfo" holds
// one "reference" element per value with its "listno".
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/CustomerStore.h"

class CustomerInfoModule : public Module
{
public:
    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        if (!request.xmlOk || !xml::Is(request.root(), "custinfo")) {
            ErrorReply(request, reply, QStringLiteral("expected a custinfo request"));
            return;
        }
        pugi::xml_node root = reply.doc.append_child("custinfo");
        const QString clno = xml::Attr(request.root(), "customer");
        xml::SetAttr(root, "customer", clno);
        if (auto refusal = server.control.takeRefusal(QStringLiteral("GetCustomerInfo"), QStringLiteral("custinfo"),
                                                      QString())) {
            xml::SetAttr(root, "STATUS", QStringLiteral("ERROR"));
            xml::SetAttr(root, "reason", refusal->reason);
            return;
        }
        CustomerStore::AppendReferences(server, clno, root);
    }
};

TESTSERVER_MODULE("GetCustomerInfo", CustomerInfoModule)
