#pragma once
// One service line of a stop: a rate applied at the stop with its charge and pay.
#include <QChar>
#include <array>
#include <pugixml.hpp>

#include "core/Money.h"
#include "core/ShortString.h"

class TService
{
public:
    static constexpr int DriverSlots = 51;

    TService() = default;
    // Reads a "service" element; money attributes are whole cents. withpay has
    // no effect: the pay is always read.
    TService(const pugi::xml_node &xml, bool withpay);
    TService(const TService &) = delete;
    TService &operator=(const TService &) = delete;

    // Copies the rate, prices, basis, levies, f10 and the pay split amounts.
    void Assign(const TService &s);
    // True for the time-based bases "H", "M" and "T" (upper case only).
    bool IsTimeBased() const;

    int rateno = 0;
    TShortString<10> Code;
    TShortString<20> desc;
    Money charge;
    Money scharge;
    Money gst;
    Money dpay;
    Money qty;
    Money dqty;
    Money overridePayRate;
    Money overrideChargeRate;
    char basis = 0;
    Money levy;
    Money levygst;
    double cstart = 0;
    double cfinish = 0;
    double dstart = 0;
    double dfinish = 0;
    int cbreak = 0;
    int dbreak = 0;
    int creturn = 0;
    int preturn = 0;
    int dreturn = 0;
    int drno = 0;
    bool f10 = false;
    std::array<float, DriverSlots> perc{};
    std::array<QChar, DriverSlots> kind{};
    std::array<float, DriverSlots> fixed{};
};
