#pragma once
// One customer (client account) as the server describes it: names, addresses,
// contacts, balances, reference settings and lists, and its rates.
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <pugixml.hpp>

#include "core/Money.h"
#include "model/OwnedList.h"
#include "core/ShortString.h"
#include "model/TRate.h"

class TCustomer
{
public:
    TCustomer() = default;
    // Reads a "customer" element of the details reply with its "references"
    // and "rates" children.
    explicit TCustomer(const pugi::xml_node &xml);
    TCustomer(const TCustomer &) = delete;
    TCustomer &operator=(const TCustomer &) = delete;

    // Refreshes the three reference lists from the server ("GetCustomerInfo").
    // A failed request, or a busy request link, leaves the lists as they are.
    bool LoadReferences();
    // The first rate whose code equals code without surrounding blanks
    // (letter case ignored), or none.
    const TRate *GetRate(const QString &code) const;
    // As above; none when there is no customer.
    static const TRate *GetRate(const TCustomer *customer, const QString &code);

    QString name;
    TShortString<10> clno;
    TShortString<10> company;
    std::array<QString, 3> iaddr;
    int ipcode = 0;
    std::array<QString, 3> daddr;
    QString dsuburb;
    int dsubno = 0;
    QString bphone;
    QString bcont;
    QString dphone;
    QString dcont;
    QString ephone;
    QString econt;
    Money bf;
    TShortString<10> billto;
    std::array<Money, 9> cbal{};
    QString cbank;
    QString cbranch;
    TShortString<10> crstat;
    QString reqRef1;
    QString reqref2;
    QString reqOwnno;
    QString reqCaller;
    QString ref1name;
    QString ref2name;
    QStringList references;
    QStringList references2;
    QStringList references3;
    TOwnedList<TRate> rates;
};

// Fetches a customer by client number from the server ("customer" details,
// then its reference lists). None when the request fails, the reply holds no
// customer or its client number is empty, or when the main request link is
// busy with another request. The caller owns the result.
std::unique_ptr<TCustomer> GetCustomer(const QString &clientNumber);
