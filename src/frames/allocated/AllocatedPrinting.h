#pragma once
// Printing, box work and routing of the allocated list's driver work: server
// connotes and labels ("printconnote"), workstation labels and manifests
// (the printed documents), all work to a box ("boxalljobs") and routing the
// driver's allocated jobs as a manifest ("newAllocatedManifest",
// "manifestmanifest", then the routing window).
//
// Rows are given as job keys and found again in the job lists at each step,
// so a job that left the lists during a wait is passed over.
#include "core/DateHelpers.h"
#include "model/TJobKey.h"

#include <QString>
#include <pugixml.hpp>

#include <vector>

class TListJob;


// The jobs of the allocated rows that print: a driver (`drno` not 0) and,
// with `puOnly` ("Print PU Jobs Only"), a pick-up time.
std::vector<const TListJob *> PrintableJobs(const std::vector<TJobKey> &rows, bool puOnly);

// Builds the "printconnote" request into `root` (elements in row order,
// attributes command, printtype for labels, book, bday as the day number,
// copies for labels per piece, printer when one was chosen).
void BuildPrintConnoteRequest(pugi::xml_node root, const std::vector<const TListJob *> &jobs, bool labels,
                              bool perPiece, const QString &printer);
// Sends it to "despatch" (also with no job element). No reply: "Failed";
// a refused element: its message. False in both cases.
bool SendPrintConnotes(const std::vector<TJobKey> &rows, bool puOnly, bool labels, bool perPiece,
                       const QString &printer);

// Workstation labels of the printable jobs (copies).
void PrintLabelsOfRows(const std::vector<TJobKey> &rows, bool puOnly, bool perPiece);
// The driver manifest and the dangerous-goods summary of the current
// driver's jobs among the rows; nothing without such a job.
void PrintManifestOfRows(const std::vector<TJobKey> &rows, int currentDriver, bool barcodes);
void PrintDGManifestOfRows(const std::vector<TJobKey> &rows, int currentDriver);

// "boxalljobs": the driver's work to box `hubno` (its place in BoxNames).
// No reply: "Failed"; a refusal: its message. False in both cases.
bool SendBoxAllJobs(int driver, int hubno);

// The description of a new allocated manifest: "AOM - n - DD/MM/YYYY hh:nn".
QString AllocatedManifestDescription(int driver, TDateTime localNow);

// What "Route Jobs" reads of the list.
struct TManifestSelection {
    bool showAllDrivers = false;
    bool showJobsByDate = false;
    int currentDriver = 0;
    int jobCount = 0;
    bool hasList = true;
    std::vector<TJobKey> gridRows; // allocated, multi-driver and pre-allocated rows in grid order
};
// Routes the driver's allocated jobs: checks, the multi-leg warnings, a new
// manifest when none of the jobs is on one, the jobs added to it, then the
// routing window. True when the routing window was reached.
bool ManifestSelection(const TManifestSelection &s);

class TFrameAllocated;
// Connects the allocated list's printing, box, routing and export controls:
// "Print Connotes" (PrinterList), "Print Labels" (LabelPrinterList with
// server connotes, else workstation labels), "Print Manifest", "DG
// Manifest", "Send all work to the Box" (DropBoxMenu, also on a right
// click), "Optimise Allocated Jobs" (ManifestMenu: "Route Jobs", "View
// Route") and "Export to Excel". The menus are children of the frame with
// those object names and are rebuilt each time they open.
void WireAllocatedPrinting(TFrameAllocated *frame);
// The keys of the frame's allocated rows, and of every grid row (A, M, P).
std::vector<TJobKey> AllocatedRowKeys(const TFrameAllocated &frame);
std::vector<TJobKey> GridRowKeys(const TFrameAllocated &frame);
// The export of the frame's allocated rows (file written and opened).
void ExportAllocatedList(TFrameAllocated &frame);
