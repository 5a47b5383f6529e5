/*
 * Stores the frame's options in the current user's registry and restores them from there. Two keys
 * are used: one per frame, whose name ends in the object name, and a shared one above it holding
 * just the preallocation colour and its check box. LoadSettings works in a fixed order: option
 * boxes and colours first, then configureColumns(), then the widths and enabled flags of the
 * resulting columns. A value that was never stored leaves the current setting alone or falls back
 * to a site option.
 */
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedHelpers.h"

// ---------------------------------------------------------------------------
// Settings

QString TFrameAllocated::RegistryKey() const
{
    // The object name follows "frmAllocated" with no separator, so a frame called "Two" uses the
    // key "frmAllocatedTwo". Renaming a frame therefore detaches it from its stored settings.
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\frmAllocated")
        + objectName();
}

// The key carries no object name, so frames with the same RegistrySuffix share these two values.
// SaveSettings also writes both under the frame's own key.
void TFrameAllocated::SaveGlobal()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix, true))
        return;
    reg.WriteInteger(QStringLiteral("prealloccolour"), QColorToColor(PreAllocColour));
    reg.WriteBool(QStringLiteral("showprealloc"), PreAllocatedJobs->isChecked());
}

void TFrameAllocated::LoadGlobal()
{
    TRegistry reg(HKEY_CURRENT_USER);
    const QString key = QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix;
    // KeyExists and the false argument keep a mere load from creating the key. With no key, both
    // settings stay as they are.
    if (!reg.KeyExists(key) || !reg.OpenKey(key, false))
        return;
    if (reg.ValueExists(QStringLiteral("prealloccolour")))
        PreAllocColour = ColorToQColor(reg.ReadInteger(QStringLiteral("prealloccolour")));
    if (reg.ValueExists(QStringLiteral("showprealloc")))
        PreAllocatedJobs->setChecked(reg.ReadBool(QStringLiteral("showprealloc")));
}

void TFrameAllocated::LoadSettings()
{
    TRegistry reg(HKEY_CURRENT_USER);
    std::vector<int> unstored;
    // Emptied before the first possible return, so ids from an earlier load do not survive when
    // the key cannot be opened.
    unstoredColumns.Set({});
    // Even without a key the driver label and the columns must be set up, so this branch repeats
    // those two steps before it leaves.
    if (!reg.OpenKey(RegistryKey(), true)) {
        DriverName->setVisible(!ShowAllDrivers->isChecked());
        configureColumns();
        return;
    }
    auto has = [&](const char *n) { return reg.ValueExists(QString::fromLatin1(n)); };
    // A stored value wins. Without one, a box given a site option name takes that option, with its
    // present state as the default, and a box without such a name is left unchanged.
    auto readBool = [&](const char *n, QCheckBox *box, const char *site = nullptr) {
        if (has(n))
            box->setChecked(reg.ReadBool(QString::fromLatin1(n)));
        else if (site)
            box->setChecked(GetOptionBool(QString::fromLatin1(site), box->isChecked()));
    };
    // "width" and "height" are kept for the layout; the grid fills the frame.
    if (has("size"))
        OptionFontSize->setValue(reg.ReadInteger(QStringLiteral("size")));
    if (has("bgcolor"))
        CLBackground = ColorToQColor(reg.ReadInteger(QStringLiteral("bgcolor")));
    if (has("txtcolor"))
        CLText = ColorToQColor(reg.ReadInteger(QStringLiteral("txtcolor")));
    if (has("headingcolor"))
        CLHeading = ColorToQColor(reg.ReadInteger(QStringLiteral("headingcolor")));
    readBool("alldrivers", ShowAllDrivers);
    if (has("prealloccolour"))
        PreAllocColour = ColorToQColor(reg.ReadInteger(QStringLiteral("prealloccolour")));
    readBool("showprealloc", PreAllocatedJobs);
    readBool("showjobsbydate", ShowJobsByDate);
    readBool("useoldicons", UseOldIcons);
    readBool("hideicons", HideIcons);
    readBool("showmobile", showMobileNumber);
    readBool("optionDriverTray", optionDriverTray);
    readBool("optionDisplayDirectMsgresult", optionDisplayDirectMsgresult);
    readBool("hidemapicon", HideMapIcon);
    readBool("showdrivervehicle", ShowDriverVehicle, "allocated.showdrivervehicle");
    readBool("OptionIncreaseTopBarFont", OptionIncreaseTopBarFont);
    readBool("OptionMoveManSeqToFirst", OptionMoveManSeqToFirst);
    readBool("printpiecelabel", printPieceLabel);
    readBool("showunknownaddresses", ShowUnknownAddresses);
    readBool("printpujobs", PrintPUJobs);
    readBool("showmanifestbarcodes", ShowManifestBarcodes);
    readBool("columnAexcelExport", columnAexcelExport);
    readBool("hidefinishedwork", HideFinishedWork);
    readBool("showtotalcompleted", ShowTotalCompleted, "allocated.showtotalcompleted");
    readBool("showzonecolours", ShowZoneColours, "allocated.showzonecolours");
    readBool("displaytotals", DisplayTotals);
    DriverName->setVisible(!ShowAllDrivers->isChecked());
    // Runs once the boxes hold their stored states, and before the loop that writes stored widths
    // and flags into columns.
    configureColumns();
    for (auto &c : columns) {
        // An id of -1 ends the used part of the table; entries after it are neither read nor
        // saved.
        if (c.id == -1)
            break;
        const QString col = QStringLiteral("col%1").arg(c.id);
        const QString en = QStringLiteral("enabled%1").arg(c.id);
        // Ids without a stored width are collected, so that unstoredColumns can tell a default
        // width from one that was saved.
        if (reg.ValueExists(col))
            c.width = reg.ReadInteger(col);
        else
            unstored.push_back(c.id);
        if (reg.ValueExists(en))
            c.enabled = reg.ReadBool(en);
        else
            c.enabled = GetOptionBool(QStringLiteral("alloc.colenabled%1").arg(c.id), c.enabled);
    }
    unstoredColumns.Set(std::move(unstored));
    // These flags are keyed by position in the list, not by an id, so inserting or reordering
    // items would attach stored flags to different columns.
    for (int i = 0; i < excelColumns->count(); ++i) {
        const QString n = QStringLiteral("ExcelColumns%1").arg(i);
        if (reg.ValueExists(n))
            excelColumns->item(i)->setCheckState(reg.ReadBool(n) ? Qt::Checked : Qt::Unchecked);
    }
}

void TFrameAllocated::SaveSettings()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    auto b = [&](const char *n, QCheckBox *box) { reg.WriteBool(QString::fromLatin1(n), box->isChecked()); };
    reg.WriteInteger(QStringLiteral("width"), JobList->width());
    b("OptionIncreaseTopBarFont", OptionIncreaseTopBarFont);
    b("OptionMoveManSeqToFirst", OptionMoveManSeqToFirst);
    reg.WriteInteger(QStringLiteral("height"), JobList->height());
    reg.WriteInteger(QStringLiteral("size"), OptionFontSize->value());
    b("alldrivers", ShowAllDrivers);
    reg.WriteInteger(QStringLiteral("bgcolor"), QColorToColor(CLBackground));
    reg.WriteInteger(QStringLiteral("txtcolor"), QColorToColor(CLText));
    reg.WriteInteger(QStringLiteral("headingcolor"), QColorToColor(CLHeading));
    reg.WriteInteger(QStringLiteral("prealloccolour"), QColorToColor(PreAllocColour));
    b("showprealloc", PreAllocatedJobs);
    b("showjobsbydate", ShowJobsByDate);
    b("useoldicons", UseOldIcons);
    b("hideicons", HideIcons);
    b("showmobile", showMobileNumber);
    b("optionDriverTray", optionDriverTray);
    b("optionDisplayDirectMsgresult", optionDisplayDirectMsgresult);
    b("displaytotals", DisplayTotals);
    b("showdrivervehicle", ShowDriverVehicle);
    b("showzonecolours", ShowZoneColours);
    b("showtotalcompleted", ShowTotalCompleted);
    b("printpiecelabel", printPieceLabel);
    b("showunknownaddresses", ShowUnknownAddresses);
    b("printpujobs", PrintPUJobs);
    b("hidemapicon", HideMapIcon);
    b("showmanifestbarcodes", ShowManifestBarcodes);
    b("columnAexcelExport", columnAexcelExport);
    b("hidefinishedwork", HideFinishedWork);
    for (int i = 0; i < excelColumns->count(); ++i)
        reg.WriteBool(QStringLiteral("ExcelColumns%1").arg(i), excelColumns->item(i)->checkState() == Qt::Checked);
    for (const auto &c : columns) {
        if (c.id == -1)
            break;
        reg.WriteInteger(QStringLiteral("col%1").arg(c.id), c.width);
        reg.WriteBool(QStringLiteral("enabled%1").arg(c.id), c.enabled);
    }
    // Has to follow the loop above, because it overwrites the same "col" values with the widths
    // now on screen. If id 7 is shown at position 2, col7 first receives c.width and then
    // columnWidth(2); a column that is not shown keeps c.width.
    for (int s = 0; s < int(activecolumns.size()); ++s)
        reg.WriteInteger(QStringLiteral("col%1").arg(activecolumns[size_t(s)].id), JobList->columnWidth(s));
}
