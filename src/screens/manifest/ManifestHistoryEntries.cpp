/*
 * Puts lambdas into shared entry points, so that code holding only those can open the history,
 * billing, docket and SMS windows.
 */
#include "screens/manifest/ManifestHistoryEntries.h"

#include "commands/ScreenServices.h"
#include "screens/manifest/ManifestWindowActions.h"
#include "screens/manifest/TFManifestBilling.h"
#include "screens/manifest/TFManifestDocket.h"
#include "screens/manifest/TFManifestHistory.h"
#include "screens/manifest/TFManifestSendSMS.h"

void RegisterManifestHistoryWindows()
{
    ScreenServices.onShowManifestHistory = [] { ShowManifestHistory(); };
    ScreenServices.onShowManifestBilling = [] { ShowManifestBilling(); };
    // doc and docday go through by reference, so ShowManifestDocket writes straight into the
    // caller's variables.
    ManifestDocketEntry() = [](const tman &manifest, int &doc, double &docday) {
        return ShowManifestDocket(manifest, doc, docday);
    };
    ManifestBuilderWindows().ShowManifestSMS = [](const TManifestRows &jobs, const TListJob *job,
                                                  const QString &caption) { ShowManifestSMS(&jobs, job, caption); };
}
