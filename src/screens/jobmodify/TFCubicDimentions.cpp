/*
 * Builds a modal grid of ten freight lines and works out each line's volume and charge weight,
 * plus the totals. ShowCubicDimensions copies the caller's lines into cubics, runs FormShow to
 * look up the conversion factor and fill the boxes, then runs the dialog and copies the result
 * back on OK. During editing, LineExit stores the box just left, ShowLine redraws that line from
 * cubics, and CalculateTotals adds up what the boxes show. Weights are held in grams and sizes in
 * centimetres. FormShow must set the factor before ShowLine runs, because a line without its own
 * factor takes it.
 */
#include "screens/jobmodify/TFCubicDimentions.h"

#include "core/Format.h"
#include "core/Money.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDimensions.h"
#include "model/TNote.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>

namespace {

struct Column {
    const char *heading;
    const char *name;
    int width;
};

// The constructor picks columns by index: 0 to 3 are the digits-only boxes, 4, 6 and 7 the
// read-only ones and 9 the drop-down. A column put in the middle shifts those numbers.
constexpr Column Columns[] = {{"Items", "items", 40},          {"Length", "Length", 50},
                              {"Width", "Width", 50},          {"Height", "Height", 50},
                              {"Volume", "Area", 56},          {"Weight", "Weight", 70},
                              {"Conversion", "Conv", 72},      {"Charge Weight", "CWeight", 92},
                              {"Description", "Description", 140}, {"DG Class", "DGClass", 66},
                              {"UN#", "DGUN", 60},             {"DG/Kg", "DGQTY", 60}};

constexpr int Gap = 4, Left = 6, HeadingTop = 6, FirstRow = 28, RowStep = 24, BoxHeight = 22;

// The whole number of a box, 0 when it is not one.
qint64 WholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// The number at the start of a text: digits and one kind of decimal point.
double LeadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    int end = 0;
    // A sign is not accepted, so "-5" gives 0. Whatever follows the number is ignored: "2,5 kg" is
    // cut to "2,5" and read as 2.5. Two points, as in "1.2.3", fail the conversion and give 0.
    while (end < t.length() && (t.at(end).isDigit() || t.at(end) == QLatin1Char('.') || t.at(end) == QLatin1Char(',')))
        ++end;
    bool ok = false;
    const double v = QString(t.left(end)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : 0;
}

qint64 FloorWhole(Money m)
{
    // C++ division cuts towards zero, so a negative remainder needs one more step down: -0.5 gives
    // quotient 0 and then -1. ParseDIMNote relies on this to refuse a position just below zero.
    qint64 q = m.Raw() / Money::Scale;
    if (m.Raw() % Money::Scale < 0)
        --q;
    return q;
}

} // namespace

TFCubicDimentions::TFCubicDimentions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FCubicDimentions"));
    setWindowTitle(QStringLiteral("Cubic Dimensions"));
    setWindowFlag(Qt::WindowSystemMenuHint, false);
    setFixedSize(868, 344);
    setModal(true);
    fields_ = new TDialogFields(this);

    int x = Left;
    std::array<int, std::size(Columns)> xs{};
    for (size_t c = 0; c < std::size(Columns); ++c) {
        xs[c] = x;
        auto *h = new QLabel(QString::fromLatin1(Columns[c].heading), this);
        h->setObjectName(QStringLiteral("Heading%1").arg(c));
        h->setGeometry(x, HeadingTop, Columns[c].width, 18);
        h->setAlignment(Qt::AlignCenter);
        x += Columns[c].width + Gap;
    }
    for (int n = 1; n <= Lines; ++n) {
        const int y = FirstRow + RowStep * (n - 1);
        auto box = [&](size_t c, bool readOnly) {
            auto *e = new QLineEdit(this);
            e->setObjectName(QString::fromLatin1(Columns[c].name) + QString::number(n));
            e->setGeometry(xs[c], y, Columns[c].width, BoxHeight);
            if (readOnly) {
                e->setReadOnly(true);
                e->setFocusPolicy(Qt::NoFocus);
            }
            return e;
        };
        // The pattern also matches empty text, so a box can be cleared, but a minus sign or a
        // decimal point cannot be typed. Weight gets no validator because a unit may be typed with
        // it.
        const QRegularExpression digits(QStringLiteral("[0-9]*"));
        pitems[n] = box(0, false);
        plength[n] = box(1, false);
        pwidth[n] = box(2, false);
        pheight[n] = box(3, false);
        for (QLineEdit *e : {pitems[n], plength[n], pwidth[n], pheight[n]}) {
            e->setValidator(new QRegularExpressionValidator(digits, e));
            e->setAlignment(Qt::AlignRight);
        }
        parea[n] = box(4, true);
        pweight[n] = box(5, false);
        pconv[n] = box(6, true);
        pcweight[n] = box(7, true);
        for (QLineEdit *e : {parea[n], pweight[n], pconv[n], pcweight[n]})
            e->setAlignment(Qt::AlignRight);
        pdesc[n] = box(8, false);
        pdgclass[n] = new QComboBox(this);
        pdgclass[n]->setObjectName(QStringLiteral("DGClass%1").arg(n));
        pdgclass[n]->setGeometry(xs[9], y, Columns[9].width, BoxHeight);
        pdgclass[n]->addItems(DangerousGoodsClasses);
        // The blank entry must stay last: SelectDGClass inserts an unknown class just before it,
        // and a line without a class selects it.
        pdgclass[n]->addItem(QString());
        pdgclass[n]->setCurrentIndex(-1);
        pdgun[n] = box(10, false);
        pdgqty[n] = box(11, false);
        // n and e are captured by value, since both change as the loops go on and the handlers run
        // much later. The description and dangerous-goods boxes get no handler here; Button1Click
        // collects them.
        for (QLineEdit *e : {pitems[n], plength[n], pwidth[n], pheight[n], pweight[n]})
            fields_->setExit(e, [this, n, e] {
                LineExit(n, e);
                return true;
            });
    }
    const int totalsY = FirstRow + RowStep * Lines + 4;
    auto *total = new QLabel(QStringLiteral("TOTAL"), this);
    total->setObjectName(QStringLiteral("TotalLabel"));
    total->setGeometry(xs[0], totalsY, 44, 20);
    totalPieces = new QLabel(this);
    totalPieces->setObjectName(QStringLiteral("totalPieces"));
    totalPieces->setGeometry(xs[1], totalsY, Columns[1].width, 20);
    TotalWeight = new QLabel(this);
    TotalWeight->setObjectName(QStringLiteral("TotalWeight"));
    TotalWeight->setGeometry(xs[7], totalsY, Columns[7].width, 20);
    TotalWeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(868 - 180, 344 - 36, 80, 28);
    // An auto-default button could be pressed by Enter in a box and close the dialog in the middle
    // of entry.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(868 - 92, 344 - 36, 80, 28);
    Button2->setAutoDefault(false);
    fields_->setCancelButton(Button2);
    connect(Button1, &QPushButton::clicked, this, [this] {
        // The box being edited may not be in its line yet, and a false result keeps the dialog
        // open. Button1Click must run before accept, as the caller reads cubics once exec returns.
        if (!fields_->applyFocused())
            return;
        Button1Click();
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    ApplyTheme(this);
}

TFCubicDimentions::~TFCubicDimentions() = default;

QString TFCubicDimentions::GetWeightString(double grams)
{
    // Exactly 1000 g still shows as "1000 g", while 1234 g shows as "1.23 kg", so the text can be
    // less exact than the stored weight.
    return grams > 1000 ? Format("%.2f kg", grams / 1000.0) : Format("%.0f g", grams);
}

int TFCubicDimentions::WholeKilograms(double grams)
{
    return int(std::floor(grams / 1000.0 + 0.5));
}

double TFCubicDimentions::GetWeightFromString(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // The blank before the unit is part of the search, matching what GetWeightString writes: "1.23
    // kg" gives 1230 and "750 g" gives 750. Text that does not convert gives 0.
    qsizetype at = t.indexOf(QLatin1String(" kg"));
    if (at >= 0) {
        const double v = t.left(at).trimmed().toDouble(&ok);
        return ok ? v * 1000.0 : 0;
    }
    at = t.indexOf(QLatin1String(" g"));
    const double v = (at >= 0 ? t.left(at).trimmed() : t).toDouble(&ok);
    return ok ? v : 0;
}

double TFCubicDimentions::TypedWeight(const QString &text)
{
    // Lower case lets "750G" count as grams. A bare "2,5" gives 2500 here, whereas
    // GetWeightFromString takes a bare number as grams, so the two are not interchangeable.
    const QString t = text.trimmed().toLower();
    const bool grams = t.endsWith(QLatin1Char('g')) && !t.endsWith(QLatin1String("kg"));
    const double v = LeadingNumber(t);
    return grams ? v : v * 1000.0;
}

bool TFCubicDimentions::ParseDIMNote(const QString &t, TCubic &line, int *position)
{
    const qint64 pos = FloorWhole(NumberAfterLabel(t, QStringLiteral("Position: ")));
    // Written before the range test, so the caller gets the position even when the note is
    // refused.
    if (position)
        *position = int(pos);
    if (pos < 0 || pos > 9)
        return false;
    line.items = FloorWhole(NumberAfterLabel(t, QStringLiteral("Items: ")));
    const QString weightLabel = QStringLiteral("Weight: ");
    double w = NumberAfterLabel(t, weightLabel).ToDouble();
    const qsizetype wat = t.indexOf(weightLabel);
    // line.weight is in grams, so a weight marked kg is multiplied: 2.5 becomes 2500.
    if (w > 0 && wat >= 0 && t.mid(wat, 999).contains(QLatin1String("kg")))
        w *= 1000.0;
    line.weight = w;
    const QString dimLabel = QStringLiteral("Dimensions: ");
    line.height = NumberAfterLabel(t, dimLabel).ToCentsFloor();
    const qsizetype at = t.indexOf(dimLabel);
    if (at >= 0) {
        const QString sep = QStringLiteral(" x ");
        // The note gives height, width, length in that order. With "1.20 x 0.80 x 0.60" the first
        // " x " leads to 0.80, the width; cutting past it leaves "0.80 x 0.60", whose " x " leads
        // to 0.60, the length. Without a separator the length is 0.
        QString s = t.mid(at + dimLabel.length() + 1, 99);
        line.width = NumberAfterLabel(s, sep).ToCentsFloor();
        const qsizetype xs = s.indexOf(sep);
        line.length = xs >= 0 ? NumberAfterLabel(s.mid(xs + sep.length(), 99), sep).ToCentsFloor() : 0;
    }
    line.conv = FloorWhole(NumberAfterLabel(t, QStringLiteral("Cubic Conversion: ")));
    line.description = TextAfterLabel(t, QStringLiteral("Description: "));
    line.dgClass = TextAfterLabel(t, QStringLiteral("DG Class: "));
    line.dgUN = TextAfterLabel(t, QStringLiteral("DG UN#: "));
    line.dgQty = TextAfterLabel(t, QStringLiteral("DG QTY: "));
    return true;
}

void TFCubicDimentions::ParseDIM(int, const QString &note)
{
    // Parsing into a fresh line leaves the stored one alone when the note is refused. Volume and
    // charge weight are not read from the note, so they are carried over; the rest is replaced,
    // and of two notes with one position the later wins.
    TCubic parsed;
    int position = 0;
    if (!ParseDIMNote(note, parsed, &position))
        return;
    TCubic &line = cubics[size_t(position + 1)];
    parsed.area = line.area;
    parsed.cweight = line.cweight;
    line = parsed;
}

void TFCubicDimentions::BuildCubicRequest(pugi::xml_node root, const QString &custcode, const QString &rate)
{
    pugi::xml_node e = root.append_child("getcubic");
    SetAttr(e, "custcode", custcode.trimmed());
    SetAttr(e, "abbrev", rate.trimmed());
}

int TFCubicDimentions::GetLineNumber(const QObject *e) const
{
    for (int n = 1; n <= Lines; ++n)
        for (const QObject *box : {static_cast<const QObject *>(pitems[n]), static_cast<const QObject *>(plength[n]),
                                   static_cast<const QObject *>(pwidth[n]), static_cast<const QObject *>(pheight[n]),
                                   static_cast<const QObject *>(parea[n]), static_cast<const QObject *>(pweight[n]),
                                   static_cast<const QObject *>(pcweight[n]), static_cast<const QObject *>(pdesc[n]),
                                   static_cast<const QObject *>(pdgclass[n]), static_cast<const QObject *>(pdgun[n]),
                                   static_cast<const QObject *>(pdgqty[n])})
            if (box == e)
                return n;
    return -1;
}

void TFCubicDimentions::SelectDGClass(int n)
{
    QComboBox *box = pdgclass[size_t(n)];
    const QString cls = cubics[size_t(n)].dgClass;
    int found = -1;
    for (int i = 0; i < box->count(); ++i)
        if (QString::compare(box->itemText(i), cls, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    // A class the list does not offer is added, so that OK keeps it.
    if (found < 0 && !cls.trimmed().isEmpty()) {
        // Goes in before the closing blank entry: with 4 entries it gets index 3, the count
        // becomes 5, and count - 2 finds it again.
        box->insertItem(box->count() - 1, cls);
        found = box->count() - 2;
    }
    box->setCurrentIndex(found);
}

void TFCubicDimentions::ShowLine(int n)
{
    TCubic &c = cubics[size_t(n)];
    pitems[n]->setText(QString::number(c.items));
    plength[n]->setText(QString::number(c.length));
    pwidth[n]->setText(QString::number(c.width));
    pheight[n]->setText(QString::number(c.height));
    // A missing factor is replaced by the looked-up one, cut down to a whole number, and stays in
    // the line from then on.
    if (c.conv <= 0)
        c.conv = qint64(std::floor(_cubic));
    // The box shows the factor the line computes with.
    pconv[n]->setText(QString::number(c.conv));
    // Centimetres become metres: 120 x 80 x 60 with 2 items is 1.2 x 0.8 x 0.6 x 2 = 1.152 cubic
    // metres, shown as 1.15.
    c.area = (double(c.length) / 100) * (double(c.width) / 100) * (double(c.height) / 100) * double(c.items);
    parea[n]->setText(Format("%.2f", c.area));
    pweight[n]->setText(GetWeightString(c.weight));
    SelectDGClass(n);
    pdgun[n]->setText(c.dgUN);
    pdgqty[n]->setText(c.dgQty);
    // Cubic centimetres times kilograms per cubic metre, divided by 1000, are grams. For 120 x 80
    // x 60 at factor 250 the product is 144000000, so one item is 144000 g and two are 288000 g.
    const qint64 product = c.length * c.width * c.height * c.conv;
    const double cubicGrams = double(product) / 1000.0 * double(c.items);
    // A tie shows the dead weight. CalculateTotals reads this text back, so it must stay in the
    // form GetWeightString writes.
    pcweight[n]->setText(cubicGrams > c.weight ? GetWeightString(cubicGrams) : pweight[n]->text());
    pdesc[n]->setText(c.description);
}

void TFCubicDimentions::CalculateTotals()
{
    _totalPieces = 0;
    _totalWeight = 0;
    // Lines that were not drawn have blank boxes and add 0. The weight comes from the rounded
    // text, so the total agrees with the figures on screen: 1234 g counts as 1230 g.
    for (int n = 1; n <= Lines; ++n) {
        _totalPieces += int(WholeNumber(pitems[n]->text()));
        _totalWeight += GetWeightFromString(pcweight[n]->text());
    }
    totalPieces->setText(_totalPieces > 0 ? QString::number(_totalPieces) : QString());
    TotalWeight->setText(_totalWeight > 0 ? GetWeightString(_totalWeight) : QString());
}

void TFCubicDimentions::LineExit(int n, QLineEdit *box)
{
    TCubic &c = cubics[size_t(n)];
    const QString text = box->text().trimmed();
    if (box == pitems[n]) {
        // Returning here also skips the redraw, so the box stays blank while the stored count is
        // unchanged. A blank size, by contrast, becomes 0.
        if (text.isEmpty())
            return;
        c.items = WholeNumber(text);
    } else if (box == plength[n]) {
        c.length = WholeNumber(text);
    } else if (box == pwidth[n]) {
        c.width = WholeNumber(text);
    } else if (box == pheight[n]) {
        c.height = WholeNumber(text);
    } else if (box == pweight[n]) {
        c.weight = TypedWeight(text);
    }
    // ShowLine must come first, because the totals are taken from the boxes it fills.
    ShowLine(n);
    CalculateTotals();
}

void TFCubicDimentions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    pitems[1]->setFocus();
}

void TFCubicDimentions::FormShow()
{
    fields_->setEnabled(false);
    lookedUp = false;
    if (FQivP) {
        FQivP->InitXML(QStringLiteral("qiv"));
        BuildCubicRequest(FQivP->xml.document_element(), _custcode, _rate);
        lookedUp = FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    }
    if (lookedUp) {
        pugi::xml_node first = FQivP->xml.document_element().first_child();
        while (first && first.type() != pugi::node_element)
            first = first.next_sibling();
        _cubic = GetAttrFloat(first, "cubic");
    } else {
        // The dialog still opens without a factor: a line with none of its own gets cubic weight
        // 0, so its dead weight is charged.
        _cubic = 0;
        ShowErrorMessage(QStringLiteral("Failed to Get Cubic Info"));
    }
    if (cubics[1].items == 0)
        for (const TNote *n : anote)
            if (n)
                ParseDIM(0, n->note);
    // Every line up to the last one with items is shown (and counted).
    int count = 0;
    for (int n = 1; n <= Lines; ++n)
        if (cubics[size_t(n)].items > 0)
            count = n;
    for (int n = 1; n <= count; ++n)
        ShowLine(n);
    CalculateTotals();
    fields_->setEnabled(true);
}

void TFCubicDimentions::Button1Click()
{
    // The numbers are already in cubics through LineExit, so this adds the free texts and the
    // drop-down.
    for (int n = 1; n <= Lines; ++n) {
        TCubic &c = cubics[size_t(n)];
        c.description = pdesc[n]->text().trimmed();
        c.dgClass = pdgclass[n]->currentText().trimmed();
        c.dgUN = pdgun[n]->text().trimmed();
        c.dgQty = pdgqty[n]->text().trimmed();
    }
}

// The notes are borrowed pointers and must stay valid during the call. The caller's lines count
// from 0 and the dialog's from 1, hence the shift by one in the copy.
bool ShowCubicDimensions(const std::vector<const TNote *> &notes, const QString &custcode, const QString &rate,
                         std::vector<TCubic> &lines, int &weight, int &pieces)
{
    TFCubicDimentions dialog(QApplication::activeWindow());
    dialog.anote = notes;
    dialog._custcode = custcode;
    dialog._rate = rate;
    for (size_t i = 0; i < lines.size() && i < size_t(TFCubicDimentions::Lines); ++i)
        dialog.cubics[i + 1] = lines[i];
    // The look-up and the lines are done before the dialog shows, so that it
    // opens filled.
    dialog.FormShow();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    pieces = dialog._totalPieces;
    weight = TFCubicDimentions::WholeKilograms(dialog._totalWeight);
    // Lines past the tenth were never in the dialog: they stay as they were.
    std::vector<TCubic> beyond;
    if (lines.size() > size_t(TFCubicDimentions::Lines))
        beyond.assign(lines.begin() + TFCubicDimentions::Lines, lines.end());
    lines.clear();
    for (int n = 1; n <= TFCubicDimentions::Lines; ++n)
        if (dialog.cubics[size_t(n)].items > 0)
            lines.push_back(dialog.cubics[size_t(n)]);
    lines.insert(lines.end(), beyond.begin(), beyond.end());
    return true;
}
