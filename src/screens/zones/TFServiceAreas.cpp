/*
 * Edits the ordered list of service area names and writes it back to the server. The first show
 * holds the controls and hands Load to RunOpeningWork; Load fills the areas vector and the list
 * widget side by side. Adding, modifying and deleting change both at the same index, so a list row
 * always serves as an index into the vector. The server's file stays as it was until SaveClick
 * rebuilds it from the vector, and the dialog is accepted only when that write succeeds.
 */
#include "screens/zones/TFServiceAreas.h"

#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"
#include "platform/DialogOpening.h"
#include "screens/zones/ZoneFiles.h"
#include "screens/zones/ZoneNamePrompt.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

TFServiceAreas::TFServiceAreas(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FServiceAreas"));
    setWindowTitle(QStringLiteral("Service Area Definition"));
    setFixedSize(330, 360);
    AreaList = new QListWidget(this);
    AreaList->setObjectName(QStringLiteral("AreaList"));
    AreaList->setGeometry(8, 8, 220, 300);
    const char *captions[] = {"Add", "Modify", "Delete"};
    // Addresses of the member pointers, so that the loop below can fill the members themselves.
    QPushButton **buttons[] = {&AddButton, &ModifyButton, &DeleteButton};
    for (int i = 0; i < 3; ++i) {
        *buttons[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        (*buttons[i])->setGeometry(240, 8 + i * 32, 80, 25);
        (*buttons[i])->setAutoDefault(false);
    }
    Note = new QLabel(this);
    Note->setGeometry(8, 310, 314, 17);
    Note->hide();
    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    SaveButton->setGeometry(160, 330, 75, 25);
    SaveButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(245, 330, 75, 25);
    CancelButton->setAutoDefault(false);
    connect(AddButton, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(ModifyButton, &QPushButton::clicked, this, [this] { ModifyClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ApplyTheme(this);
}

void TFServiceAreas::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can get more than one show event, and a second Load would append the areas again.
    if (shown)
        return;
    shown = true;
    hold.Hold(this, CancelButton);
    RunOpeningWork(this, [this] { Load(); });
}

void TFServiceAreas::Load()
{
    pugi::xml_document file;
    // An area keeps what its element held beside its name and sort, whatever
    // it is renamed to.
    static const TKeptElements::TReading area = [] {
        TKeptElements::TReading r = TKeptElements::TypedAttributes(
            {{"name", TKeptElements::TValue::Text}, {"coloursort", TKeptElements::TValue::Flag}});
        r.name = "area";
        return r;
    }();
    // The result refers to area instead of copying it, so area must outlive it; being static, it
    // does.
    const TKeptElements::TReading reading = ZoneFileReading(area);
    const TZoneFileRead read = ReadZoneFile(QStringLiteral("areanames.xml"), file, &reading);
    // ReadZoneFile empties the document before it asks the server, so after a failed read this
    // loop has nothing to add.
    for (const pugi::xml_node &e : ZoneFileElements(file)) {
        areas.push_back(TServAreaEntry{GetAttrText(e, "name"), GetAttrBool(e, "coloursort"), KeepEntry(e, area)});
        AreaList->addItem(areas.back().name);
    }
    // Released before the note is set: NoteUnansweredFiles may disable Save, and a later Release
    // would enable it again.
    hold.Release();
    NoteUnansweredFiles(Note, SaveButton,
                        read == TZoneFileRead::NoReply ? QStringList{QStringLiteral("areanames.xml")} : QStringList{});
}

void TFServiceAreas::AddClick()
{
    QString name;
    if (!AskServAreaName(name, QStringLiteral("Service Area Name to add")))
        return;
    areas.push_back(TServAreaEntry{name, false, TKeptEntry()});
    AreaList->addItem(name);
    AreaList->setCurrentRow(AreaList->count() - 1);
}

void TFServiceAreas::ModifyClick()
{
    const int row = AreaList->currentRow();
    if (row < 0 || row >= int(areas.size()))
        return;
    QString name = areas[size_t(row)].name;
    if (!AskServAreaName(name, QStringLiteral("Modify Service Area Name")))
        return;
    areas[size_t(row)].name = name;
    AreaList->item(row)->setText(name);
}

void TFServiceAreas::DeleteClick()
{
    const int row = AreaList->currentRow();
    if (row < 0 || row >= int(areas.size()))
        return;
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to delete this Service Area?")))
        return;
    // Later areas move up one place, and their numbers with them: with area 2 of 4 deleted, the
    // old area 3 becomes 2.
    areas.erase(areas.begin() + row);
    delete AreaList->takeItem(row);
}

void TFServiceAreas::SaveClick()
{
    pugi::xml_document doc;
    pugi::xml_node qiv = NewZoneFile(doc);
    for (const TServAreaEntry &a : areas) {
        pugi::xml_node e = qiv.append_child("area");
        SetAttrText(e, "name", a.name);
        // No control here changes this flag; it goes back as it was loaded, and is false for an
        // added area.
        SetAttr(e, "coloursort", BoolToAttr(a.sorted));
        WriteBackEntry(a.kept, e);
    }
    // After a failed write the dialog stays open with the edits still in the vector.
    if (WriteZoneFile(QStringLiteral("areanames.xml"), qiv))
        accept();
}
