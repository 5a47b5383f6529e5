/*
 * Fetches a customer over the shared request link and turns the replies into a TCustomer.
 * GetCustomer requests the details, builds the object from the first customer element and then has
 * LoadReferences ask for the reference lists by client number. Both requests use the one document
 * in FQivP, so the constructor copies what it needs before the second request replaces the first
 * reply. Rates come with the details and are searched in memory by GetRate.
 */
#include "model/TCustomer.h"

#include "core/TFQivP.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"
#include "model/ReplyNodes.h"

TCustomer::TCustomer(const pugi::xml_node &xml)
{
    name = GetAttrText(xml, "cname");
    clno = GetAttrText(xml, "clno");
    company = GetAttrText(xml, "company");
    // The numbered attributes count from 0: iaddr0 to iaddr2 here and bal0 to bal8 below. The
    // temporary byte array behind constData lives until the call has finished.
    for (int i = 0; i < 3; ++i) {
        iaddr[size_t(i)] = GetAttrText(xml, QStringLiteral("iaddr%1").arg(i).toLatin1().constData());
        daddr[size_t(i)] = GetAttrText(xml, QStringLiteral("daddr%1").arg(i).toLatin1().constData());
    }
    dsuburb = GetAttrText(xml, "dsub");
    dsubno = GetAttrInt(xml, "dsubno");
    bphone = GetAttrText(xml, "bphone");
    bcont = GetAttrText(xml, "bcont");
    dphone = GetAttrText(xml, "dphone");
    dcont = GetAttrText(xml, "dcont");
    ephone = GetAttrText(xml, "ephone");
    econt = GetAttrText(xml, "econt");
    bf = GetAttrCurr(xml, "bf");
    billto = GetAttrText(xml, "billto");
    for (int i = 0; i < 9; ++i)
        cbal[size_t(i)] = GetAttrCurr(xml, QStringLiteral("bal%1").arg(i).toLatin1().constData());
    cbank = GetAttrText(xml, "cbank");
    cbranch = GetAttrText(xml, "cbranch");
    crstat = GetAttrText(xml, "crstat");
    reqRef1 = GetAttrText(xml, "reqcref");
    reqref2 = GetAttrText(xml, "req2cref");
    reqOwnno = GetAttrText(xml, "ownno");
    reqCaller = GetAttrText(xml, "reqcaller");
    ref1name = GetAttrText(xml, "ref1name");
    ref2name = GetAttrText(xml, "ref2name");

    for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
        // References in the details reply carry no list number here, so they all go into the first
        // list.
        if (NameIs(child, "references")) {
            for (pugi::xml_node ref = child.first_child(); ref; ref = ref.next_sibling())
                if (NameIs(ref, "ref"))
                    references.append(GetAttrText(ref, "value"));
        } else if (NameIs(child, "rates")) {
            for (pugi::xml_node rate = child.first_child(); rate; rate = rate.next_sibling())
                if (NameIs(rate, "rate"))
                    rates.push_back(std::make_unique<TRate>(rate));
        }
    }
}

const TRate *TCustomer::GetRate(const QString &code) const
{
    // Only the wanted code is trimmed: " std " finds a rate stored as "STD". The returned rate
    // still belongs to this customer and must not be used after it is gone.
    const QString wanted = code.trimmed();
    for (const auto &r : rates)
        if (r->code.str().compare(wanted, Qt::CaseInsensitive) == 0)
            return r.get();
    return nullptr;
}

const TRate *TCustomer::GetRate(const TCustomer *customer, const QString &code)
{
    return customer ? customer->GetRate(code) : nullptr;
}

bool TCustomer::LoadReferences()
{
    Trace(__FILE__, __LINE__, QStringLiteral("TCustomer.LoadReferences"), 1);
    // Waiting for a busy link could never end when this runs inside another
    // request's wait; the details-reply lists are kept instead.
    if (!FQivP || FQivP->busy)
        return true;
    FQivP->InitXML(QStringLiteral("custinfo"));
    pugi::xml_node root = FQivP->xml.document_element();
    SetAttr(root, "customer", TextToAttr(clno));
    if (!FQivP->MessageQiv(QStringLiteral("GetCustomerInfo"), 1, 1, 60))
        return true;
    // Cleared only once the request has succeeded, so a failure keeps the references read from the
    // details.
    references.clear();
    references2.clear();
    references3.clear();
    // The root is fetched again because the document now holds the reply instead of the request.
    pugi::xml_node reply = FQivP->xml.document_element();
    for (pugi::xml_node child = reply.first_child(); child; child = child.next_sibling()) {
        if (!NameIs(child, "reference"))
            continue;
        const QString value = GetAttrText(child, "value");
        switch (GetAttrInt(child, "listno")) {
        case 0: references.append(value); break;
        case 1: references2.append(value); break;
        case 3: references3.append(value); break;
        default: break;
        }
    }
    return true;
}

std::unique_ptr<TCustomer> GetCustomer(const QString &clientNumber)
{
    Trace(__FILE__, __LINE__, QStringLiteral("GetCustomer"), 1);
    // Waiting for a busy link could never end when this runs inside another
    // request's wait; callers handle "no customer".
    if (!FQivP || FQivP->busy)
        return nullptr;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node el = FQivP->xml.document_element().append_child("customer");
    SetAttr(el, "type", TextToAttr(QStringLiteral("details")));
    SetAttr(el, "clno", TextToAttr(clientNumber));
    SetAttr(el, "despatch", TextToAttr(QStringLiteral("true")));
    if (!FQivP->MessageQiv(QStringLiteral("customer"), 1, 1, 60))
        return nullptr;

    const pugi::xml_node found = FirstChildNamed(FQivP->xml.document_element(), "customer");
    if (!found)
        return nullptr;
    // The element found lies in the link's document, which LoadReferences rebuilds, so it must not
    // be used after that call.
    auto customer = std::make_unique<TCustomer>(found);
    // Checked before LoadReferences, which sends this number to name the customer.
    if (customer->clno.isEmpty())
        return nullptr;
    customer->LoadReferences();
    return customer;
}
