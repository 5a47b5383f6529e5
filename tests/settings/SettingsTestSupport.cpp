/*
 * Moves the settings store in and out of forms a test can compare. XML text is parsed and read
 * into the global settings, and the store is written back into a document the caller owns. In
 * between, one snapshot copies the scalar settings as typed values and another turns the lists
 * into lines of text, so a test takes both before and after a step and compares them. The
 * snapshots read the globals as they stand at the call.
 */
#include "SettingsTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

// A file that cannot be opened gives an empty string, the same as an empty file. The file is
// opened without text mode, so its line breaks arrive unchanged.
QString ReadTextFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString DemoFile(const QString &name)
{
    // The macro must expand to a string literal, since QStringLiteral takes nothing else.
    return ReadTextFile(QStringLiteral(DESPATCH_DEMO_FILES) + u'/' + name);
}

std::vector<TPrefValue> ScalarSnapshot()
{
    std::vector<TPrefValue> out;
    // Each table entry points at its setting; the value behind the pointer is copied, so later
    // changes to the store leave the snapshot alone. Item i belongs to entry i of
    // PrefVocabulary().
    for (const TPrefEntry &e : PrefVocabulary())
        std::visit([&](auto *p) { out.emplace_back(*p); }, e.value);
    return out;
}

QString ValueText(const TPrefValue &v)
{
    return std::visit(
        [](const auto &x) -> QString {
            using T = std::decay_t<decltype(x)>;
            // The choice is made at compile time, because QString::number would not compile for a
            // text or a list. Flags are caught before it, or they would print as numbers. Quotes
            // and brackets make blanks and empty values visible: a list of 5 and 10 reads [5|10].
            if constexpr (std::is_same_v<T, QString>)
                return u'"' + x + u'"';
            else if constexpr (std::is_same_v<T, QStringList>)
                return u'[' + x.join(u'|') + u']';
            else if constexpr (std::is_same_v<T, bool>)
                return x ? QStringLiteral("true") : QStringLiteral("false");
            else
                return QString::number(x);
        },
        v);
}

namespace {

void highlights(QStringList &out, const char *name, const THighlightList &list)
{
    for (const auto &h : list)
        out << QStringLiteral("%1 %2 g%3 c%4 l%5 b%6 i%7 p%8")
                   .arg(QString::fromLatin1(name), h->code)
                   .arg(h->grouping)
                   .arg(h->color)
                   .arg(h->lineColour)
                   .arg(h->Bold)
                   .arg(h->Italic)
                   .arg(h->puminutes);
}

// The list's name starts each line, so an item that moved to another list shows as a difference.
// An empty list adds no line.
void names(QStringList &out, const char *name, const QStringList &list)
{
    for (const QString &s : list)
        out << QString::fromLatin1(name) + u' ' + s;
}

} // namespace

QStringList ListSnapshot()
{
    QStringList out;
    out << QStringLiteral("SMSFormat ") + PrefSMSFormat << QStringLiteral("SMSOnto ") + PrefSMSOnto
        << QStringLiteral("DJSSMSDefault ") + PrefDJSSMSDefault;
    // The messages are counted from 1, so index 0 is not part of the snapshot.
    for (int i = 1; i <= 8; ++i)
        out << QStringLiteral("EmailMsg%1 %2").arg(i).arg(PrefEmailMsg[i]);
    highlights(out, "HighlightService", PrefHighlightService);
    highlights(out, "HighlightCustomers", PrefHighlightCustomers);
    highlights(out, "HighlightVehicle", PrefHighlightVehicle);
    highlights(out, "HighlightNotes", PrefHighlightNotes);
    for (const auto &item : PrefDespatchChannel) {
        const TRadioChannel &c = *item.object;
        // All eight texts go into one arg call, which fills the places in a single pass; a "%1"
        // inside a password is then not taken for a place to fill.
        out << QStringLiteral("Channel %1 pw[%2] co%3 sa%4 dz%5 hu%6 inc[%7] ex[%8]")
                   .arg(item.text, c.passwd, FlagsText(c.companies), FlagsText(c.servarea),
                        FlagsText(c.drzones), FlagsText(c.hubs), c.IncVehicle.join(u','),
                        c.ExVehicle.join(u','));
    }
    names(out, "AdminUsers", PrefAdminUsers);
    names(out, "AllocWarningNoteCodes", PrefAllocWarningNoteCodes);
    names(out, "PreAllocWarningNoteCodes", PrefPreAllocWarningNoteCodes);
    names(out, "AllocWarningServiceCodes", PrefAllocWarningServiceCodes);
    names(out, "PreAllocWarningServiceCodes", PrefPreAllocWarningServiceCodes);
    names(out, "BlockAllocVehicle", PrefBlockAllocVehicle);
    names(out, "SetTimeNoteCodes", PrefSetTimeNoteCodes);
    names(out, "NoteColCodes", PrefNoteColCodes);
    names(out, "ServiceColIgnore", PrefServiceColIgnore);
    names(out, "AvailableDriverEquipment", PrefAvailableDriverEquipment);
    names(out, "DJSReasons", PrefDJSReasons);
    names(out, "IgnoreDrivers", PrefIgnoreDrivers);
    names(out, "IgnoreServices", PrefIgnoreServices);
    for (const auto &r : PrefJFHighlights)
        out << QStringLiteral("JF %1 %2 %3").arg(r->JFHField).arg(r->JFHTextMatch).arg(r->JFHColour);
    names(out, "MapIgnoreServices", MapIgnoreServices);
    names(out, "MixedFreightCustomers", MixedFreightCustomers);
    names(out, "HiddenNoteCodes", HiddenNoteCodes);
    names(out, "SpecialNoteCodes", SpecialNoteCodes);
    return out;
}

void ReadSettingsText(const QString &xml, int areas, int zones, int boxes)
{
    pugi::xml_document doc;
    // ASSERT_TRUE returns from the function on failure, which is why this helper is void. Text
    // that does not parse leaves the store untouched.
    ASSERT_TRUE(ParseXml(doc, xml)) << xml.toStdString();
    ReadPreferencesElement(doc.document_element(), areas, zones, boxes);
}

// The node returned points into doc and is good only as long as doc lives. Each call appends
// another "qiv" element, so doc should start empty.
pugi::xml_node WriteSettings(pugi::xml_document &doc, int areas, int zones, int boxes)
{
    pugi::xml_node s = doc.append_child("qiv");
    WritePreferencesElement(s, areas, zones, boxes);
    return s;
}

// One digit per flag, so lists of different length differ as well: two cleared flags give "00",
// three give "000".
QString FlagsText(const QList<bool> &flags)
{
    QString s;
    for (bool b : flags)
        s += b ? u'1' : u'0';
    return s;
}
