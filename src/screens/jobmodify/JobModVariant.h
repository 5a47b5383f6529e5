#pragma once
// The job-modify dialogs of the client sites: which one a site's client code
// opens for a job.
#include <QString>

enum class JobModVariantKind { Standard, Daro, Wyt, Jov, Ombrel };

// The variant for the site's client code and the code of the job's company
// (CompanyCodes at the job's company index), letter case ignored.
JobModVariantKind ChooseJobModVariant(const QString &clientCode, const QString &companyCode);
// The variant for a job of company index `company` on this site; an index
// outside 0..15 has no company code.
JobModVariantKind ChooseJobModVariantForCompany(int company);
// The caption of the variant's dialog.
QString JobModVariantCaption(JobModVariantKind kind);
