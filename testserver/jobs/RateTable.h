#pragma once
// The small rate table of the test server ("rates.xml" of the data folder):
// per rate code a base charge and a charge per unit in cents, the driver's
// share in percent, a levy, the minutes a job is allowed, and optionally an add-on rate that a quote adds
// as a further line of the stop. Tax is the site's percentage (the table's
// "gst" attribute).
#include <QList>
#include <QString>

#include <pugixml.hpp>

class ServerContext;

struct Rate
{
    int number = 0;
    QString code;
    QString name;
    QString basis;
    qint64 base = 0;     // cents
    qint64 perUnit = 0;  // cents
    int payPercent = 0;
    qint64 levy = 0;     // cents
    QString addon;       // code of a line a quote adds to the stop
    int minutes = 0;     // minutes a job of this rate is allowed (the job lists' "timesup")
};

struct PricedLine
{
    qint64 fee = 0;
    qint64 gst = 0;
    qint64 pay = 0;
    qint64 levy = 0;
    qint64 levygst = 0;
};

class RateTable
{
public:
    static void Load(ServerContext &server);
    // The rate of that code (letter case ignored), or nullptr.
    static const Rate *Find(const QString &code);
    static int GstPercent();
    // Bases H, M and T: their units are minutes, priced per hour.
    static bool IsTimed(const Rate &rate);
    // Prices units of a rate; no units are priced at nothing.
    static PricedLine Price(const Rate &rate, double units);
    // Writes a priced service line (cents) onto a reply element; `enteredFee`
    // (cents, when not negative) replaces the table's price of the line.
    static void WriteLine(pugi::xml_node line, const Rate *rate, const QString &code, double units,
                          double dunits, bool withPay, qint64 enteredFee = -1);
    // Prices a service line of a job as the console writes it (its "code",
    // "servno", "units" and "dunits") into a new "service" child of stop, and
    // returns that child; *rate (when given) is the rate found, or nullptr.
    // A line of an entered-amount rate (basis E) keeps the "fee" sent: its tax
    // and pay are worked out from it.
    static pugi::xml_node PriceWrittenLine(const pugi::xml_node &written, pugi::xml_node stop, bool withPay,
                                           const Rate **rate = nullptr);
};
