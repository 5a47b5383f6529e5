// "customer": the details of a customer (section "customer", type "details")
// with its contacts, balances, reference settings, first reference list and
// rates, from the demo customers ("customers.xml" of the data folder).
#include "ModuleTable.h"
#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/CustomerStore.h"

namespace {

void Details(Command &c)
{
    if (c.attr("type").compare(QLatin1String("details"), Qt::CaseInsensitive) != 0) {
        c.fail(QStringLiteral("unknown customer request type \"%1\"").arg(c.attr("type")));
        return;
    }
    if (!CustomerStore::LoadDetails(c.server, c.attr("clno"), c.out)) {
        c.fail(QStringLiteral("Customer %1 not found").arg(c.attr("clno")));
        return;
    }
    c.success();
}

} // namespace

class CustomerModule : public SectionModule
{
public:
    CustomerModule() : SectionModule(QStringLiteral("customer"))
    {
        command(QStringLiteral("customer"), QString(), Details);
    }

    void init(ServerContext &server) override { CustomerStore::Init(server); }
};

TESTSERVER_MODULE("customer", CustomerModule)
