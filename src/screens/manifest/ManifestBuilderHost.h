#pragma once
// The manifest builder as its parts see it. The parts (the current manifest
// with its job panel, stops and bulk actions, the allocated manifests, the
// exports, the actions toward other windows, the route-planner import and
// the manifest job maps) take a TManifestBuilderHost and include this header,
// never the window's own: the window (TFManifestBuilder) implements it and
// includes the parts, not the reverse.
//
// It holds what the parts read and write (the working lists, the allocated
// mode's manifests, the controls they fill) and the few window operations
// they call. The controls are built and owned by the window; each pointer is
// null until it has built them.
#include "screens/manifest/ManifestBuilderLists.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class TAvailableJobsView;
class TCurrentManifestModel;
class TCurrentManifestView;

class TManifestBuilderHost {
public:
    // ---- hooks the parts and the maps fill ----
    // The map hooks of the manifest job map (no-ops until it exists).
    struct MapHooks {
        std::function<void()> open;
        std::function<void(const TListJob &)> plotJob;
        std::function<void(const TListJob &)> unplotJob;
        std::function<void()> close;
        std::function<void(const tman &)> plotManifest;
    };
    static MapHooks Maps;
    // Actions of buttons and menu items built elsewhere, by caption
    // ("New Manifest", "Print Labels", ...). The builder and the caption's
    // action are passed.
    using Action = std::function<void(TManifestBuilderHost &)>;
    static std::map<QString, Action> &Actions();
    // Repaint of the current manifest (with or without its stops) and the
    // manifest job panel, provided by the current manifest's grid.
    static std::function<void(TManifestBuilderHost &, bool withStops)> RepaintManifest;
    static std::function<void(TManifestBuilderHost &, const TListJob *)> ShowManifestJob;
    // Reads the current manifest's stops into the stops list.
    static std::function<void(TManifestBuilderHost &)> LoadStops;

    // The open builder (one at a time), or null.
    static TManifestBuilderHost *Instance();

    // The window itself: the parent of dialogs, the owner of connections
    // and timers, and what a part watches to learn that it has gone.
    QWidget *Window() const { return m_window; }

    // ---- what the window does for its parts ----
    // The current manifest, or null.
    virtual TListManifest *CurrentManifest() const = 0;
    // The available job on the grid's current row, or null.
    virtual const TListJob *SelectedAvailableJob() const = 0;
    // The chooser's choice taken up: the note and the current manifest shown.
    virtual void ComboBox1Select() = 0;
    // Reads one manifest by "listManifest" into aManifests (the allocated mode).
    virtual void LoadManifestID(int manid) = 0;
    // Runs a hooked action, or names it in an information box.
    virtual void RunAction(const QString &caption) = 0;
    // Makes the available job (book, bday) the current row, when listed.
    virtual void SelectJob(int book, int bday) = 0;
    // Adds the selected available job to the current manifest.
    virtual void AllocateCurrentJob() = 0;
    // The available jobs as the grid shows them, in its order: the lists'
    // fill run to its end and the grid brought up to date first, so a bulk
    // action counts and sends the grid's rows, never a list half filled or
    // not yet sorted.
    virtual const std::vector<TJobSnapshot> &AvailableJobsAsShown() = 0;

    // ---- state ----
    TManifestBuilderLists lists;
    std::vector<std::unique_ptr<TListManifest>> aManifests;
    int selectedManifest = 0; // manid of the allocated mode's manifest, 0 none
    bool processExits = false;
    int dragdroprow = 0;

    // ---- the current manifest ----
    QComboBox *ComboBox1 = nullptr;
    TCurrentManifestView *currentManifest = nullptr;
    TCurrentManifestModel *currentModel = nullptr;
    QLabel *manifestNote = nullptr;
    // Its totals row and driver panel.
    QLineEdit *MTotalPieces = nullptr, *MTotalWeight = nullptr, *MTotalDWeight = nullptr, *MTotalVol = nullptr,
              *MTotalChgUnits = nullptr, *MTotalStops = nullptr, *MTotalKMS = nullptr, *TotalTime = nullptr;
    QLabel *lblDriverDetails = nullptr, *lblGVM = nullptr, *lblVolume = nullptr;
    // The manifest job panel.
    QLabel *MJobNo = nullptr;
    QLabel *MService = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QLabel *MSuburb = nullptr;
    QLabel *MAddress[5] = {};
    QLabel *Label7 = nullptr;
    QLineEdit *DWS = nullptr, *DWF = nullptr;
    QLabel *MHandling = nullptr;
    QLabel *MLocation = nullptr;
    QPushButton *CustomerBtn = nullptr, *DriverBtn = nullptr, *actionBtn = nullptr, *btnPickupOnly = nullptr,
                *btnSMSJob = nullptr;
    QPlainTextEdit *MNotes = nullptr;
    QPlainTextEdit *MExtra = nullptr;
    int MJob = 0, MJobDate = 0;
    // The current manifest's stops.
    QListWidget *currentStopsList = nullptr;
    QPushButton *Button10 = nullptr; // "Del Stop"
    std::vector<std::shared_ptr<TListJob>> stopRows; // one per item of currentStopsList

    // ---- the allocated mode's panel ----
    QWidget *AllocatedPanel = nullptr;
    QTableWidget *activeManifests = nullptr;
    QTableWidget *allocatedJobs = nullptr;
    QPushButton *btnLoad = nullptr;

    // ---- the available jobs ----
    TAvailableJobsView *AvailableJobs = nullptr;
    QPushButton *btnCreateManifest = nullptr;
    QPushButton *btnImportManifest = nullptr;
    QLabel *ImportStatus = nullptr; // the route-planner import's progress text
    QPushButton *addAllbtn = nullptr;

protected:
    // `window` is the builder's own widget; the lists read the job list
    // handler's rows and send on the link.
    TManifestBuilderHost(QWidget *window, TJobListHandler *handler, TFQivP *link);
    virtual ~TManifestBuilderHost();
    TManifestBuilderHost(const TManifestBuilderHost &) = delete;
    TManifestBuilderHost &operator=(const TManifestBuilderHost &) = delete;

    // The window names itself the open builder once built, and takes that
    // back when it closes or goes.
    static void SetInstance(TManifestBuilderHost *host);
    static void ClearInstance(const TManifestBuilderHost *host);

private:
    QWidget *m_window;
};
