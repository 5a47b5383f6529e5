#include "screens/jobmodify/JobModVariant.h"

#include "core/Globals.h"

namespace {

bool Is(const QString &a, const char *b) { return QString::compare(a, QLatin1String(b), Qt::CaseInsensitive) == 0; }

} // namespace

JobModVariantKind ChooseJobModVariant(const QString &clientCode, const QString &companyCode)
{
    if (Is(clientCode, "daro"))
        return JobModVariantKind::Daro;
    if (Is(clientCode, "zandor") && Is(companyCode, "RVQ"))
        return JobModVariantKind::Wyt;
    if (Is(clientCode, "wyt"))
        return JobModVariantKind::Wyt;
    if (Is(clientCode, "jov"))
        return JobModVariantKind::Jov;
    if (Is(clientCode, "ombrel"))
        return JobModVariantKind::Ombrel;
    return JobModVariantKind::Standard;
}

JobModVariantKind ChooseJobModVariantForCompany(int company)
{
    const QString code = company >= 0 && company < int(CompanyCodes.size()) ? CompanyCodes[size_t(company)] : QString();
    return ChooseJobModVariant(ClientCode, code);
}

QString JobModVariantCaption(JobModVariantKind kind)
{
    switch (kind) {
    case JobModVariantKind::Daro:
        return QStringLiteral("Daro Job Modify");
    case JobModVariantKind::Wyt:
        return QStringLiteral("Wyt Transport Job Modify");
    case JobModVariantKind::Jov:
        return QStringLiteral("Jov Job Modify");
    case JobModVariantKind::Ombrel:
        return QStringLiteral("Ombrel Mods");
    case JobModVariantKind::Standard:
        break;
    }
    return QStringLiteral("Modify Job Details");
}
