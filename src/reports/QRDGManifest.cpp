/*
 * Matches the server's dangerous-goods rows to known jobs and lays them out as a landscape summary
 * grouped by class. ReadDGLines keeps the rows that have a job and sorts them, and the result goes
 * to the TFQRDGManifest constructor, which takes the date range and driver number from it. Compose
 * then makes a single pass, opening a group whenever the class changes, so lines of one class must
 * already be adjacent. Labels are painted in code: the class text is reduced to two digits,
 * matched to a table row, and that row's numbers choose the colours and symbol.
 */
#include "reports/QRDGManifest.h"

#include "core/ReferenceLists.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "reports/ReportForms.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Ties a class and division to a picture name. A minor of 0 is also what DGClassNumbers reports
// for a class written without a division, so "3" matches its row exactly.
struct TDGImage {
    int major;
    int minor;
    const char *name;
};

// Searched in this order.
const TDGImage DGImages[] = {
    {1, 0, "dgclass1"},  {1, 4, "dgclass14"}, {1, 5, "dgclass15"}, {1, 6, "dgclass16"}, {2, 1, "dgclass21"},
    {2, 2, "dgclass22"}, {2, 3, "DGClass23"}, {3, 0, "dgclass3"},  {4, 1, "dgclass41"}, {4, 2, "dgclass42"},
    {4, 3, "dgclass43"}, {5, 1, "dgclass51"}, {5, 2, "dgclass52"}, {6, 1, "dgclass61"}, {6, 2, "dgclass62"},
    {7, 0, "dgclass7"},  {8, 0, "dgclass8"},  {9, 0, "dgclass9"},
};

// Looks the class up in two passes, from rough to exact, and returns a pointer into the static
// table, or null when no row has the major number. For "4.2" the first pass settles on dgclass41
// and the second replaces it with dgclass42; for "1.1" no exact row exists, so dgclass1 stays.
const TDGImage *FindImage(const QString &dgclass)
{
    int major = -1, minor = 0;
    DGClassNumbers(dgclass, &major, &minor);
    const TDGImage *found = nullptr;
    for (const TDGImage &e : DGImages)
        if (e.major == major) {
            found = &e;
            break;
        }
    // Runs after the fallback search so that an exact match overwrites it; with the passes
    // swapped, the fallback would win every time.
    for (const TDGImage &e : DGImages)
        if (e.major == major && e.minor == minor)
            found = &e;
    return found;
}

// Kilograms of a line's weight: wire numbers use "." whatever the locale.
bool WeightOf(const QString &text, double *kg)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // On text that is no number, including empty text, the target keeps its old value, so the
    // caller sets it beforehand and checks the result.
    if (ok)
        *kg = v;
    return ok;
}

// Fills a teardrop from two mirrored curves that meet at the tip and at the base. With s = 42 the
// tip lies 42 above c and the base 29.4 below it, as y grows downwards.
void Flame(QPainter &p, QPointF c, double s, const QColor &colour)
{
    QPainterPath path;
    path.moveTo(c.x(), c.y() - s);
    path.cubicTo(c.x() + s * 0.9, c.y() - s * 0.2, c.x() + s * 0.6, c.y() + s * 0.7, c.x(), c.y() + s * 0.7);
    path.cubicTo(c.x() - s * 0.6, c.y() + s * 0.7, c.x() - s * 0.9, c.y() - s * 0.2, c.x(), c.y() - s);
    p.fillPath(path, colour);
}

// A class label drawn in code: the diamond in the class colours with a plain
// symbol and the class or division number in the bottom corner.
QImage DrawPictogram(int major, int minor)
{
    const int n = 300;
    QImage img(n, n, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the corners outside the diamond have to be cleared
    // explicitly.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The 6 pixel margin leaves room for the outline, whose 6 pixel pen reaches 3 pixels to either
    // side of this edge.
    QPolygonF diamond({QPointF(n / 2.0, 6), QPointF(n - 6, n / 2.0), QPointF(n / 2.0, n - 6), QPointF(6, n / 2.0)});
    QColor top = Qt::white, bottom = Qt::white;
    QColor ink = Qt::black;
    const QColor red(220, 30, 30), green(0, 150, 70), blue(0, 90, 200), yellow(255, 220, 0), orange(255, 140, 0);
    // Sets one colour for each half of the diamond; majors not listed, such as 6 and 9, stay
    // white. Division decides within a class: 4.2 is white over red, 4.3 is blue in both halves.
    switch (major) {
    case 1: top = bottom = orange; break;
    case 2: top = bottom = minor == 1 ? red : minor == 2 ? green : QColor(Qt::white); break;
    case 3: top = bottom = red; break;
    case 4: top = minor == 2 ? QColor(Qt::white) : minor == 3 ? blue : QColor(Qt::white);
            bottom = minor == 1 ? QColor(Qt::white) : minor == 2 ? red : blue; break;
    case 5: top = minor == 2 ? red : yellow; bottom = yellow; break;
    case 7: top = yellow; bottom = Qt::white; break;
    case 8: top = Qt::white; bottom = Qt::black; break;
    default: break;
    }
    // Limits the plain rectangles and stripes that follow to the diamond, so they can be painted
    // across the full image width.
    p.setClipRegion(QRegion(diamond.toPolygon()));
    p.fillRect(0, 0, n, n / 2, top);
    p.fillRect(0, n / 2, n, n - n / 2, bottom);
    // Red bars 20 wide at every 40 pixels over the white ground give equal red and white stripes
    // from top to bottom.
    if (major == 4 && minor == 1)
        for (int x = 0; x < n; x += 40)
            p.fillRect(x, 0, 20, n, red);
    // Black bars 15 wide at every 30 pixels, stopping at half height so that the lower half stays
    // white for the number.
    if (major == 9)
        for (int x = 0; x < n; x += 30)
            p.fillRect(x, 0, 15, n / 2, Qt::black);
    // Clipping must end before the outline is drawn, or the outer half of the pen stroke would be
    // cut away.
    p.setClipping(false);
    p.setPen(QPen(Qt::black, 6));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(diamond);
    // Anchor for the symbols, at (150, 90) in the 300 pixel image, which keeps them clear of the
    // number drawn from y = 204.
    const QPointF symbol(n / 2.0, n * 0.3);
    p.setPen(QPen(ink, 5));
    switch (major) {
    case 1:
        if (minor == 0) {
            p.setBrush(Qt::black);
            p.drawEllipse(symbol, 18, 18);
            // Eight rays, 45 degrees apart, run 40 pixels from the centre and so stand out 22
            // pixels beyond the disc of radius 18.
            for (int a = 0; a < 360; a += 45)
                p.drawLine(symbol, symbol + QPointF(40 * std::cos(a * M_PI / 180), 40 * std::sin(a * M_PI / 180)));
        } else {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(70);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(0, n * 0.18, n, 80), Qt::AlignHCenter, QStringLiteral("1.%1").arg(minor));
        }
        break;
    case 2:
        if (minor == 2) {
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(symbol.x() - 16, symbol.y() - 40, 32, 80), 10, 10);
        } else if (minor == 3) {
            p.setBrush(Qt::black);
            p.drawEllipse(symbol, 26, 24);
            p.drawLine(symbol + QPointF(-45, 25), symbol + QPointF(45, 55));
            p.drawLine(symbol + QPointF(45, 25), symbol + QPointF(-45, 55));
        } else {
            Flame(p, symbol, 42, Qt::black);
        }
        break;
    case 6:
        p.setBrush(Qt::black);
        if (minor == 2) {
            p.setBrush(Qt::NoBrush);
            // Places three rings at 90, 210 and 330 degrees. The sine is negated because y grows
            // downwards, which puts the first ring on top.
            for (int a = 90; a < 450; a += 120)
                p.drawEllipse(symbol + QPointF(20 * std::cos(a * M_PI / 180), -20 * std::sin(a * M_PI / 180)), 20, 20);
        } else {
            p.drawEllipse(symbol, 26, 24);
            p.drawLine(symbol + QPointF(-45, 25), symbol + QPointF(45, 55));
            p.drawLine(symbol + QPointF(45, 25), symbol + QPointF(-45, 55));
        }
        break;
    case 7:
        p.setBrush(Qt::black);
        // Qt measures pie angles in sixteenths of a degree, hence the factor 16. Each 60 degree
        // blade starts 30 degrees before its axis, so the first one spans 60 to 120 degrees.
        for (int a = 90; a < 450; a += 120)
            p.drawPie(QRectF(symbol.x() - 45, symbol.y() - 45, 90, 90), (a - 30) * 16, 60 * 16);
        p.setBrush(Qt::white);
        p.drawEllipse(symbol, 8, 8);
        break;
    case 8:
        p.setBrush(Qt::black);
        p.drawRect(QRectF(symbol.x() - 60, symbol.y() + 20, 50, 20));
        p.drawRect(QRectF(symbol.x() + 10, symbol.y() + 20, 50, 20));
        p.drawLine(symbol + QPointF(-35, -30), symbol + QPointF(-35, 10));
        p.drawLine(symbol + QPointF(35, -30), symbol + QPointF(35, 10));
        break;
    case 9:
        break;
    case 5:
        if (minor == 1) {
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(symbol + QPointF(0, 30), 40, 12);
        }
        Flame(p, symbol, 40, Qt::black);
        break;
    default:
        // Only 4.3 gets a white flame, since its upper half is blue; the other classes arriving
        // here use black.
        Flame(p, symbol, 42, major == 4 && minor == 3 ? QColor(Qt::white) : QColor(Qt::black));
        break;
    }
    QFont number(QStringLiteral("Arial"));
    number.setPixelSize(50);
    number.setBold(true);
    p.setFont(number);
    // Class 8 has a black lower half, where a black digit would vanish.
    p.setPen(major == 8 ? Qt::white : Qt::black);
    p.drawText(QRectF(0, n * 0.68, n, 60), Qt::AlignHCenter, QString::number(major));
    // Ends painting explicitly so that no painter is still active on the image when it is
    // returned.
    p.end();
    return img;
}

} // namespace

// Reads by position: the first character is the major number and the third the minor, while the
// second is not looked at. Both outputs are set before any test, so they are defined even for an
// empty string.
void DGClassNumbers(const QString &dgclass, int *major, int *minor)
{
    *major = -1;
    *minor = 0;
    if (!dgclass.isEmpty() && dgclass.at(0).isDigit())
        *major = dgclass.at(0).digitValue();
    if (dgclass.size() >= 3 && dgclass.at(2).isDigit())
        *minor = dgclass.at(2).digitValue();
}

// Shares FindImage with DGPictogram, which keeps the name and the drawn label in step.
QString DGPictogramName(const QString &dgclass)
{
    const TDGImage *e = FindImage(dgclass);
    return e ? QString::fromLatin1(e->name) : QString();
}

// Draws from the numbers of the table row, not those of the text: "4" falls back to the 4.1 row
// and gets the striped label.
QImage DGPictogram(const QString &dgclass)
{
    const TDGImage *e = FindImage(dgclass);
    return e ? DrawPictogram(e->major, e->minor) : QImage();
}

// Joins each element of the section to a job by book and bday together and drops rows that match
// none. The returned lines hold the caller's job pointers, so the jobs must outlive them.
std::vector<TDGLine> ReadDGLines(const pugi::xml_node &section, const std::vector<const TListJob *> &jobs)
{
    std::vector<TDGLine> lines;
    for (pugi::xml_node e = section.first_child(); e; e = e.next_sibling()) {
        // Text and comment nodes are siblings of the elements in pugixml and carry no attributes.
        if (e.type() != pugi::node_element)
            continue;
        const int book = e.attribute("book").as_int(0);
        const int bday = e.attribute("bday").as_int(0);
        const auto it = std::find_if(jobs.begin(), jobs.end(), [&](const TListJob *j) {
            return j && j->book == book && j->bday == bday;
        });
        if (it == jobs.end())
            continue;
        // Cuts a value to a maximum number of characters. The class itself is read without this
        // limit, as sorting, grouping and label lookup depend on it.
        auto text = [&](const char *name, int width) { return GetAttrText(e, name).left(width); };
        TDGLine l;
        l.job = *it;
        l.dgclass = GetAttrText(e, "dgclass");
        l.dgunnumber = text("dgunnumber", 40);
        l.dgqty = text("dgqty", 40);
        l.dgload = text("dgload", 40);
        l.dgweight = text("dgwgt", 20);
        l.dgdescription = text("description", 90);
        l.classDescription = text("dgdescription", 60);
        lines.push_back(l);
    }
    // Makes equal classes adjacent, which Compose needs for its groups; being stable, it leaves
    // several lines of one job and class in reply order.
    std::stable_sort(lines.begin(), lines.end(), [](const TDGLine &a, const TDGLine &b) {
        const int c = a.dgclass.compare(b.dgclass, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return a.job->book < b.job->book;
    });
    return lines;
}

// Reads from the member lines, not from the parameter, which has been moved from by then. Every
// line must have a job, because its pointer is followed without a test.
TFQRDGManifest::TFQRDGManifest(const QString &drname, const QString &number, std::vector<TDGLine> l)
    : lines(std::move(l)), snumber(number)
{
    for (const TDGLine &line : lines) {
        const TDateTime t = line.job->time;
        // A zero fromdate means that no time has been taken yet, so the first line sets both ends
        // of the range and later ones only widen it.
        if (fromdate == 0) {
            fromdate = todate = t;
        } else {
            fromdate = std::min(fromdate, t);
            todate = std::max(todate, t);
        }
    }
    drno = lines.empty() ? 0 : lines.front().job->drno;
    areaCaption = number + QLatin1Char(' ') + drname;
}

TReportDocument TFQRDGManifest::Compose() const
{
    TBandComposer composer(A4Landscape, TenMm);
    const TReportFont row = Arial(8);
    const TReportFont bold = Arial(8, true);
    composer.SetPageHeader([&](int) {
        TReportBand h;
        h.height = 26.2;
        if (CompanyImage && !CompanyImage->isNull())
            h.Picture(0, 0, 89.2, 24.3, *CompanyImage, TPictureFit::FitCentre);
        h.Text(93.1, 2.3, 66, 0, areaCaption, Arial(12, true));
        h.Text(93.1, 8.5, 66, 0,
               drno != 0 ? QStringLiteral("Summary for driver %1 %2").arg(snumber, TodayText())
                         : QStringLiteral("Summary for %1").arg(TodayText()),
               Arial(10));
        // Compares DateOf values instead of the raw times, so the choice between a range and a
        // single date rests on the day.
        h.Text(93.1, 12.7, 66, 0,
               DateOf(fromdate) != DateOf(todate)
                   ? QStringLiteral("Summary from %1 To %2").arg(DateText(fromdate), DateText(todate))
                   : QStringLiteral("Summary for %1").arg(DateText(fromdate)),
               Arial(10));
        h.RoundBox(160.9, 2.1, 112.4, 10.8, QColor(Qt::red));
        h.Text(160.9, 2.1, 112.4, 10.8, QStringLiteral("Dangerous Goods Summary"),
               TReportFont{QStringLiteral("Arial Black"), 16, true}, Qt::AlignCenter)
            .colour = Qt::yellow;
        return h;
    });
    // Start value meant to differ from any real class, so that the first line opens a group, even
    // when its class is empty.
    QString current = QStringLiteral("ZZZZZZZZZZZ");
    double subtotal = 0, total = 0;
    int counter = 0;
    for (int cursor = 0; cursor < int(lines.size()); ++cursor) {
        const TDGLine &l = lines[cursor];
        double kg = 0;
        const bool weighs = WeightOf(l.dgweight, &kg);
        if (l.dgclass.compare(current, Qt::CaseInsensitive) != 0) {
            current = l.dgclass;
            // Subtotal and shading counter restart with the group, while total runs on across all
            // classes.
            subtotal = 0;
            counter = 0;
            TReportBand h;
            h.height = 31.8;
            h.Picture(0, 0, 26.7, 26.7, DGPictogram(l.dgclass), TPictureFit::Stretch);
            h.Text(34.3, 1.7, 240, 0, l.dgclass + QStringLiteral(" - ") + l.classDescription, Arial(10));
            const double lefts[] = {4, 28.6, 207.4, 220.3, 240.5, 261.6};
            const char *titles[] = {"Connote", "Details", "Qty", "Weight (Kg)", "UN Number", "Type"};
            for (int i = 0; i < 6; ++i)
                h.Text(lefts[i], 27.5, 20, 0, QString::fromLatin1(titles[i]), bold);
            composer.Add(h, QStringLiteral("class"), cursor);
        }
        // A weight that is no number is still printed as received but adds nothing: "12.5", "n/a"
        // and "7.5" give a subtotal of 20.00.
        if (weighs) {
            subtotal += kg;
            total += kg;
        }
        TReportBand d;
        d.height = 7;
        d.background = counter % 2 ? QColor(Qt::white) : QColor(223, 244, 255);
        ++counter;
        // The job's userno is preferred as the connote; when blank, the job number takes its
        // place.
        const QString own = Trimmed(l.job->userno);
        d.Text(3.7, 1.3, 21.4, 0, own.isEmpty() ? QString::number(l.job->book) : own, row);
        d.Text(28, 1.3, 154.5, 0, l.dgdescription, row);
        d.Text(206.9, 1.3, 12.5, 0, l.dgqty, row);
        d.Text(219.6, 1.3, 20, 0, l.dgweight, row);
        d.Text(240, 1.3, 21, 0, l.dgunnumber, row);
        d.Text(261.1, 1.3, 16, 0, l.dgload, row);
        composer.Add(d, QStringLiteral("line"), cursor);
        // Looks one line ahead to close the group. The end test comes first and keeps the index in
        // range. For classes 3, 3, 8 the subtotals follow the second and third lines.
        const bool last = cursor + 1 == int(lines.size())
                          || lines[cursor + 1].dgclass.compare(current, Qt::CaseInsensitive) != 0;
        if (last) {
            TReportBand s;
            s.height = 13.3;
            s.TextRight(216.5, 2, 60, QStringLiteral("Sub Total Weight (Kg)"), bold);
            s.Text(220.1, 2, 30, 0, QString::asprintf("%.2f", subtotal), bold);
            composer.Add(s, QStringLiteral("subtotal"), cursor);
        }
    }
    // Stands outside the loop, so a summary without lines still gets its total, shown as 0.00.
    TReportBand s;
    s.height = 7;
    s.TextRight(216.8, 1, 120, QStringLiteral("Total Dangerous Goods weight for this summary (Kg)"), Arial(9, true));
    s.Text(220.1, 1, 30, 0, QString::asprintf("%.2f", total), Arial(9, true));
    composer.Add(s, QStringLiteral("summary"));
    return composer.Finish(QStringLiteral("Dangerous Goods Summary %1").arg(areaCaption));
}
