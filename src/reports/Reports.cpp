#include "reports/Reports.h"

#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"

#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>

namespace {

QString g_pdfTarget;
TReportDocumentHook g_documentHook;
int g_produced = 0;

QString Esc(const QString &s) { return s.toHtmlEscaped(); }

// The job's connote text: its own number when it has one, else the job number.
QString ConnoteText(const TListJob &job)
{
    const QString own = job.userno.trimmed();
    return own.isEmpty() ? QString::number(job.book) : own;
}

const char *const Style =
    "<style>"
    "body { font-family: Arial; font-size: 9pt; }"
    "h1 { font-size: 14pt; } h2 { font-size: 11pt; margin-top: 8px; }"
    "th { background: #dfe9f5; text-align: left; padding: 2px 6px; }"
    "td { padding: 2px 6px; }"
    "</style>";

// Writes or previews one document.
void Produce(const QString &html, const QString &title, QPageLayout::Orientation orientation)
{
    QTextDocument doc;
    doc.setHtml(html);
    doc.setMetaInformation(QTextDocument::DocumentTitle, title);
    ++g_produced;
    if (!g_pdfTarget.isEmpty()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_pdfTarget);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(orientation);
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        printer.setDocName(title);
        if (g_documentHook)
            g_documentHook(title, doc, printer.pageLayout());
        doc.print(&printer);
        return;
    }
    if (MessagesHeadless())
        return; // no display to preview on and no file asked for
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(orientation);
    printer.setDocName(title);
    if (g_documentHook)
        g_documentHook(title, doc, printer.pageLayout());
    QPrintPreviewDialog preview(&printer);
    preview.setWindowTitle(title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&doc](QPrinter *p) { doc.print(p); });
    preview.exec();
}

// Kilograms of a DG line's weight text; false when it is not a number.
bool WeightOf(const QString &text, double *kg)
{
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        return false;
    *kg = v;
    return true;
}

} // namespace

TReportJobs ManifestOrder(const TReportJobs &jobs)
{
    TReportJobs out;
    for (const TListJob *j : jobs)
        if (j)
            out.push_back(j);
    std::sort(out.begin(), out.end(), [](const TListJob *a, const TListJob *b) {
        const bool am = a->manid > 0, bm = b->manid > 0;
        if (am != bm)
            return !am;
        if (am) {
            if (a->manid != b->manid)
                return a->manid < b->manid;
            if (a->manseq != b->manseq)
                return a->manseq < b->manseq;
        } else if (a->time != b->time) {
            return a->time < b->time;
        }
        if (a->book != b->book)
            return a->book < b->book;
        return a->bday < b->bday;
    });
    return out;
}

QString DriverManifestHtml(const QString &drname, const QString &drno, const TReportJobs &jobs, bool barcodes)
{
    const TReportJobs ordered = ManifestOrder(jobs);
    QString h = QStringLiteral("<html><head>") + Style + QStringLiteral("</head><body>");
    h += QStringLiteral("<h1>Driver Manifest</h1>");
    h += QStringLiteral("<h2>Driver %1 %2</h2>").arg(Esc(drno), Esc(drname));
    h += QStringLiteral("<p>Printed %1</p>").arg(Esc(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), Now())));
    h += QStringLiteral("<table cellspacing=\"0\" width=\"100%\"><tr><th>Job No</th>");
    if (barcodes)
        h += QStringLiteral("<th>Barcode</th>");
    h += QStringLiteral("<th>Ready</th><th>From</th><th>To</th><th>Pieces</th><th>Weight</th></tr>");
    qint64 pieces = 0;
    qint64 weight = 0;
    for (const TListJob *j : ordered) {
        h += QStringLiteral("<tr><td>%1</td>").arg(Esc(ConnoteText(*j)));
        if (barcodes)
            h += QStringLiteral("<td>*%1*</td>").arg(j->book);
        h += QStringLiteral("<td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                 .arg(Esc(j->time > 0 ? ShortTimeStampText(j->time) : QString()), Esc(j->fromsub.str()),
                      Esc(j->tosub.str()), QString::number(j->pcs), QString::number(j->wgt));
        pieces += j->pcs;
        weight += j->wgt;
    }
    h += QStringLiteral("</table>");
    h += QStringLiteral("<p><b>Jobs %1 &nbsp; Pieces %2 &nbsp; Weight %3</b></p>")
             .arg(ordered.size())
             .arg(pieces)
             .arg(weight);
    h += QStringLiteral("</body></html>");
    return h;
}

std::vector<TDGLine> ReadDGLines(const pugi::xml_node &section, const TReportJobs &jobs)
{
    std::vector<TDGLine> lines;
    for (pugi::xml_node e = section.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        const int book = e.attribute("book").as_int(0);
        const int bday = e.attribute("bday").as_int(0);
        const auto it = std::find_if(jobs.begin(), jobs.end(), [&](const TListJob *j) {
            return j && j->book == book && j->bday == bday;
        });
        if (it == jobs.end())
            continue;
        auto text = [&](const char *name, int width) {
            return QString::fromUtf8(e.attribute(name).as_string()).left(width);
        };
        TDGLine l;
        l.job = *it;
        l.dgclass = QString::fromUtf8(e.attribute("dgclass").as_string());
        l.dgunnumber = text("dgunnumber", 40);
        l.dgqty = text("dgqty", 40);
        l.dgload = text("dgload", 40);
        l.dgweight = text("dgwgt", 20);
        l.dgdescription = text("description", 90);
        l.classDescription = text("dgdescription", 60);
        lines.push_back(l);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TDGLine &a, const TDGLine &b) {
        const int c = a.dgclass.compare(b.dgclass, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return a.job->book < b.job->book;
    });
    return lines;
}

QString DGManifestHtml(const QString &drname, const QString &drno, const std::vector<TDGLine> &lines)
{
    TDateTime from = 0, to = 0;
    for (const TDGLine &l : lines) {
        if (from == 0) {
            from = to = l.job->time;
        } else {
            from = std::min(from, l.job->time);
            to = std::max(to, l.job->time);
        }
    }
    const QString today = FormatDateTime(QStringLiteral("dd/mm/yyyy"), Now());
    const bool hasDriver = !lines.empty() && lines.front().job->drno != 0;
    QString h = QStringLiteral("<html><head>") + Style + QStringLiteral("</head><body>");
    h += QStringLiteral("<h1>Dangerous Goods Summary</h1>");
    h += QStringLiteral("<h2>%1 %2</h2>").arg(Esc(drno), Esc(drname));
    h += hasDriver ? QStringLiteral("<p>Summary for driver %1 %2</p>").arg(Esc(drno), today)
                   : QStringLiteral("<p>Summary for %1</p>").arg(today);
    if (DateOf(from) != DateOf(to))
        h += QStringLiteral("<p>Summary from %1 To %2</p>").arg(DateText(from), DateText(to));
    else
        h += QStringLiteral("<p>Summary for %1</p>").arg(DateText(from));
    double total = 0, sub = 0;
    QString current;
    bool first = true;
    const QString header = QStringLiteral(
        "<table cellspacing=\"0\" width=\"100%\"><tr><th>Connote</th><th>Details</th><th>Qty</th>"
        "<th>Weight (Kg)</th><th>UN Number</th><th>Type</th></tr>");
    for (size_t i = 0; i < lines.size(); ++i) {
        const TDGLine &l = lines[i];
        if (first || l.dgclass.compare(current, Qt::CaseInsensitive) != 0) {
            first = false;
            current = l.dgclass;
            sub = 0;
            h += QStringLiteral("<h2>%1 - %2</h2>").arg(Esc(l.dgclass), Esc(l.classDescription)) + header;
        }
        double kg = 0;
        if (WeightOf(l.dgweight, &kg)) {
            sub += kg;
            total += kg;
        }
        h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>")
                 .arg(Esc(ConnoteText(*l.job)), Esc(l.dgdescription), Esc(l.dgqty), Esc(l.dgweight),
                      Esc(l.dgunnumber), Esc(l.dgload));
        const bool last = i + 1 == lines.size() || lines[i + 1].dgclass.compare(current, Qt::CaseInsensitive) != 0;
        if (last)
            h += QStringLiteral("</table><p><b>Sub Total Weight (Kg) %1</b></p>").arg(QString::asprintf("%.2f", sub));
    }
    h += QStringLiteral("<p><b>Total Dangerous Goods weight for this summary (Kg) %1</b></p>")
             .arg(QString::asprintf("%.2f", total));
    h += QStringLiteral("</body></html>");
    return h;
}

QString DriverJobLabelsHtml(const TReportJobs &jobs, bool perPiece)
{
    QString h = QStringLiteral("<html><head>") + Style + QStringLiteral("</head><body>");
    bool firstLabel = true;
    for (const TListJob *j : jobs) {
        if (!j)
            continue;
        const int count = perPiece ? std::max(1, j->pcs) : 1;
        for (int i = 1; i <= count; ++i) {
            h += firstLabel ? QStringLiteral("<table border=\"1\" cellspacing=\"0\" width=\"60%\">")
                            : QStringLiteral("<table border=\"1\" cellspacing=\"0\" width=\"60%\" "
                                             "style=\"page-break-before: always\">");
            firstLabel = false;
            h += QStringLiteral("<tr><td><b>Job %1</b></td><td>%2</td></tr>").arg(Esc(ConnoteText(*j)), Esc(j->client.str()));
            h += QStringLiteral("<tr><td>From</td><td>%1<br>%2<br>%3</td></tr>")
                     .arg(Esc(j->fname.str()), Esc(j->faddr.str()), Esc(j->fromsub.str()));
            h += QStringLiteral("<tr><td>To</td><td>%1<br>%2<br>%3</td></tr>")
                     .arg(Esc(j->tname.str()), Esc(j->taddr.str()), Esc(j->tosub.str()));
            h += QStringLiteral("<tr><td>Pieces</td><td>%1</td></tr>").arg(j->pcs);
            h += QStringLiteral("<tr><td>Weight</td><td>%1</td></tr>").arg(j->wgt);
            if (perPiece)
                h += QStringLiteral("<tr><td>Label</td><td>%1 of %2</td></tr>").arg(i).arg(count);
            h += QStringLiteral("</table>");
        }
    }
    h += QStringLiteral("</body></html>");
    return h;
}

void PrintDriverManifest(const QString &drname, const QString &drno, const TReportJobs &jobs, bool barcodes)
{
    if (std::none_of(jobs.begin(), jobs.end(), [](const TListJob *j) { return j != nullptr; }))
        return;
    Produce(DriverManifestHtml(drname, drno, jobs, barcodes), QStringLiteral("Driver Manifest %1 %2").arg(drno, drname),
            QPageLayout::Portrait);
}

void PrintDGManifest(const QString &drname, const QString &drno, const TReportJobs &jobs)
{
    std::vector<TDGLine> lines;
    TFQivP *link = FQivP;
    if (link && !link->busy) {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node dg = link->xml.document_element().append_child("dg");
        dg.append_attribute("command") = "list";
        for (const TListJob *j : jobs) {
            if (!j)
                continue;
            pugi::xml_node e = dg.append_child("job");
            e.append_attribute("book") = QByteArray::number(j->book).constData();
            e.append_attribute("bday") = QByteArray::number(j->bday).constData();
        }
        // The status is not judged: whatever the link holds afterwards is read.
        if (link->MessageQiv(QStringLiteral("despatch"), 1, 1, 60) && FQivP == link)
            lines = ReadDGLines(link->xml.document_element().first_child(), jobs);
    }
    if (lines.empty()) {
        ShowInformationMessage(QStringLiteral("No Dangerous Goods jobs found"));
        return;
    }
    Produce(DGManifestHtml(drname, drno, lines), QStringLiteral("Dangerous Goods Summary %1 %2").arg(drno, drname),
            QPageLayout::Landscape);
}

void PrintDriverJobLabels(const TReportJobs &jobs, bool perPiece)
{
    if (std::none_of(jobs.begin(), jobs.end(), [](const TListJob *j) { return j != nullptr; }))
        return;
    Produce(DriverJobLabelsHtml(jobs, perPiece), QStringLiteral("Driver Job Labels"), QPageLayout::Portrait);
}

QString SetReportPdfTarget(const QString &path)
{
    QString previous = g_pdfTarget;
    g_pdfTarget = path;
    return previous;
}

TReportDocumentHook SetReportDocumentHook(TReportDocumentHook hook)
{
    std::swap(hook, g_documentHook);
    return hook;
}

int ReportsProduced() { return g_produced; }

void RegisterReports()
{
    ScreenServices.onPrintDriverManifest = PrintDriverManifest;
    ScreenServices.onPrintDGManifest = PrintDGManifest;
    ScreenServices.onPrintDriverJobLabels = PrintDriverJobLabels;
}
