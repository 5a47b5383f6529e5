#pragma once
// Captions of the settings the preferences dialog shows (PrefsCaptions.def):
// the text of a setting's check box or the label of its field, and the heading
// of a numbered family.
#include <QString>

// The caption of a scalar setting or of a family name; empty when none.
QString PrefCaption(const QString &keyOrFamily);
