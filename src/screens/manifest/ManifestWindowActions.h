#pragma once
// The builder's actions toward other windows: the SMS window, the printed
// manifest, labels and connotes, the manifest job maps, the route
// optimisation window and the allocated manifest's job map. Windows built
// elsewhere are reached through the hooks below; an action whose window
// nobody has provided says so in an information box.
#include "model/TListJob.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TManifestBuilderHost;

using TManifestRows = QList<std::shared_ptr<TListJob>>;

struct TManifestBuilderWindows {
    // The SMS window: the manifest's jobs, the one job (or null) and the caption.
    std::function<void(const TManifestRows &jobs, const TListJob *job, const QString &caption)> ShowManifestSMS;
    // The printed manifest: the print list, manno, manDate, description,
    // start and finish suburb texts, driver (0 none), start and finish
    // suburb codes, note.
    std::function<void(const TManifestRows &list, int manno, int manDate, const QString &description,
                       const QString &start, const QString &finish, int driver, int startSuburb, int finishSuburb,
                       const QString &note)>
        PrintBuilderManifest;
    // The un-manifested jobs map (opened or cleared and brought forward);
    // true when the window exists afterwards.
    std::function<bool()> ShowManifestMapJobs;
    std::function<void(const TListJob &job)> PlotJob;
    // The manifest map: whether it is open, and opening it with a caption
    // (true when it exists afterwards).
    std::function<bool()> ManifestMapOpen;
    std::function<bool(const QString &caption)> ShowManifestMap;
    std::function<void(const TManifestRows &jobs, const QString &route, int manid)> PlotManifest;
    std::function<void(const TManifestRows &jobs, const QString &route, int manid)> UnPlotManifest;
    // The route optimisation window over copies of the jobs.
    std::function<void(const TManifestRows &jobs)> ShowRouteOptimisation;
};
TManifestBuilderWindows &ManifestBuilderWindows();

// The print list: the manifest's jobs with each stop put before the first
// job whose window starts strictly later (copies throughout).
TManifestRows ManifestPrintList(const TManifestRows &jobs, const TManifestRows &stops);

void SMSThisJob(TManifestBuilderHost &w);
void SMSManifest(TManifestBuilderHost &w);
void PrintManifest(TManifestBuilderHost &w);
void PrintManifestLabels(TManifestBuilderHost &w);
void PrintManifestConnotes(TManifestBuilderHost &w);
void MapAvailableJobs(TManifestBuilderHost &w);
void MapThisManifest(TManifestBuilderHost &w);
void RouteAllAvailable(TManifestBuilderHost &w);
void MapAllocatedManifest(TManifestBuilderHost &w);

void RegisterManifestWindowActions();
