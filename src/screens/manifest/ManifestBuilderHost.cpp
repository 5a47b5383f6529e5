/*
 * Holds what the builder's parts share without including the window: the hooks they fill, the
 * actions by caption and the one open builder, a pointer that owns nothing.
 */
#include "screens/manifest/ManifestBuilderHost.h"

namespace {

TManifestBuilderHost *g_open = nullptr;

} // namespace

TManifestBuilderHost::MapHooks TManifestBuilderHost::Maps;
std::function<void(TManifestBuilderHost &, bool)> TManifestBuilderHost::RepaintManifest;
std::function<void(TManifestBuilderHost &, const TListJob *)> TManifestBuilderHost::ShowManifestJob;
std::function<void(TManifestBuilderHost &)> TManifestBuilderHost::LoadStops;

std::map<QString, TManifestBuilderHost::Action> &TManifestBuilderHost::Actions()
{
    // Built at the first call, so static initialisers elsewhere can add entries in whatever order
    // they run.
    static std::map<QString, Action> actions;
    return actions;
}

TManifestBuilderHost::TManifestBuilderHost(QWidget *window, TJobListHandler *handler, TFQivP *link)
    : lists(handler, link), m_window(window)
{
}

TManifestBuilderHost::~TManifestBuilderHost() = default;

TManifestBuilderHost *TManifestBuilderHost::Instance() { return g_open; }

void TManifestBuilderHost::SetInstance(TManifestBuilderHost *host) { g_open = host; }

void TManifestBuilderHost::ClearInstance(const TManifestBuilderHost *host)
{
    // A host closing late must not clear the pointer of one that has since taken its place.
    if (g_open == host)
        g_open = nullptr;
}
