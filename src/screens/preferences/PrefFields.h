#pragma once
// The field rules of the preferences pages: which control shows a setting
// when its kind alone does not say (pickers, multi-line boxes, maximum
// lengths, number rules), how each control shows and stores its setting, the
// colour box, and the normalising rules that run when the focus leaves a
// field. The pages are generated from the settings vocabulary; this table
// holds only the exceptions, keyed by setting.
#include "core/ColourBox.h"
#include "core/Preferences.h"
#include "platform/Colour.h"

#include <QComboBox>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

// The control that shows a setting.
enum class TFieldControl {
    ByKind,        // by the setting's kind: check box, line edit, colour box, time picker, number field
    VehiclePicker, // vehicle types by name, storing the vehicle's code
    NamePicker,    // fixed names, storing the picker's text
    ListPicker,    // fixed items, storing the chosen index
    MultiLine,     // text of several lines
    Custom,        // an editor of the page binds the setting (delay times, monitored areas)
    Hidden,        // not shown; keeps its loaded value
};

// How a number field shows and stores its setting.
struct TNumberRule {
    // The text shown for a value.
    std::function<QString(double value)> show;
    // The value stored for the field's text at OK; nullopt leaves the setting
    // unchanged.
    std::function<std::optional<double>(const QString &text)> ok;
    // Rewrites the field when the focus leaves it; null for no rule.
    std::function<void(QLineEdit *field)> leave;
};

struct TFieldRule {
    TFieldControl control = TFieldControl::ByKind;
    QStringList items;            // name and list pickers
    bool firstWhenAbsent = false; // name picker: the first item when the setting matches none
    int maxLength = 0;            // text fields; 0 for no limit
    const TNumberRule *number = nullptr;
    // Rewrites a text field when the focus leaves it; null for no rule.
    std::function<void(QLineEdit *field)> leave;
};

// The rule of a setting (by key, then by family name); the default rule for
// the settings the table does not name.
const TFieldRule &FieldRule(const TPrefEntry &entry);

// Whole-number reading as the field rules use it: an optional sign and digits,
// nothing else.
std::optional<int> ReadWholeNumber(const QString &text);

// A setting's value as a number, flag or text, whatever its kind.
double PrefNumber(const TPrefEntry &entry);
void SetPrefNumber(const TPrefEntry &entry, double value);
bool PrefFlag(const TPrefEntry &entry);
void SetPrefFlag(const TPrefEntry &entry, bool value);
QString PrefText(const TPrefEntry &entry);
void SetPrefText(const TPrefEntry &entry, const QString &text);

// Lines of a stored multi-line text: separated by CR LF, a lone CR or LF.
QStringList SplitStoredLines(const QString &text);

