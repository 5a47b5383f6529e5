#pragma once
// The entry routines of the printed documents and the output they go to.
// Every document is composed into pages (ReportComposer.h) and previewed,
// from where the despatcher prints it or saves it as a PDF; the address label
// can go straight to the printer. With a PDF target set (tests, headless
// runs) every document is written to that file instead and no window opens;
// the document hook sees each composed document just before it is printed.
//
// The callers keep their job lists; nothing here changes or frees a job.
#include "reports/ReportComposer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPrintPreviewDialog;
class TListJob;
class TQivJob;
class tmanjob;

using TReportJobs = std::vector<const TListJob *>;

// Address labels, one per piece; `quick` prints at once without a preview.
// The preview does not block: it keeps its own copy of what it prints.
void PrintJobLabel(TQivJob *job, bool quick);
void PrintJobLabelV2(TQivJob *job, bool quick);
// Client labels of one job, of a job list, of a manifest's rows or history
// records; link labels of a manifest's rows or history records.
void PrintClientJobLabel(TQivJob *job);
void PrintClientJobListLabels(const TReportJobs &jobs);
void PrintClientManifestLabels(const TReportJobs &jobs, int manno, const QString &description, const QString &driver);
void PrintClientHistoryLabels(const std::vector<const tmanjob *> &records, int manno, const QString &description,
                              const QString &driver);
void PrintLinkLabels(const TReportJobs &jobs, int manno, const QString &description, const QString &driver);
void PrintLinkHistoryLabels(const std::vector<const tmanjob *> &records, int manno, const QString &description,
                            const QString &driver);
// Address labels of a driver's jobs, four to a sheet.
void PrintDriverJobLabels(const TReportJobs &jobs, bool perPiece);
// Connotes of drop-box jobs or of a manifest's jobs.
void PrintConnotes(int boxno, const TReportJobs &jobs, bool byCustomer, bool fromManifest);
// The driver manifest; `barcodes` adds each tracked item's barcode.
void PrintDriverManifest(const QString &drname, const QString &drno, const TReportJobs &jobs, bool barcodes);
// Asks "despatch" for the jobs' dangerous-goods lines (`dg` "list") and
// prints them grouped by class; the drop-box form has no driver number.
void PrintDGManifest(const QString &drname, const QString &drno, const TReportJobs &jobs);
void PrintDropBoxDGManifest(const QString &title, const TReportJobs &jobs);
// The drop-box manifest of a box (-1: all boxes) or a depot.
void PrintDropBoxManifest(int boxno, const TReportJobs &jobs, bool byDate, const QString &depot);

// The printed manifest (run sheet) of the builder's rows, which may hold
// manifest stops, or of a history manifest's rows: the rows in print order,
// manno, manDate, description, start and finish suburb texts, driver (0
// none), start and finish suburb numbers, note.
void PrintBuilderManifest(const QList<std::shared_ptr<TListJob>> &rows, int manno, int manDate,
                          const QString &description, const QString &startText, const QString &finishText, int driver,
                          int startSuburb, int finishSuburb, const QString &note);
void PrintHistoryManifest(const QList<std::shared_ptr<TListJob>> &rows, int manno, int manDate,
                          const QString &description, const QString &startText, const QString &finishText, int driver,
                          int startSuburb, int finishSuburb, const QString &note);

// ---- Output ----

// A non-empty path: every document is written there as a PDF (replacing the
// file) instead of opening a preview or printing. Returns the previous target.
QString SetReportPdfTarget(const QString &path);
// Writes the document's pages to a PDF file; false when it cannot be written.
bool WriteReportPdf(const TReportDocument &doc, const QString &path);
// Called with each composed document just before it is printed (to the PDF
// target, the printer or the preview). Returns the previous hook.
using TReportDocumentHook = std::function<void(const TReportDocument &doc)>;
TReportDocumentHook SetReportDocumentHook(TReportDocumentHook hook);
// The preview window of a document as the preview opens it (themed, its
// pages drawn on demand), not shown; it deletes itself when closed.
QPrintPreviewDialog *NewReportPreview(const TReportDocument &doc);
// Where quick prints go in place of the system's default printer (tests).
// Returns the previous one; an empty one prints on the default printer.
using TReportPrinter = std::function<void(const TReportDocument &doc)>;
TReportPrinter SetReportPrinter(TReportPrinter printer);
// Number of documents produced since the program started (tests).
int ReportsProduced();
// Number of direct prints that went to the preview for want of a printer.
int ReportsPreviewedForNoPrinter();

// Registers the entry routines with the screen entry routines.
void RegisterReports();
