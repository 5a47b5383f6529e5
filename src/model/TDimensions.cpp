/*
 * Builds a goods dimension record from one of two sources: an XML element, whose attributes are
 * read field by field, or the free text of a note, which is searched label by label. The note
 * route goes through NumberAfterLabel and TextAfterLabel, and the floor helpers then turn the
 * numbers into whole units. A missing label gives zero or an empty text rather than an error, so a
 * partly filled note still yields a record.
 */
#include "model/TDimensions.h"

#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "core/Format.h"
#include "model/TNote.h"

namespace {

// Whole number below money × 100, in exact fixed point (0.29 gives 29).
double FloorHundredths(Money m)
{
    return double(m.ToCentsFloor());
}

double FloorMoney(Money m)
{
    qint64 r = m.Raw();
    qint64 q = r / 10000;
    // The division rounds toward zero, so a negative amount with a fraction needs one more step
    // down: raw -15000 gives -1 with remainder -5000 and ends as -2, while raw 25000 is simply 2.
    if (r % 10000 < 0)
        --q;
    return double(q);
}

QString WeightText(double v, const char *unit)
{
    return Format("%.1f %s", v, unit);
}

} // namespace

// The scan starts directly after the label and accepts only digits and the point. A space or minus
// sign at that place therefore ends the run at once and gives zero, which is why the labels passed
// in carry their own trailing space.
Money NumberAfterLabel(const QString &text, const QString &label)
{
    const qsizetype at = text.indexOf(label, 0, Qt::CaseSensitive);
    if (at < 0)
        return Money();
    qsizetype i = at + label.length();
    qsizetype start = i;
    while (i < text.length() && ((text.at(i) >= u'0' && text.at(i) <= u'9') || text.at(i) == u'.'))
        ++i;
    const QString run = text.mid(start, i - start).trimmed();
    if (run.isEmpty())
        return Money();
    return MoneyTextToCurr(run);
}

QString TextAfterLabel(const QString &text, const QString &label)
{
    const qsizetype at = text.indexOf(label, 0, Qt::CaseSensitive);
    if (at < 0)
        return QString();
    qsizetype i = at + label.length();
    qsizetype start = i;
    while (i < text.length() && text.at(i) != u'\n' && text.at(i) != u'\r' && text.at(i) != QChar(0))
        ++i;
    return text.mid(start, i - start).trimmed();
}

TDimensions::TDimensions(const pugi::xml_node &xml)
{
    item = GetAttrInt(xml, "line");
    items = GetAttrInt(xml, "count");
    x = GetAttrCurr(xml, "x").ToDouble();
    y = GetAttrCurr(xml, "y").ToDouble();
    z = GetAttrCurr(xml, "z").ToDouble();
    xstr = GetAttrText(xml, "x");
    ystr = GetAttrText(xml, "y");
    zstr = GetAttrText(xml, "z");

    kg = GetAttrCurr(xml, "itemkg").ToDouble();
    itemkg = kg;
    volume = GetAttrText(xml, "volume");
    // An item weight of 2.5 with a count of 4 gives kg 10 and the text "10.0 kg", while itemkg
    // keeps the 2.5. The "kg" attribute is consulted only when there is no item weight.
    if (kg > 0 && items > 0) {
        kg = kg * items;
        weight = WeightText(kg, "kg");
    }
    if (kg == 0) {
        kg = GetAttrCurr(xml, "kg").ToDouble();
        if (kg > 0)
            weight = WeightText(kg, "kg");
    }
    // A US site works the weight out again from the same item weight, now labelled as pounds, and
    // falls back to the "lbs" attribute instead of "kg".
    if (UsaSettings) {
        kg = GetAttrCurr(xml, "itemkg").ToDouble();
        itemkg = kg;
        if (kg > 0 && items > 0) {
            kg = kg * items;
            weight = WeightText(kg, "lbs");
        }
        if (kg == 0) {
            kg = GetAttrCurr(xml, "lbs").ToDouble();
            if (kg > 0)
                weight = WeightText(kg, "lbs");
        }
    }

    description = GetAttrText(xml, "description");
    instructions = GetAttrText(xml, "instruction");
    dgclass = GetAttrText(xml, "dgclass");
    dgUN = GetAttrText(xml, "dgunnumber");
    dgqty = GetAttrText(xml, "dgqty");
}

TDimensions::TDimensions(const TNote &n)
{
    const QString &t = n.note;
    items = int(FloorMoney(NumberAfterLabel(t, QStringLiteral("Items: "))));

    const QString dimLabel = QStringLiteral("Dimensions: ");
    x = FloorHundredths(NumberAfterLabel(t, dimLabel));
    const qsizetype at = t.indexOf(dimLabel, 0, Qt::CaseSensitive);
    if (at >= 0) {
        // Starts one character past the label, so that the first dimension's
        // leading character is skipped and " x " finds the second one.
        QString s = t.mid(at + 13, 99);
        // For "Dimensions: 1.20 x 0.80 x 0.50", x is already 120 and s is ".20 x 0.80 x 0.50". The
        // first separator gives y 80; s is then cut to "0.80 x 0.50", so that the same search
        // finds z 50. y must be read before the cut.
        const QString sep = QStringLiteral(" x ");
        y = FloorHundredths(NumberAfterLabel(s, sep));
        const qsizetype xs = s.indexOf(sep, 0, Qt::CaseSensitive);
        if (xs >= 0)
            s = s.mid(xs + sep.length(), 99);
        z = FloorHundredths(NumberAfterLabel(s, sep));
    }

    description = TextAfterLabel(t, QStringLiteral("Description:"));
    dgUN = TextAfterLabel(t, QStringLiteral("DG UN#: "));
    conv = NumberAfterLabel(t, QStringLiteral("Cubic Conversion: ")).ToDouble();

    const QString weightLabel = QStringLiteral("Weight: ");
    const QString w = TextAfterLabel(t, weightLabel);
    const Money number = NumberAfterLabel(t, weightLabel);
    if (w.contains(QLatin1String("kg")))
        kg = number.ToDouble();
    else
        kg = number.ToDouble() / 1000.0;  // a weight without unit is grams
    weight = Format("%.0fkg", number.ToDouble());

    volume = TextAfterLabel(t, QStringLiteral("Volume: "));
    instructions = TextAfterLabel(t, QStringLiteral("Instructions: "));
    dgclass = TextAfterLabel(t, QStringLiteral("DG Class: "));
    dgqty = TextAfterLabel(t, QStringLiteral("DG QTY: "));
}

// Copy construction and assignment are deleted, so a record is copied through here. The fields
// left out keep whatever the target held before.
void TDimensions::Assign(const TDimensions &n)
{
    item = n.item;
    items = n.items;
    x = n.x;
    y = n.y;
    z = n.z;
    kg = n.kg;
    description = n.description;
    instructions = n.instructions;
    weight = n.weight;
    volume = n.volume;
    dgclass = n.dgclass;
    dgUN = n.dgUN;
    dgqty = n.dgqty;
}
