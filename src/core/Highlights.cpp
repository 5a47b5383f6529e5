#include "core/Highlights.h"

#include "core/Preferences.h"

namespace {

std::shared_ptr<THighlightService> findIn(const THighlightList &list, const QString &code)
{
    for (const auto &h : list)
        if (h && h->code.compare(code, Qt::CaseInsensitive) == 0)
            return h;
    return nullptr;
}

bool findInto(const THighlightList &list, const QString &code,
              std::shared_ptr<THighlightService> &entry)
{
    entry = findIn(list, code);
    return bool(entry);
}

} // namespace

bool FindServiceHighlight(const QString &code, std::shared_ptr<THighlightService> &entry)
{
    return findInto(PrefHighlightService, code, entry);
}

bool FindCustomerHighlight(const QString &code, std::shared_ptr<THighlightService> &entry)
{
    return findInto(PrefHighlightCustomers, code, entry);
}

bool FindVehicleHighlight(const QString &code, std::shared_ptr<THighlightService> &entry)
{
    return findInto(PrefHighlightVehicle, code, entry);
}

TDateTime LatePickupAllowance(const QString &serviceCode)
{
    int minutes = PrefLatePUDefault;
    // Only the first entry with the code counts, and only a positive value.
    if (const auto h = findIn(PrefHighlightService, serviceCode); h && h->puminutes > 0)
        minutes = h->puminutes;
    // A negative site default gives no allowance.
    if (minutes <= 0)
        return 0;
    return TDateTime(minutes) / 1440.0;
}

QString ColourToHtmlHex(TColor colour)
{
    const unsigned v = unsigned(colour);
    return QStringLiteral("%1%2%3")
        .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString NoteHighlightColour(const QString &noteCode, const QString &defaultText)
{
    const auto h = findIn(PrefHighlightNotes, noteCode);
    // A negative colour refers to a system colour, which has no HTML form.
    if (!h || h->color < 0)
        return defaultText;
    return u'#' + ColourToHtmlHex(h->color);
}
