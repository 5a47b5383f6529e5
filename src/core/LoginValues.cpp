/*
 * Holds the values of the logged-in run and derives working forms from them: lists, zone flags and
 * date patterns. The received texts must be stored before the two Fill functions run, and
 * UsaSettings before ApplyDateFormats, because a later change to a source is not carried over.
 */
#include "core/LoginValues.h"

#include "core/Globals.h"

QString UserProfile;
QString LoginUserName;
QString LoginCompanyName;
std::array<QString, ServiceAreaSlots> ServiceAreaNames;
int MaxServiceArea = 0;

QString NotCountedServices;
QString CountCompanies;
QString DataTermLabel;
bool FollowOnsGenerated = false;
bool IncludeLevy = false;
std::bitset<ZoneFlagCount> ColouredZones;
std::bitset<ZoneFlagCount> ColouredZonesRed;

QStringList NotCountedServiceList;

QString ShortDateFormat = QStringLiteral("dd/mm/yy");
QString LongDateFormat = QStringLiteral("dd mmmm yyyy");

QStringList CommaFields(const QString &text)
{
    return text.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

// Bits are only added, so flags from an earlier list stay set unless the caller resets them.
void SetZoneFlags(const QString &list, std::bitset<ZoneFlagCount> &flags)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // Marks a started field, so the blank after the comma in "5, 12" adds no empty field.
    bool any = false;
    for (const QChar ch : list) {
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (ch == QLatin1Char(',') || ch.isSpace())) {
            if (any)
                fields << field;
            field.clear();
            any = false;
        } else {
            field += ch;
            any = true;
        }
    }
    if (any)
        fields << field;
    for (const QString &f : fields) {
        bool ok = false;
        const int zone = f.toInt(&ok);
        // toInt accepts "+5", hence the sign test; the range test must precede set, which throws
        // past the last bit.
        if (ok && zone >= 0 && zone < ZoneFlagCount && !f.startsWith(QLatin1Char('+')))
            flags.set(size_t(zone));
    }
}

void ApplyDateFormats()
{
    if (UsaSettings) {
        ShortDateFormat = QStringLiteral("mm/dd/yy");
        LongDateFormat = QStringLiteral("mmmm dd yyyy");
    } else {
        ShortDateFormat = QStringLiteral("dd/mm/yy");
        LongDateFormat = QStringLiteral("dd mmmm yyyy");
    }
}

void FillNotCountedServiceList()
{
    NotCountedServiceList = CommaFields(NotCountedServices);
}

void FillCountedCompanies()
{
    CountCompanyIndexes.fill(0);
    // Without this return, CommaFields would yield one empty field and the count would be 1.
    if (CountCompanies.isEmpty()) {
        CountCompanyCount = 0;
        return;
    }
    const QStringList fields = CommaFields(CountCompanies);
    const int n = std::min<int>(int(fields.size()), MaxCountedCompanies);
    for (int i = 0; i < n; ++i)
        CountCompanyIndexes[size_t(i)] = GetCompanyIndex(fields.at(i));
    CountCompanyCount = n;
}
