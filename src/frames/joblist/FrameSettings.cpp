/*
 * Carries a list frame's settings between the registry and its controls, colours and column table.
 * The reader and the writer each open the key once, when constructed, and do nothing when that
 * failed. On reading, a stored value comes first, then a named site option, and otherwise the
 * present value stays. Both sides must use the same value names, such as "col%1" and "enabled%1",
 * or saved settings are not found again.
 */
#include "frames/joblist/FrameSettings.h"

#include "core/Globals.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

QString FrameSettingsKey(const QString &unit, const QString &componentName)
{
    // Only the suffix and the unit are parted by a backslash: unit "frmUnallocated" and component
    // "FrameUnallocated1" end the key as "\frmUnallocatedFrameUnallocated1".
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QLatin1Char('\\') + unit
        + componentName;
}

bool ShouldSaveFrameSettings(QWidget *frame, const TFQivDespatch *mainWindow)
{
    if (!mainWindow)
        mainWindow = FQivDespatch;
    // With no main window given and no global one either, the answer is false and nothing is
    // saved.
    return mainWindow && mainWindow->IsOnMainScreen(frame);
}

TFrameSettingsReader::TFrameSettingsReader(const QString &key) : m_reg(HKEY_CURRENT_USER)
{
    m_open = m_reg.OpenKey(key, true);
}

std::optional<int> TFrameSettingsReader::Int(const QString &name) const
{
    return m_open ? m_reg.TryReadInteger(name) : std::nullopt;
}

std::optional<bool> TFrameSettingsReader::Bool(const QString &name) const
{
    return m_open ? m_reg.TryReadBool(name) : std::nullopt;
}

std::optional<QString> TFrameSettingsReader::Text(const QString &name) const
{
    return m_open ? m_reg.TryReadString(name) : std::nullopt;
}

std::optional<int> TFrameSettingsReader::IntOr(const QString &name, const QString &siteOption, int current) const
{
    // Int gives nothing both for a closed key and for a missing value; this test tells them apart,
    // so that a closed key does not fall through to the site option.
    if (!m_open)
        return std::nullopt;
    if (auto v = Int(name))
        return v;
    if (siteOption.isEmpty())
        return std::nullopt;
    return GetOptionInt(siteOption, current);
}

std::optional<bool> TFrameSettingsReader::BoolOr(const QString &name, const QString &siteOption, bool current) const
{
    if (!m_open)
        return std::nullopt;
    if (auto v = Bool(name))
        return v;
    if (siteOption.isEmpty())
        return std::nullopt;
    return GetOptionBool(siteOption, current);
}

void TFrameSettingsReader::Restore(QAbstractButton *box, const QString &name, const QString &siteOption) const
{
    // The box's present state goes in as the site option's default. Setting a box to the state it
    // already has emits no toggled signal, so its handler stays quiet.
    if (auto v = BoolOr(name, siteOption, box->isChecked()))
        box->setChecked(*v);
}

void TFrameSettingsReader::Restore(QSpinBox *spin, const QString &name, const QString &siteOption) const
{
    // Qt clamps the value to the control's range, so the range must be set before restoring; the
    // same holds for the slider.
    if (auto v = IntOr(name, siteOption, spin->value()))
        spin->setValue(*v);
}

void TFrameSettingsReader::Restore(QAbstractSlider *slider, const QString &name, const QString &siteOption) const
{
    if (auto v = IntOr(name, siteOption, slider->value()))
        slider->setValue(*v);
}

void TFrameSettingsReader::Restore(QLineEdit *edit, const QString &name) const
{
    if (auto v = Text(name))
        edit->setText(*v);
}

void TFrameSettingsReader::RestoreColour(const QString &name, const QString &siteOption, TColor current,
                                         const std::function<void(TColor)> &set) const
{
    // The setter also runs for a value from the site option, even one equal to `current`.
    if (auto v = IntOr(name, siteOption, current))
        set(TColor(*v));
}

void TFrameSettingsReader::RestoreColumns(std::vector<TColumnInfo> &columns, const QString &sitePrefix) const
{
    if (!m_open)
        return;
    for (auto &c : columns) {
        // The entry with id -1 ends the table; it and anything after it are neither read nor
        // written.
        if (c.id == -1)
            break;
        // Widths have no site option: a missing one leaves the table's width as it was.
        if (auto w = Int(QStringLiteral("col%1").arg(c.id)))
            c.width = *w;
        if (auto e = Bool(QStringLiteral("enabled%1").arg(c.id)))
            c.enabled = *e;
        else if (!sitePrefix.isEmpty())
            c.enabled = GetOptionBool(sitePrefix + QString::number(c.id), c.enabled);
    }
}

TFrameSettingsWriter::TFrameSettingsWriter(const QString &key) : m_reg(HKEY_CURRENT_USER)
{
    m_open = m_reg.OpenKey(key, true);
}

void TFrameSettingsReader::RestoreListColours(QColor &background, QColor &text, QColor &heading) const
{
    // Each colour stands alone, so one that is not stored keeps what the caller passed in.
    if (auto v = Int(QStringLiteral("bgcolor")))
        background = ColorToQColor(*v);
    if (auto v = Int(QStringLiteral("txtcolor")))
        text = ColorToQColor(*v);
    if (auto v = Int(QStringLiteral("headingcolor")))
        heading = ColorToQColor(*v);
}

void TFrameSettingsWriter::GridSize(const QWidget *grid)
{
    // Goes through Int, which checks that the key is open.
    Int(QStringLiteral("width"), grid->width());
    Int(QStringLiteral("height"), grid->height());
}

void TFrameSettingsWriter::ListColours(const QColor &background, const QColor &text, const QColor &heading)
{
    Int(QStringLiteral("bgcolor"), QColorToColor(background));
    Int(QStringLiteral("txtcolor"), QColorToColor(text));
    Int(QStringLiteral("headingcolor"), QColorToColor(heading));
}

void TFrameSettingsWriter::Columns(const std::vector<TColumnInfo> &columns, const std::vector<TColumnInfo> &active,
                                   const std::function<int(int slot)> &viewWidth)
{
    // Needed because the writes below go straight to the registry object, past the check that Int
    // and Bool make.
    if (!m_open)
        return;
    for (const auto &c : columns) {
        if (c.id == -1)
            break;
        m_reg.WriteInteger(QStringLiteral("col%1").arg(c.id), c.width);
        m_reg.WriteBool(QStringLiteral("enabled%1").arg(c.id), c.enabled);
    }
    // Must come after the table's widths, as it overwrites them for the shown columns: with 80 in
    // the table and 95 in the view, 95 is what stays stored. The table itself is not changed.
    for (int s = 0; s < int(active.size()); ++s)
        m_reg.WriteInteger(QStringLiteral("col%1").arg(active[size_t(s)].id), viewWidth(s));
}
