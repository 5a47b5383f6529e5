/*
 * Sends a composed document to a PDF file, a printer or a preview window. The print routines build
 * a form from their arguments, wrap it in a TCompose through Composer and pass it to Produce,
 * which composes it, counts it, shows it to the hook and then picks the output. A preview keeps
 * the TCompose and runs it again for each repaint, so the form lives on after the print routine
 * has returned. The PDF target, hook, replacement printer and counters are shared by the whole
 * file, and their setters return the old value so that a caller can put it back.
 */
#include "reports/Reports.h"

#include "commands/ScreenServices.h"
#include "core/ReplyJudgement.h"
#include "core/Themes.h"
#include "core/TFQivP.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "reports/QRDGManifest.h"
#include "reports/QRDriverJobLabel.h"
#include "reports/QRDriverManifest.h"
#include "reports/QRDropBoxConnote.h"
#include "reports/QRDropBoxManifest.h"
#include "reports/QRLabel.h"
#include "reports/QRLinkLabel.h"
#include "reports/QRZTLLabel.h"
#include "reports/QRDriverMods.h"
#include "reports/TFManifestBuilderPrintManifest.h"
#include "reports/ReportForms.h"

#include <QAction>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>

#include <algorithm>
#include <memory>

namespace {

// Empty means no file target. When set, it wins over both the printer and the preview in Produce.
QString g_pdfTarget;
TReportDocumentHook g_documentHook;
TReportPrinter g_printer;
// Raised once per Produce call, before the output is picked, so a document counts even when no
// window opens for it.
int g_produced = 0;
int g_previewsForNoPrinter = 0;

// Preview blocks until its window closes, PreviewNonModal returns at once, and Printer turns into
// PreviewNonModal when there is no default printer.
enum class TOutput { Preview, PreviewNonModal, Printer };
// Composes the document anew each time it is asked (each render).
using TCompose = std::function<TReportDocument()>;

// QPageLayout wants the size in portrait and the orientation apart from it: a page of 297 x 210 mm
// becomes 210 x 297 with Landscape. A square page counts as portrait. The margins are zero, so the
// layout leaves the whole sheet to the page.
QPageLayout LayoutOf(const TReportPage &page)
{
    const bool landscape = page.size.width() > page.size.height();
    const QSizeF portrait = landscape ? page.size.transposed() : page.size;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// Paints the pages onto a printer (preview or paper), each with its own size.
// A paper or PDF printer takes a page's size between pages; the preview keeps
// the first page's paper for every page, so a page of another size or
// orientation is drawn whole on it, turned and shrunk to fit.
void PrintPages(const TReportDocument &doc, QPrinter *printer)
{
    // Full page puts the painter's origin at the corner of the paper instead of the corner of the
    // printable area, so millimetre positions count from the paper's edge.
    printer->setFullPage(true);
    printer->setDocName(doc.title);
    if (doc.pages.empty())
        return;
    // The first page's layout must be set before the painter begins, because begin() opens page
    // one and the loop calls newPage() only from the second page on.
    printer->setPageLayout(LayoutOf(doc.pages.front()));
    QPainter painter;
    if (!painter.begin(printer))
        return;
    // Only a PDF paint engine is given a new layout between pages. With any other engine the first
    // page's paper stays, and the turn and fit below adapt the later pages to it.
    const bool pageSizes = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    const double dotsPerMm = printer->resolution() / 25.4;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        const TReportPage &page = doc.pages[i];
        if (i > 0) {
            // The new layout has to come before newPage(), as it takes effect with the page that
            // is started next.
            if (pageSizes && !printer->pageLayout().isEquivalentTo(LayoutOf(page)))
                printer->setPageLayout(LayoutOf(page));
            printer->newPage();
        }
        // Read again for each page, after a possible layout change: a page that got its own paper
        // then needs no turn and is drawn at full size.
        const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
        const bool turn = (page.size.width() > page.size.height()) != (paper.width() > paper.height());
        const QSizeF drawn = turn ? page.size.transposed() : page.size;
        // The cap of 1.0 means a page is shrunk but never enlarged. A 297 x 210 page on 100 x 150
        // paper is turned to 210 x 297, and the fit is the smaller of 100/210 and 150/297, about
        // 0.48.
        const double fit = std::min({1.0, paper.width() / drawn.width(), paper.height() / drawn.height()});
        if (!turn && fit >= 1.0) {
            PaintReportPage(painter, page, dotsPerMm);
            continue;
        }
        painter.save();
        if (turn) {
            // Turning by 90 degrees clockwise sends the page's downward direction to the left, off
            // the paper. Moving the origin right by the drawn width first brings it back: a point
            // (x, y) lands at (width - y, x). The shift must precede the rotation, or it would run
            // along the turned axis.
            painter.translate(drawn.width() * fit * dotsPerMm, 0);
            painter.rotate(90);
        }
        // The fit is applied through the scale passed on, not through the painter, so the shift
        // above has to include the same factor. The restore() after it keeps the turn from
        // reaching the next page.
        PaintReportPage(painter, page, dotsPerMm * fit);
        painter.restore();
    }
    painter.end();
}

// (The dialog belongs to the active window: the preview, whose action asks.)
void SaveAsPdf(const TCompose &compose)
{
    // The file is composed afresh rather than taken from the pages on screen. The title also
    // supplies the suggested file name.
    const TReportDocument doc = compose();
    QString path;
    if (!PromptSaveFile(QStringLiteral("Save as PDF"), path, doc.title + ".pdf", QStringLiteral("PDF files (*.pdf)")))
        return;
    // An empty path writes nothing and raises no error; the message appears only when a write was
    // tried and failed.
    if (!path.isEmpty() && !WriteReportPdf(doc, path))
        ShowErrorMessage(QStringLiteral("The document could not be saved as %1").arg(path));
}

// The preview of a document, not shown yet: pages composed again each time
// it repaints, the "Save as PDF" action, the document's zoom and the theme.
QPrintPreviewDialog *BuildPreview(const TCompose &compose, const TReportDocument &first)
{
    // The dialog only borrows the printer's raw pointer. The paintRequested handler below holds
    // the shared pointer, which keeps the printer alive as long as the dialog's connection exists.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!first.pages.empty())
        printer->setPageLayout(LayoutOf(first.pages.front()));
    auto *preview = new QPrintPreviewDialog(printer.get());
    // The window frees itself on closing, so the pointer must not be used after exec() returns or
    // once a shown window may have been closed.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(first.title);
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview,
                     [compose, printer](QPrinter *p) { PrintPages(compose(), p); });
    // The tool bar and the preview widget are inner children of Qt's dialog, found by type. If one
    // is not found, only the extra action or the opening zoom is left out.
    if (QToolBar *bar = preview->findChild<QToolBar *>()) {
        QAction *save = bar->addAction(QStringLiteral("Save as PDF"));
        QObject::connect(save, &QAction::triggered, preview, [compose] { SaveAsPdf(compose); });
    }
    if (auto *widget = preview->findChild<QPrintPreviewWidget *>())
        first.zoomWholePage ? widget->fitInView() : widget->fitToWidth();
    // The preview's window, tool bar and the ground around its pages in the
    // theme in force, as every other window; the pages stay paper white.
    ApplyTheme(preview);
    return preview;
}

// `first` supplies just the title, the starting paper and the zoom; the pages on screen come from
// calling `compose`.
void Preview(const TCompose &compose, const TReportDocument &first, bool modal)
{
    QPrintPreviewDialog *preview = BuildPreview(compose, first);
    if (modal)
        preview->exec();
    else
        preview->show();
}

// The order of the checks decides the output: the PDF target first, then a direct print, then the
// preview. The hook runs ahead of them all, so it also sees a document that ends without any
// output in a headless run.
void Produce(const TCompose &compose, TOutput output = TOutput::Preview)
{
    const TReportDocument doc = compose();
    ++g_produced;
    if (g_documentHook)
        g_documentHook(doc);
    if (!g_pdfTarget.isEmpty()) {
        WriteReportPdf(doc, g_pdfTarget);
        return;
    }
    if (output == TOutput::Printer) {
        // A replacement printer takes over the whole direct print, and the system's printers are
        // not asked for at all.
        if (g_printer) {
            g_printer(doc);
            return;
        }
        if (!QPrinterInfo::defaultPrinter().isNull()) {
            QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
            PrintPages(doc, &printer);
            return;
        }
        // No printer on this workstation: the preview, which prints once one
        // is set up and saves the document as a PDF meanwhile.
        output = TOutput::PreviewNonModal;
        // Counted before the headless check below, so the number also covers runs in which no
        // preview can open.
        ++g_previewsForNoPrinter;
    }
    // This check stands after the printer branch, so a direct print needs no display; only a
    // preview is dropped here.
    if (MessagesHeadless())
        return; // no display to preview on and no file asked for
    Preview(compose, doc, output == TOutput::Preview);
}

// Composes with a form that lives as long as the document may be rendered.
template <class Form> TCompose Composer(std::shared_ptr<Form> form)
{
    // The lambda captures the shared pointer, so all copies of the TCompose use one form. The
    // copies held by a preview's connections keep it alive while a non-modal window is open; the
    // last copy to go frees it.
    return [form]() { return form->Compose(); };
}

// Job lists may hold null pointers, so a list of nulls counts as empty, just like one without
// entries.
bool AnyJob(const TReportJobs &jobs)
{
    return std::any_of(jobs.begin(), jobs.end(), [](const TListJob *j) { return j != nullptr; });
}

// Turns the jobs into label records in list order, leaving out null entries, so there may be fewer
// records than jobs.
std::vector<TClientLabelRecord> RowRecords(const TReportJobs &jobs)
{
    std::vector<TClientLabelRecord> records;
    for (const TListJob *j : jobs)
        if (j)
            records.push_back(ClientLabelRecord(*j));
    return records;
}

std::vector<TClientLabelRecord> HistoryRecords(const std::vector<const tmanjob *> &jobs)
{
    std::vector<TClientLabelRecord> records;
    for (const tmanjob *j : jobs)
        if (j)
            records.push_back(ClientLabelRecord(*j));
    return records;
}

void PrintLabels(std::vector<TClientLabelRecord> records, int manno, const QString &description,
                 const QString &driver, bool link)
{
    Produce(Composer(std::make_shared<TFZTLLabel>(std::move(records), manno, description, driver, link)));
}

// Form selects the label version. The client-label setting is checked first and overrides both
// versions: the job then goes through PrintClientJobLabel, which uses Produce's default output
// whatever `quick` says.
template <class Form> void PrintAddressLabel(TQivJob *job, bool quick)
{
    if (!job)
        return;
    if (LabelsAreClientLabels()) {
        PrintClientJobLabel(job);
        return;
    }
    Produce(Composer(std::make_shared<Form>(*job)), quick ? TOutput::Printer : TOutput::PreviewNonModal);
}

// Serves both the driver and the drop-box form. It sends the job keys over the shared link, judges
// the reply, turns its section into lines and prints those. A failed read and a reply without
// lines end in different messages, so the user can tell "not known" from "none".
void PrintDG(const QString &drname, const QString &drno, const TReportJobs &jobs)
{
    TFQivP *link = FQivP;
    pugi::xml_node section;
    bool read = false;
    // Holds the reason for the case where nothing can be sent, either no link or a busy one. Once
    // a request has gone out, the outcome below replaces it if that fails.
    QString why = link ? LinkBusyReason() : NoReplyReason();
    if (link && !link->busy) {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node dg = link->xml.document_element().append_child("dg");
        dg.append_attribute("command") = "list";
        for (const TListJob *j : jobs) {
            if (!j)
                continue;
            pugi::xml_node e = dg.append_child("job");
            // The temporary byte array lives until the end of the statement, which is enough
            // because pugixml copies the attribute's value.
            e.append_attribute("book") = QByteArray::number(j->book).constData();
            e.append_attribute("bday") = QByteArray::number(j->bday).constData();
        }
        // The lines are read whatever STATUS the reply gives or leaves out;
        // only a refusal (a STATUS with another word, command "ERROR", no
        // reply) reads none. A reply without the "dg" section has no lines.
        const TReplyJudgement j =
            SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        // FQivP may have changed while the reply was awaited. The comparison comes before any
        // further use of `link`, so a link that was replaced is not read through the old pointer.
        if (FQivP != link) {
            why = NoReplyReason();
        } else if (!j) {
            why = j.reason; // refused: no lines, whatever the section holds
        } else {
            read = true;
            // A pugixml node is a handle into link->xml and not a copy, so the section must be
            // read before that document is reused.
            section = TFQivP::GetFirstNode(QStringLiteral("dg"), link->xml.document_element());
        }
    }
    if (!read) {
        ShowErrorMessage(RefusalText(QStringLiteral("The dangerous goods lines could not be read from the server."), why));
        return;
    }
    // The lines are extracted right away and moved into the form, so a later repaint of the
    // preview composes from them and sends no new request.
    std::vector<TDGLine> lines = ReadDGLines(section, jobs);
    if (lines.empty()) {
        ShowInformationMessage(QStringLiteral("No Dangerous Goods jobs found"));
        return;
    }
    Produce(Composer(std::make_shared<TFQRDGManifest>(drname, drno, std::move(lines))));
}

} // namespace

void PrintJobLabel(TQivJob *job, bool quick) { PrintAddressLabel<TFLabel>(job, quick); }

void PrintJobLabelV2(TQivJob *job, bool quick) { PrintAddressLabel<TFLabelv2>(job, quick); }

// Prints nothing when the job is null or ClientLabelRecord gives no record for it.
void PrintClientJobLabel(TQivJob *job)
{
    TClientLabelRecord record;
    if (!job || !ClientLabelRecord(*job, &record))
        return;
    // The driver number stays blank unless the job has a driver above 0 and the driver list
    // exists.
    const QString driver = job->driver > 0 && DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(job->driver)
                                                                : QString();
    PrintLabels({record}, 0, QString(), driver, false);
}

void PrintClientJobListLabels(const TReportJobs &jobs) { PrintLabels(RowRecords(jobs), 0, QString(), QString(), false); }

void PrintClientManifestLabels(const TReportJobs &jobs, int manno, const QString &description, const QString &driver)
{
    PrintLabels(RowRecords(jobs), manno, description, driver, false);
}

void PrintClientHistoryLabels(const std::vector<const tmanjob *> &records, int manno, const QString &description,
                              const QString &driver)
{
    PrintLabels(HistoryRecords(records), manno, description, driver, false);
}

// Builds the same records as PrintClientManifestLabels; only the final flag differs, and it is
// passed to TFZTLLabel to select link labels.
void PrintLinkLabels(const TReportJobs &jobs, int manno, const QString &description, const QString &driver)
{
    PrintLabels(RowRecords(jobs), manno, description, driver, true);
}

void PrintLinkHistoryLabels(const std::vector<const tmanjob *> &records, int manno, const QString &description,
                            const QString &driver)
{
    PrintLabels(HistoryRecords(records), manno, description, driver, true);
}

// With client labels in force the list goes to the client label form, and `perPiece` matters only
// for the sheet form below.
void PrintDriverJobLabels(const TReportJobs &jobs, bool perPiece)
{
    if (LabelsAreClientLabels()) {
        PrintClientJobListLabels(jobs);
        return;
    }
    if (!AnyJob(jobs))
        return;
    Produce(Composer(std::make_shared<TFDriverJobLabel>(jobs, perPiece)));
}

// An empty list is reported to the user here, with wording that depends on where the jobs came
// from, whereas PrintDriverManifest returns silently.
void PrintConnotes(int boxno, const TReportJobs &jobs, bool byCustomer, bool fromManifest)
{
    if (!AnyJob(jobs)) {
        ShowErrorMessage(fromManifest ? QStringLiteral("No jobs on manifest to print connotes for")
                                      : QStringLiteral("No jobs in the drop box to print connotes for"));
        return;
    }
    Produce(Composer(std::make_shared<TFQRDropBoxConnote>(boxno, jobs, byCustomer, fromManifest)));
}

void PrintDriverManifest(const QString &drname, const QString &drno, const TReportJobs &jobs, bool barcodes)
{
    if (!AnyJob(jobs))
        return;
    Produce(Composer(std::make_shared<TFQRDriverManifest>(drname, drno, jobs, barcodes)));
}

void PrintDGManifest(const QString &drname, const QString &drno, const TReportJobs &jobs)
{
    PrintDG(drname, drno, jobs);
}

void PrintDropBoxDGManifest(const QString &title, const TReportJobs &jobs) { PrintDG(title, QString(), jobs); }

void PrintDropBoxManifest(int boxno, const TReportJobs &jobs, bool byDate, const QString &depot)
{
    if (!AnyJob(jobs)) {
        ShowErrorMessage(QStringLiteral("No jobs in the drop box to print manifest for"));
        return;
    }
    Produce(Composer(std::make_shared<TFQRDropBoxManifest>(boxno, jobs, byDate, depot)));
}

void PreviewDriverMods(const std::vector<TDrivMods> &rows)
{
    Produce(Composer(std::make_shared<TFQRDriverMods>(rows)));
}

// The `false` marks the rows as a builder's, so a row with isStop set is laid out as a stop and
// adds nothing but itself to the totals.
void PrintBuilderManifest(const QList<std::shared_ptr<TListJob>> &rows, int manno, int manDate,
                          const QString &description, const QString &startText, const QString &finishText, int driver,
                          int startSuburb, int finishSuburb, const QString &note)
{
    Produce(Composer(std::make_shared<TFManifestBuilderPrintManifest>(
        rows, false, manno, manDate, description, startText, finishText, driver, startSuburb, finishSuburb, note)));
}

// The `true` marks the rows as history: isStop is then ignored, and each row is laid out and added
// up as a job.
void PrintHistoryManifest(const QList<std::shared_ptr<TListJob>> &rows, int manno, int manDate,
                          const QString &description, const QString &startText, const QString &finishText, int driver,
                          int startSuburb, int finishSuburb, const QString &note)
{
    Produce(Composer(std::make_shared<TFManifestBuilderPrintManifest>(
        rows, true, manno, manDate, description, startText, finishText, driver, startSuburb, finishSuburb, note)));
}

// Gives each page its own paper size, so unlike PrintPages it needs no turning or shrinking. It
// returns false when the painter cannot start on the file or cannot finish it.
bool WriteReportPdf(const TReportDocument &doc, const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("Despatch console"));
    if (!doc.pages.empty())
        writer.setPageLayout(LayoutOf(doc.pages.front()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(LayoutOf(doc.pages[i]));
            writer.newPage();
        }
        // At 600 dots per inch the scale is 600 / 25.4, about 23.6 dots per millimetre, so 10 mm
        // covers some 236 dots.
        PaintReportPage(painter, doc.pages[i], writer.resolution() / 25.4);
    }
    return painter.end();
}

QString SetReportPdfTarget(const QString &path)
{
    QString previous = g_pdfTarget;
    g_pdfTarget = path;
    return previous;
}

TReportDocumentHook SetReportDocumentHook(TReportDocumentHook hook)
{
    // After the swap the parameter holds the old hook, which is returned; passing an empty hook
    // switches the call in Produce off.
    std::swap(hook, g_documentHook);
    return hook;
}

QPrintPreviewDialog *NewReportPreview(const TReportDocument &doc)
{
    // The lambda owns a copy of the document and returns it for each repaint, so the caller's
    // document may go away while the window is open.
    return BuildPreview([doc] { return doc; }, doc);
}

TReportPrinter SetReportPrinter(TReportPrinter printer)
{
    std::swap(printer, g_printer);
    return printer;
}

int ReportsProduced() { return g_produced; }
int ReportsPreviewedForNoPrinter() { return g_previewsForNoPrinter; }

// Has to run before the screens can reach these routines through ScreenServices. Each slot is
// simply assigned, so a handler set earlier is replaced.
void RegisterReports()
{
    ScreenServices.onPrintJobLabel = PrintJobLabel;
    ScreenServices.onPrintJobLabelV2 = PrintJobLabelV2;
    ScreenServices.onPrintClientJobLabel = PrintClientJobLabel;
    ScreenServices.onPrintClientJobListLabels = PrintClientJobListLabels;
    ScreenServices.onPrintClientManifestLabels = PrintClientManifestLabels;
    ScreenServices.onPrintClientHistoryLabels = PrintClientHistoryLabels;
    ScreenServices.onPrintLinkLabels = PrintLinkLabels;
    ScreenServices.onPrintLinkHistoryLabels = PrintLinkHistoryLabels;
    ScreenServices.onPrintDriverJobLabels = PrintDriverJobLabels;
    ScreenServices.onPrintConnotes = PrintConnotes;
    ScreenServices.onPrintDriverManifest = PrintDriverManifest;
    ScreenServices.onPrintDGManifest = PrintDGManifest;
    ScreenServices.onPrintDropBoxDGManifest = PrintDropBoxDGManifest;
    ScreenServices.onPrintDropBoxManifest = PrintDropBoxManifest;
    ScreenServices.onPreviewDriverMods = PreviewDriverMods;
    ScreenServices.onExportDriverMods = ExportDriverMods;
    ScreenServices.onPrintBuilderManifest = PrintBuilderManifest;
    ScreenServices.onPrintHistoryManifest = PrintHistoryManifest;
}
