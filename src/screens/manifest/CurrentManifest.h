#pragma once
// The current manifest of the builder: the grid's columns and texts, the
// re-sequencing of a drop inside the grid, the totals and legs, the repaint
// and the manifest maintenance buttons ("New Manifest", "Modify Manifest",
// "Delete Manifest"). RegisterCurrentManifest fills the builder's hooks.
#include "model/TDragDrop.h"
#include "model/TListManifest.h"

#include <QString>
#include <pugixml.hpp>

#include <functional>

class TManifestBuilderHost;

// The logical column shown at visible position v with the site's options.
int CurrentManifestLogicalColumn(int v);
// The column count with the site's options.
int CurrentManifestColumnCount();
QString CurrentManifestTitle(int c);
QString CurrentManifestCellText(const TListJob &job, int c);

// Drop of the job (book, bday) on the job at target: it takes the target's
// manseq, the others from there move one on, and the manifest is renumbered
// from 0. False (nothing changed) when either job is not on the manifest.
bool ResequenceManifest(TListManifest &m, int book, int bday, int target);
void SortManifestJobs(TListManifest &m);

// The totals of a manifest; legs (mandist, mantime) are written on its jobs.
struct TManifestTotals {
    int stops = 0;
    qint64 pieces = 0, weight = 0, deadWeight = 0, chargeUnits = 0;
    double volume = 0;
    int distance = 0;
    QString time; // "%d:%.2d", empty for no distance
};
using TDistanceFn = std::function<int(int company, int from, int to)>;
TManifestTotals CalcManifestTotals(TListManifest &m, const TDistanceFn &distance);

// The driver panel of the totals row.
struct TDriverPanel {
    QString caption, payload, volume;
    enum Colour { Parent, Green, Red } colour = Parent;
};
TDriverPanel DriverPanelOf(int driver, const TManifestTotals &totals);

// The manifest maintenance buttons (true when the server accepted).
bool NewManifest(TManifestBuilderHost &w);
bool ModifyManifest(TManifestBuilderHost &w);
bool DeleteManifest(TManifestBuilderHost &w);
// Repaint of the current manifest (with its stops when asked).
void RepaintCurrentManifest(TManifestBuilderHost &w, bool withStops);

// The grid's keys, clicks, drags and drops.
void WireCurrentManifest(TManifestBuilderHost &w);
// A drop on the grid: a job of this manifest (dragged) put before the job
// target (re-sequencing, sent as the whole new order), or an available job
// added at target's sequence (-1 without a target).
void DropOnCurrentManifest(TManifestBuilderHost &w, int manid, TMultijob dragged, bool fromAvailable, TMultijob target);
// Sends the manifest's order ("createmanifest": every job with its sequence).
// True only when the server took the order ("SUCCESS"); else `why` learns
// the reason.
bool SendManifestOrder(const TListManifest &m, QString *why = nullptr);
// Says that a change of the manifest was not done (the sentence, then the
// reason) and puts the manifest back as the server holds it.
void ManifestChangeFailed(TManifestBuilderHost &w, int manid, const QString &sentence, const QString &why);

// The manifest's own stops: read into the list beside the grid, "Add Stop"
// and "Del Stop".
std::shared_ptr<TListJob> ReadStopRow(const pugi::xml_node &stop);
QString StopCaption(const TListJob &stop);
void LoadManifestStops(TManifestBuilderHost &w);
void AddManifestStop(TManifestBuilderHost &w);
void DeleteManifestStop(TManifestBuilderHost &w);

// Many jobs at once: "Add All" (the visible available jobs onto the chosen
// manifest), "Remove All Jobs", "Create Manifest" (the server makes
// manifests of the visible jobs), "Sort By Time" and "Reschedule Manifest
// Jobs".
void AddAllJobs(TManifestBuilderHost &w);
void RemoveAllJobs(TManifestBuilderHost &w);
void CreateManifests(TManifestBuilderHost &w);
// The delivery-window order: window start (none first), job day, job number.
bool ManifestJobOrder(const TListJob &a, const TListJob &b);
void SortByTime(TManifestBuilderHost &w);
void RescheduleManifest(TManifestBuilderHost &w);

// The manifest job panel: the job (or stop) shown, its notes tab, the
// delivery window edits and the marks.
// The address block of a job panel: the suburb line and five address lines
// (pick-up side for a pick-up-only job); stopIndex is the stop whose
// handling and location are shown (-1 none).
struct TPanelAddress {
    QString suburb;
    QString lines[5];
    int stopIndex = -1;
};
TPanelAddress PanelAddressOf(const TListJob &job);
// The notes of a job read from the server: "***" notes into extra, the
// others into notes with a "Code:" line (for every note, or only for a note
// with a code). False (both empty) without a reply or a job.
bool FetchJobNotes(int book, int bday, bool everyCodeLine, QString &notes, QString &extra);
// "Handling Time: ..." of the available job panel.
QString AvailableHandlingText(int handletime, int handletimemod);
void ShowManifestJob(TManifestBuilderHost &w, const TListJob *job);
void CurrentManifestClick(TManifestBuilderHost &w);
void WireManifestJobPanel(TManifestBuilderHost &w);
// A window finish from the default length: hh*60+mm arithmetic, held at
// 2359 rather than running past midnight.
int DefaultWindowFinish(int startHHMM, int lengthMinutes);
QString ManifestHandlingText(const TListJobStop &stop);
// Sends one mark change ("setmask"/"clearmask" with the mask name) to the
// late-jobs module; false when it could not be sent or the server refused.
bool SendJobMask(const TListJob *job, const QString &command, const QString &mask);
// Sets the mark when the job's flags lack its letter, else clears it.
void ToggleMark(const TListJob *job, char letter, const QString &mask);

void RegisterCurrentManifest();
