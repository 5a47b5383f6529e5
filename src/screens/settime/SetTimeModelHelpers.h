/*
 * Formats times, quantities and box states for the set-time model, and writes the stop and service
 * elements its save requests have in common. AddStops lays down one element per stop and hands
 * back the delivery element, under which WriteServiceLine then appends each costed line. The
 * unnamed namespace gives every unit that includes the header its own copy.
 */
#pragma once
// Small helpers shared by the units of the set-time model.

#include "screens/settime/SetTimeModel.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TRate.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/Beep.h"
#include "platform/MessageDialog.h"
#include "screens/jobmodify/JobEditSession.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace SetTime {
namespace {


// A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
inline qint64 RoundHalfEven(double x)
{
    return qint64(std::nearbyint(x));  // the default rounding mode: halves to even
}

inline bool SameText(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// TimeToHHMM packs the time as hours times 100 plus minutes, so 905 splits into 9 and 5 and shows
// as 09:05.
inline QString HHNN(TDateTime t)
{
    const int hhmm = TimeToHHMM(t);
    return Format("%.2d:%.2d", hhmm / 100, hhmm % 100);
}

inline QString TimesText(double a, double b, bool first)
{
    // Blank only when both times are zero, so a midnight start beside a set finish still shows as
    // 00:00.
    if (a == 0 && b == 0)
        return QString();
    return HHNN(first ? a : b);
}

// A timed quantity is held in minutes; any fraction is dropped before it is shown.
inline QString QtyText(Money qty, bool timed)
{
    const int whole = int(qty.Trunc());
    return timed ? MinsToHMText(whole) : QString::number(whole);
}

inline void On(Box &b)
{
    b.tabStop = true;
    b.enabled = true;
}

inline void Off(Box &b, bool clear)
{
    b.tabStop = false;
    b.enabled = false;
    if (clear)
        b.text.clear();
}

inline void Editable(Box &b, bool on)
{
    b.tabStop = on;
    b.readOnly = !on;
}

// One costed line of the delivery stop: money in cents, halves to even or
// (floorCents) taken down; pay only when it may be sent; the return legs
// when asked for.
enum class Legs { None, DriverCustomer, All };
inline void WriteServiceLine(pugi::xml_node drop, size_t servno, const TService &s, bool floorCents, bool pays, Legs legs)
{
    // Money counts in ten-thousandths, so dividing the rounded raw value by 100 leaves cents:
    // 12.355 rounds to 12.36, raw 123600, sent as 1236, while the floor gives 1235.
    auto cents = [floorCents](Money m) {
        return floorCents ? IntToAttr(m.ToCentsFloor()) : IntToAttr(m.RoundedHalfEven(2).Raw() / 100);
    };
    pugi::xml_node se = drop.append_child("service");
    SetAttr(se, "code", TextToAttr(s.Code.str()));
    SetAttr(se, "units", CurrToAttr(s.qty));
    SetAttr(se, "dunits", CurrToAttr(s.dqty));
    SetAttr(se, "servno", IntToAttr(qint64(servno)));
    SetAttr(se, "schfee", cents(s.scharge));
    SetAttr(se, "fee", cents(s.charge));
    SetAttr(se, "gst", cents(s.gst));
    // Driver pay is floored whatever floorCents says, and is sent as 0 rather than left out when
    // it may not be paid.
    SetAttr(se, "dpay", pays ? IntToAttr(s.dpay.ToCentsFloor()) : QStringLiteral("0"));
    SetAttr(se, "cstart", IntToAttr(TimeToHHMM(s.cstart)));
    SetAttr(se, "cfinish", IntToAttr(TimeToHHMM(s.cfinish)));
    SetAttr(se, "dstart", IntToAttr(TimeToHHMM(s.dstart)));
    SetAttr(se, "dfinish", IntToAttr(TimeToHHMM(s.dfinish)));
    SetAttr(se, "dbreak", IntToAttr(s.dbreak));
    SetAttr(se, "cbreak", IntToAttr(s.cbreak));
    if (legs != Legs::None) {
        SetAttr(se, "dreturn", IntToAttr(s.dreturn));
        SetAttr(se, "creturn", IntToAttr(s.creturn));
    }
    if (legs == Legs::All)
        SetAttr(se, "preturn", IntToAttr(s.preturn));
}

inline void AddStops(const TQivJob &job, pugi::xml_node pricepay, pugi::xml_node *deliveryOut)
{
    for (size_t i = 0; i < job.Stops.size(); ++i) {
        const TStop &stop = *job.Stops[i];
        pugi::xml_node el = pricepay.append_child(i == 0 ? "puaddress" : "stopaddress");
        SetAttr(el, "subno", IntToAttr(stop.SCode));
        if (i > 0)
            SetAttr(el, "stopno", IntToAttr(qint64(i)));
        SetNodeText(el, stop.SAddress);
        // Written only when a second stop exists; otherwise the caller's node stays as it was, so
        // callers start with a null one.
        if (i == 1 && deliveryOut)
            *deliveryOut = el;
    }
}

}  // namespace
} // namespace SetTime
