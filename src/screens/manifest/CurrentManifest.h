#pragma once
// The current manifest of the builder: the grid's columns and texts, the
// re-sequencing of a drop inside the grid, the totals and legs, the repaint
// and the manifest maintenance buttons ("New Manifest", "Modify Manifest",
// "Delete Manifest"). RegisterCurrentManifest fills the builder's hooks.
#include "model/TListManifest.h"

#include <QString>

#include <functional>

class TFManifestBuilder;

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
bool NewManifest(TFManifestBuilder &w);
bool ModifyManifest(TFManifestBuilder &w);
bool DeleteManifest(TFManifestBuilder &w);
// Repaint of the current manifest (with its stops when asked).
void RepaintCurrentManifest(TFManifestBuilder &w, bool withStops);

void RegisterCurrentManifest();
