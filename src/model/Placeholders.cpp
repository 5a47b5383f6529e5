/*
 * Expands a template in a single walk, copying characters and putting in a table value wherever a
 * known placeholder starts.
 */
#include "model/Placeholders.h"

QString SubstitutePlaceholders(const QString &templ, const std::vector<TPlaceholder> &table)
{
    QString out;
    out.reserve(templ.size());
    qsizetype i = 0;
    while (i < templ.size()) {
        bool replaced = false;
        // The table is consulted only at a "{", so keys must begin with one; an unknown "{" is
        // copied like other characters.
        if (templ.at(i) == u'{') {
            const QStringView rest = QStringView(templ).mid(i);
            for (const auto &[placeholder, value] : table) {
                if (rest.startsWith(placeholder, Qt::CaseSensitive)) {
                    out += value;
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += templ.at(i++);
    }
    return out;
}
