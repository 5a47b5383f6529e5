/*
 * Answers caption lookups from a hash built once, on the first call, by expanding
 * PrefsCaptions.def into inserts; a repeated key keeps its last text.
 */
#include "core/PrefsCaptions.h"

#include <QHash>

QString PrefCaption(const QString &keyOrFamily)
{
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> h;
#define PREF_CAPTION(key, text) h.insert(QStringLiteral(#key), QStringLiteral(text));
#define PREF_FAMILY_CAPTION(key, text) PREF_CAPTION(key, text)
#include "core/PrefsCaptions.def"
#undef PREF_CAPTION
#undef PREF_FAMILY_CAPTION
        return h;
    }();
    return captions.value(keyOrFamily);
}
