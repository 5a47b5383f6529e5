#include "screens/manifest/ManifestHistoryEntries.h"

#include "commands/ScreenServices.h"
#include "screens/manifest/TFManifestBilling.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/manifest/TFManifestHistory.h"
#include "screens/manifest/TFManifestSendSMS.h"

std::function<void(const QList<std::shared_ptr<TListJob>> *, const TListJob *, const QString &)>
    TFManifestBuilder::ShowManifestSMS;

void RegisterManifestHistoryWindows()
{
    ScreenServices.onShowManifestHistory = [] { ShowManifestHistory(); };
    ScreenServices.onShowManifestBilling = [] { ShowManifestBilling(); };
    TFManifestBuilder::ShowManifestSMS = [](const QList<std::shared_ptr<TListJob>> *jobs, const TListJob *job,
                                            const QString &description) { ShowManifestSMS(jobs, job, description); };
}
