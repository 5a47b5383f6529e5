#pragma once
// Handing manifests to drivers and taking them back: "Allocate Manifest"
// (the builder's readiness and redelivery checks before the allocate
// dialog), the "Allocated Manifests" panel ("Load", the manifest and job
// grids, drops of available jobs into an allocated manifest, "Deallocate"
// and "Deallocate Manifest") and "Optimise Manifest".
#include "core/SharedRecords.h"

#include <QString>
#include <QTableWidget>
#include <pugixml.hpp>

#include <memory>
#include <vector>

#include <functional>

class TDragDrop;
class TManifestBuilderHost;
class TListManifest;

// The allocated jobs grid: takes drops of the builder's available jobs.
class TAllocatedJobsView : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // Row 0-based under the drop point, -1 below the last row.
    std::function<bool(const TDragDrop *)> acceptsDrag;
    std::function<void(int row)> onDragOver;
    std::function<void(int row, const TDragDrop *)> onDrop;

protected:
    // The grid taking the focus (its window active again as a dialog over it
    // closes, a Tab) chooses no job by itself: "Deallocate Job" is armed on a
    // job the despatcher picks, not on the first row.
    void focusInEvent(QFocusEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};

// ---- grid texts ----
// The logical column shown in grid column c (the separate SMS column only
// with PrefManShowSMSandOwnNumber).
int AllocatedLogicalColumn(int c);
QString AllocatedJobTitle(int logical);
QString AllocatedJobText(const tmanjob &j, int logical);
// "manno d/m" (m/d on a US site) and "driver name" of the manifest grid.
QString ActiveManifestText(const tman &m);
QString ActiveDriverText(const tman &m);

// The manifests of a "listManifest" reply (sections the server answered
// "SUCCESS"), each with its jobs, appended in reply order; returns why a
// section could not be read (empty when every one was).
QString ReadManifestReply(const pugi::xml_document &reply, std::vector<std::unique_ptr<TListManifest>> &into);

// ---- commands ----
void AllocateManifest(TManifestBuilderHost &w);
void LoadActiveManifests(TManifestBuilderHost &w);
void SelectActiveManifest(TManifestBuilderHost &w, int row);
void SelectAllocatedJob(TManifestBuilderHost &w, int row);
// Shows the jobs of the selected manifest in the job grid.
void ShowAllocatedJobs(TManifestBuilderHost &w);
// A drop of an available job on job grid row `row` (0-based; -1 below the
// last row).
void DropOnAllocatedJobs(TManifestBuilderHost &w, int row, const TDragDrop *d);
void DeallocateJob(TManifestBuilderHost &w);
void DeallocateManifest(TManifestBuilderHost &w);
void OptimiseManifest(TManifestBuilderHost &w);

// The "Allocated Manifests" mode: the panel covers the upper half (the
// controls it hides come back when it goes).
void CoverUpperHalf(TManifestBuilderHost &w, bool on);
// Connects the allocated panel's grids (called once by the window).
void WireAllocatedPanel(TManifestBuilderHost &w);
void RegisterManifestAllocation();
