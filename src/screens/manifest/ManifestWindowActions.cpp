/*
 * Carries out the builder's menu actions by taking the current manifest or the available jobs from
 * the host and handing them to another window, a printer service or a map. Most go through the
 * hook table returned by ManifestBuilderWindows, whose entries may be empty and are tested before
 * use. Before calling out, the actions generally take copies of the job lists, since a hook may
 * run for a long time while the builder changes. RegisterManifestWindowActions puts them in the
 * host's action table.
 */
#include "screens/manifest/ManifestWindowActions.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Suburbs.h"
#include "frames/maps/TFrameJobMap.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/ManifestBuilderLists.h"
#include "screens/manifest/CurrentManifestGrid.h"
#include "screens/manifest/ManifestBuilderHost.h"

#include <QComboBox>
#include <QListWidget>

#include <mutex>

namespace {

bool Missing(bool filled, const QString &window)
{
    if (!filled)
        ShowInformationMessage(QStringLiteral("\"%1\" is not available yet.").arg(window));
    return !filled;
}

// The result holds plain pointers that own nothing, so the rows given must outlive every use of
// it. Callers pass a local copy of the manifest's list for that reason.
std::vector<const TListJob *> Pointers(const TManifestRows &rows)
{
    std::vector<const TListJob *> out;
    for (const auto &r : rows)
        out.push_back(r.get());
    return out;
}

const TListJob *ActionsSelectedJob(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    const int row = w.currentManifest->currentIndex().row();
    // The row is -1 when the grid has no current cell, and it may lie past the jobs when the grid
    // shows more rows than the manifest has. Both give null.
    if (!m || row < 0 || row >= m->jobs.size())
        return nullptr;
    return m->jobs[row].get();
}

} // namespace

TManifestBuilderWindows &ManifestBuilderWindows()
{
    // One table for the whole program, made at the first call. Providers fill its hooks through
    // the returned reference.
    static TManifestBuilderWindows windows;
    return windows;
}

TManifestRows ManifestPrintList(const TManifestRows &jobs, const TManifestRows &stops)
{
    TManifestRows list;
    for (const auto &j : jobs)
        list.append(CopyListJob(*j));
    // Stops are placed one after another into the growing list, so a stop is also compared with
    // stops placed before it. With jobs at 800 and 1000, a stop at 900 goes between them, and a
    // stop at 1000 finds nothing strictly later and goes to the end. Stops with equal times
    // therefore keep their given order.
    for (const auto &s : stops) {
        qsizetype at = list.size();
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i]->mandws > s->mandws) {
                at = i;
                break;
            }
        list.insert(at, CopyListJob(*s));
    }
    return list;
}

void SMSThisJob(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    const TListJob *job = ActionsSelectedJob(w);
    if (!m || !job)
        return;
    auto &hook = ManifestBuilderWindows().ShowManifestSMS;
    if (Missing(bool(hook), QStringLiteral("Manifest SMS")))
        return;
    // The copied list and the shared pointer keep the rows alive during the hook, even if the
    // manifest drops them meanwhile. The job is handed over as a plain pointer, which depends on
    // that.
    const TManifestRows jobs = m->jobs;
    const auto keep = jobs[m->IndexOf(job->book, job->bday)];
    hook(jobs, keep.get(),
         QStringLiteral("Send SMS for ONLY job %1 on manifest %2 %3").arg(job->book).arg(m->man.manno).arg(m->man.manDescription));
}

void SMSManifest(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    auto &hook = ManifestBuilderWindows().ShowManifestSMS;
    if (Missing(bool(hook), QStringLiteral("Manifest SMS")))
        return;
    const TManifestRows jobs = m->jobs;
    hook(jobs, nullptr,
         QStringLiteral("Send SMS for all DELIVERY jobs on manifest %1 %2").arg(m->man.manno).arg(m->man.manDescription));
}

void PrintManifest(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    auto &hook = ManifestBuilderWindows().PrintBuilderManifest;
    if (Missing(bool(hook), QStringLiteral("Print Manifest")))
        return;
    TManifestRows stops;
    // Rows without a stop are null here and are left out, because ManifestPrintList reads through
    // every pointer it gets.
    for (const auto &s : w.stopRows)
        if (s)
            stops.append(s);
    const TManifestRows list = ManifestPrintList(m->jobs, stops);
    const tman man = m->man;
    hook(list, man.manno, man.manDate, man.manDescription, GetSuburbNamePostcode(man.manCompany, man.manStartSuburb),
         GetSuburbNamePostcode(man.manCompany, man.manFinishSuburb), man.manDriverNumber > 0 ? man.manDriverNumber : 0,
         man.manStartSuburb, man.manFinishSuburb, man.note);
}

void PrintManifestLabels(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    const TManifestRows jobs = m->jobs;
    // A driver number of zero or less means no driver, and the label gets an empty text instead of
    // a number.
    const QString driver = m->man.manDriverNumber > 0 ? QString::number(m->man.manDriverNumber) : QString();
    if (ClientCode.compare(QLatin1String("link"), Qt::CaseInsensitive) == 0)
        ScreenServices.PrintLinkLabels(Pointers(jobs), m->man.manno, m->man.manDescription, driver);
    else
        ScreenServices.PrintClientManifestLabels(Pointers(jobs), m->man.manno, m->man.manDescription, driver);
}

void PrintManifestConnotes(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    if (m->jobs.isEmpty()) {
        ShowErrorMessage(QStringLiteral("No jobs found on manifest to print consignments"));
        return;
    }
    const TManifestRows jobs = m->jobs;
    ScreenServices.PrintConnotes(-1, Pointers(jobs), false, true);
}

void MapAvailableJobs(TManifestBuilderHost &w)
{
    auto &windows = ManifestBuilderWindows();
    if (Missing(bool(windows.ShowManifestMapJobs), QStringLiteral("Manifest Map")))
        return;
    // Showing the map may let the builder window close. The guard turns null then, and the host is
    // not touched again.
    QPointer<QWidget> self(w.Window());
    if (!windows.ShowManifestMapJobs() || !self || !windows.PlotJob)
        return;
    std::vector<TJobSnapshot> jobs;
    {
        // The snapshots are copied under the lock and plotted after it is released, so the lock is
        // not held while the map works.
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        jobs = w.lists.visibleManifestJobs;
    }
    for (const auto &j : jobs)
        windows.PlotJob(*j);
}

void MapThisManifest(TManifestBuilderHost &w)
{
    const TListManifest *chosen = w.CurrentManifest();
    if (!chosen)
        return;
    auto &windows = ManifestBuilderWindows();
    if (Missing(windows.ShowManifestMap && windows.PlotManifest && windows.UnPlotManifest, QStringLiteral("Manifest Map")))
        return;
    // The id is kept instead of the pointer, because the manifest list may change while the map
    // opens. The manifest is looked up again afterwards.
    const int manid = chosen->man.manid;
    // A closed map shows nothing, so marks left from an earlier one are cleared. Otherwise the
    // next choice of a marked manifest would take it off the map instead of drawing it.
    if (!windows.ManifestMapOpen || !windows.ManifestMapOpen())
        for (auto &m : w.lists.manifests)
            m->man.onMap = false;
    QPointer<QWidget> self(w.Window());
    if (!windows.ShowManifestMap(w.ComboBox1->currentText()) || !self)
        return;
    auto route = [](int id) { return QStringLiteral("man%1").arg(id); };
    TListManifest *m = w.lists.FindManifest(manid);
    if (!m)
        return;
    // Choosing a manifest that is already drawn takes it off, so the action works as a switch. The
    // route name, such as "man12" for manifest 12, must be the same for drawing and removing.
    if (m->man.onMap) {
        m->man.onMap = false;
        windows.UnPlotManifest(m->jobs, route(manid), manid);
        return;
    }
    // Only one manifest shows at a time: another one drawn before is taken off.
    for (auto &other : w.lists.manifests)
        if (other->man.onMap && other->man.manid != manid) {
            other->man.onMap = false;
            windows.UnPlotManifest(other->jobs, route(other->man.manid), other->man.manid);
        }
    m->man.onMap = true;
    windows.PlotManifest(m->jobs, route(manid), manid);
}

void RouteAllAvailable(TManifestBuilderHost &w)
{
    TManifestRows copies;
    {
        // Full copies are made under the lock, so the optimisation window can work on its jobs
        // without touching the shared ones.
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        for (const auto &j : w.lists.visibleManifestJobs)
            if (j)
                copies.append(CopyListJob(*j));
    }
    auto &hook = ManifestBuilderWindows().ShowRouteOptimisation;
    if (Missing(bool(hook), QStringLiteral("Route Optimisation")))
        return;
    hook(copies);
}

void MapAllocatedManifest(TManifestBuilderHost &w)
{
    // A selectedManifest of 0 means that none is chosen, so it matches nothing even if a listed
    // manifest has the id 0.
    for (const auto &m : w.aManifests)
        if (m->man.manid == w.selectedManifest && w.selectedManifest != 0) {
            const tman man = m->man;
            ShowJobMap(0, QString::number(man.manid), man);
            return;
        }
}

void RegisterManifestWindowActions()
{
    // The keys are the action names the host looks up, so a changed text here must be changed
    // where the action is called. Registering again replaces the entries.
    auto &a = TManifestBuilderHost::Actions();
    a[QStringLiteral("SMS This Job")] = SMSThisJob;
    a[QStringLiteral("SMS Manifest")] = SMSManifest;
    a[QStringLiteral("Print Manifest")] = PrintManifest;
    a[QStringLiteral("Print Labels")] = PrintManifestLabels;
    a[QStringLiteral("Print Consignments")] = PrintManifestConnotes;
    a[QStringLiteral("Map Jobs")] = MapAvailableJobs;
    a[QStringLiteral("Map this Manifest")] = MapThisManifest;
    a[QStringLiteral("Route all Available Jobs")] = RouteAllAvailable;
    a[QStringLiteral("Map Manifest")] = MapAllocatedManifest;
}
