#pragma once
// Message texts made from templates with "{NAME}" placeholders.
#include <QLatin1String>
#include <QString>

#include <utility>
#include <vector>

using TPlaceholder = std::pair<QLatin1String, QString>;

// Replaces every placeholder of the table (case-sensitive; the first entry
// that matches at a position wins) in one pass over the template: replacement
// texts are never searched again, so a value that happens to contain a
// placeholder comes out as it stands.
QString SubstitutePlaceholders(const QString &templ, const std::vector<TPlaceholder> &table);
