#pragma once
// Per-frame settings of the job lists: the per-user registry key
// "\Software\Calvane\Despatch" + RegistrySuffix + unit ("\frmUnallocated")
// + the frame's component name (its objectName, which the frame register
// makes stable per instance: "FrameUnallocated1"), appended without a
// separator.
//
// Reading (TFrameSettingsReader), at creation, value by value in the table
// order of the frame:
//   * a value restores through its control (setChecked, setValue, setText),
//     so the control's change handler runs when the value differs;
//   * the site default (screen layout option, GetOptionInt/GetOptionBool)
//     is consulted only for a value that is missing, and only where the
//     frame names one;
//   * when the key cannot be opened nothing is read and no site default is
//     consulted (Opened() is false; the frame then does its own fallback).
// Writing (TFrameSettingsWriter) happens only for a frame on the main window
// (ShouldSave); a frame in a floating window saves nothing.
#include "frames/joblist/JobListView.h"
#include "platform/Colour.h"
#include "platform/Registry.h"

#include <QString>

#include <optional>

class QAbstractButton;
class QAbstractSlider;
class QLineEdit;
class QSpinBox;
class QWidget;
class TFQivDespatch;

// The key of a frame's settings.
QString FrameSettingsKey(const QString &unit, const QString &componentName);
// True when the frame's top-level window is the main window (or the driver
// details window): only then are its settings saved. mainWindow: the
// frame's host main window (FQivDespatch when null).
bool ShouldSaveFrameSettings(QWidget *frame, const TFQivDespatch *mainWindow = nullptr);

class TFrameSettingsReader
{
public:
    // Opens (creating when missing) the key.
    explicit TFrameSettingsReader(const QString &key);
    bool Opened() const { return m_open; }

    std::optional<int> Int(const QString &name) const;
    std::optional<bool> Bool(const QString &name) const;
    std::optional<QString> Text(const QString &name) const;
    // Value, else site default `siteOption` (when not empty) with `current`
    // as its default, else nothing.
    std::optional<int> IntOr(const QString &name, const QString &siteOption, int current) const;
    std::optional<bool> BoolOr(const QString &name, const QString &siteOption, bool current) const;

    // Restoring through controls (the control's handler runs on a change).
    void Restore(QAbstractButton *box, const QString &name, const QString &siteOption = {}) const;
    void Restore(QSpinBox *spin, const QString &name, const QString &siteOption = {}) const;
    void Restore(QAbstractSlider *slider, const QString &name, const QString &siteOption = {}) const;
    void Restore(QLineEdit *edit, const QString &name) const;
    // A colour value into `colour` (TColor as stored; site default read
    // with GetOptionInt); the setter runs only when a value was found.
    void RestoreColour(const QString &name, const QString &siteOption, TColor current,
                       const std::function<void(TColor)> &set) const;
    // "col%d" widths and "enabled%d" flags of a column table up to its end;
    // a missing "enabled%d" takes the site default sitePrefix + "%d" (none
    // when sitePrefix is empty).
    void RestoreColumns(std::vector<TColumnInfo> &columns, const QString &sitePrefix) const;
    // The list's own colours, "bgcolor", "txtcolor" and "headingcolor", each
    // where stored (a stored "no colour" leaves the colour invalid).
    void RestoreListColours(QColor &background, QColor &text, QColor &heading) const;

private:
    mutable TRegistry m_reg;
    bool m_open = false;
};

class TFrameSettingsWriter
{
public:
    explicit TFrameSettingsWriter(const QString &key);
    bool Opened() const { return m_open; }
    void Int(const QString &name, int v) { if (m_open) m_reg.WriteInteger(name, v); }
    void Bool(const QString &name, bool v) { if (m_open) m_reg.WriteBool(name, v); }
    void Text(const QString &name, const QString &v) { if (m_open) m_reg.WriteString(name, v); }
    // Removes a value; false when there was none.
    bool Delete(const QString &name) { return m_open && m_reg.DeleteValue(name); }
    // "col%d" and "enabled%d" of every table entry, then "col%d" again for
    // each shown column with its current width in the view.
    void Columns(const std::vector<TColumnInfo> &columns, const std::vector<TColumnInfo> &active,
                 const std::function<int(int slot)> &viewWidth);
    // The grid's "width" and "height".
    void GridSize(const QWidget *grid);
    // "bgcolor", "txtcolor" and "headingcolor" (an invalid colour as "no
    // colour").
    void ListColours(const QColor &background, const QColor &text, const QColor &heading);

private:
    TRegistry m_reg;
    bool m_open = false;
};
