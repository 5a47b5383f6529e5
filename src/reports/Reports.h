#pragma once
// Printed documents of the allocated work lists: the driver manifest, the
// dangerous-goods summary and the driver job labels. Each is laid out as a
// plain document and opened in a print preview; with a PDF target set (tests,
// headless runs) it is written to that file instead and no window opens. A
// document hook (tests) sees each document just before it is printed.
//
// The callers keep their job lists; nothing here changes or frees a job.
#include <QString>
#include <pugixml.hpp>

#include <functional>
#include <vector>

class QPageLayout;
class QTextDocument;
class TListJob;

using TReportJobs = std::vector<const TListJob *>;

// The driver manifest of `jobs`, in manifest order, captioned with the
// driver's number and name; `barcodes` adds each job's barcode text. Needs at
// least one job (none: nothing happens).
void PrintDriverManifest(const QString &drname, const QString &drno, const TReportJobs &jobs, bool barcodes);

// Asks "despatch" for the jobs' dangerous-goods lines (`dg` "list") and
// prints them grouped by class; "No Dangerous Goods jobs found" when the
// reply holds none of the jobs.
void PrintDGManifest(const QString &drname, const QString &drno, const TReportJobs &jobs);

// One label per job, or per piece when `perPiece` is set.
void PrintDriverJobLabels(const TReportJobs &jobs, bool perPiece);

// ---- Document building (pure; tests read these) ----

// One dangerous-goods line of the server's reply, joined to its job.
struct TDGLine {
    const TListJob *job = nullptr;
    QString dgclass;
    QString dgunnumber;
    QString dgqty;
    QString dgload;
    QString dgweight;
    QString dgdescription; // details of the line
    QString classDescription;
};

// The lines of a `dg` reply section whose (book, bday) is one of `jobs`,
// sorted by class (letter case ignored), then job number.
std::vector<TDGLine> ReadDGLines(const pugi::xml_node &section, const TReportJobs &jobs);

// The jobs in manifest order: manifest jobs by manifest and sequence after
// the jobs on none, those by ready time and job number.
TReportJobs ManifestOrder(const TReportJobs &jobs);

QString DriverManifestHtml(const QString &drname, const QString &drno, const TReportJobs &jobs, bool barcodes);
QString DGManifestHtml(const QString &drname, const QString &drno, const std::vector<TDGLine> &lines);
QString DriverJobLabelsHtml(const TReportJobs &jobs, bool perPiece);

// ---- Output ----

// A non-empty path: every document is written there as a PDF (replacing the
// file) instead of opening a preview. Returns the previous target.
QString SetReportPdfTarget(const QString &path);
// Called with each document's title, the laid-out document and the page
// layout of the printer it goes to, just before it is printed (to the PDF
// target or the preview). Returns the previous hook; an empty one removes it.
using TReportDocumentHook =
    std::function<void(const QString &title, const QTextDocument &doc, const QPageLayout &page)>;
TReportDocumentHook SetReportDocumentHook(TReportDocumentHook hook);
// Number of documents produced since the program started (tests).
int ReportsProduced();

// Registers the three routines with the screen entry routines.
void RegisterReports();
