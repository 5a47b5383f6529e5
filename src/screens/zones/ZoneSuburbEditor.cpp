/*
 * Sorts suburbs into zones, for an editor of coloured zones and one of named zones. Load splits a
 * copy of the suburb index between the zones' member lists and the available list; afterwards a
 * double click or Enter in a grid moves a suburb to the other side. The zone list's selection sets
 * `selected`, through which the settings and the zone grid reach their zone. The grid models point
 * straight at these vectors, so a change to one needs a refresh or a new show. SaveClick turns the
 * member lists back into code ranges.
 */
#include "screens/zones/ZoneSuburbEditor.h"

#include "core/Globals.h"
#include "core/TextHelpers.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
#include "screens/preferences/PrefFields.h"
#include "screens/zones/ZoneFiles.h"
#include "screens/zones/ZoneNamePrompt.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

// The rows of a member list: the suburb's name and its postcode.
class TZoneGridModel : public QAbstractTableModel
{
public:
    TZoneGridModel(QObject *parent) : QAbstractTableModel(parent) {}
    // Keeps the pointer, not a copy. The vector must stay where it is while shown, and whoever
    // destroys or moves it has to pass another list first; null shows an empty grid.
    void show(const std::vector<TZoneMember> *list)
    {
        beginResetModel();
        m_list = list;
        endResetModel();
    }
    // Resets the whole model instead of announcing single rows. A reset drops the view's selection
    // and current row, so callers select a row again afterwards.
    void refresh() { show(m_list); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // In a flat table no cell has children, so any valid parent has no rows.
        return parent.isValid() || !m_list ? 0 : int(m_list->size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!m_list || !index.isValid() || index.row() >= int(m_list->size()))
            return QVariant();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return QVariant();
        const TSuburbPtr &s = (*m_list)[size_t(index.row())].suburb;
        // An index entry without a suburb keeps its row, but both of its cells are blank.
        if (!s)
            return QVariant();
        if (index.column() == 0)
            return s->name.str();
        // Postcode 0 means none is known and shows as blank.
        return s->postcode == 0 ? QString() : QString::number(s->postcode);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        return section == 0 ? QStringLiteral("Suburb Name") : QStringLiteral("Postcode");
    }

private:
    const std::vector<TZoneMember> *m_list = nullptr;
};

namespace {

// Entry-text order: the suburb index's own (letter case ignored).
const QCollator &EntryOrder()
{
    // Built once, because sorting and inserting compare through it many times.
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Compares the index's entry text, which need not be the suburb name that the grid shows.
bool EntryLess(const TZoneMember &a, const TZoneMember &b) { return EntryOrder().compare(a.text, b.text) < 0; }

bool PostcodeLess(const TZoneMember &a, const TZoneMember &b)
{
    // An entry without a suburb counts as postcode 0 and so sorts to the front. Equal postcodes
    // fall back on the text, which gives suburbs sharing one a steady order.
    const int pa = a.suburb ? a.suburb->postcode : 0, pb = b.suburb ? b.suburb->postcode : 0;
    if (pa != pb)
        return pa < pb;
    return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
}

// Inserts in entry-text order; the position.
int InsertByText(std::vector<TZoneMember> &list, const TZoneMember &m)
{
    // The binary search needs a list already in this order. An equal text goes in after those
    // present, so repeated inserts keep their sequence.
    const auto at = std::upper_bound(list.begin(), list.end(), m, EntryLess);
    return int(list.insert(at, m) - list.begin());
}

// The grids cannot be edited in place; their rows change only through TakeAvailable, ReturnMember
// and the other methods that work on the vectors behind them.
QTableView *MemberGrid(QWidget *parent, const QString &name, TZoneGridModel *model)
{
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setModel(model);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(18);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setWordWrap(false);
    g->setTextElideMode(Qt::ElideRight);
    return g;
}

QLabel *EditorLabel(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 17);
    return l;
}

} // namespace

// Builds the window for either kind. Only the controls of that kind are created, so code that
// touches the colour boxes, the notice or the e-mail box has to check `kind` first.
TZoneSuburbEditor::TZoneSuburbEditor(Kind k, QWidget *parent) : QDialog(parent), kind(k)
{
    const bool colours = kind == ColourZones;
    setObjectName(colours ? QStringLiteral("FZoneColourDef") : QStringLiteral("FZoneDef"));
    setWindowTitle(QStringLiteral("Zone Definitions"));
    setFixedSize(760, 470);

    EditorLabel(this, colours ? QStringLiteral("Coloured Zones") : QStringLiteral("Zones"), 8, 8, 180);
    ZoneList = new QListWidget(this);
    ZoneList->setObjectName(QStringLiteral("ZoneList"));
    ZoneList->setGeometry(8, 26, 180, 300);
    const char *captions[] = {"Add", "Modify", "Delete", "Move Up", "Move Down"};
    QPushButton **buttons[] = {&AddButton, &ModifyButton, &DeleteButton, &MoveUpButton, &MoveDownButton};
    // Named zones stop after three buttons, so the move buttons exist only for coloured zones.
    for (int i = 0; i < (colours ? 5 : 3); ++i) {
        *buttons[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        // The first three share a row at x = 8, 69 and 130; the move buttons go on a second row at
        // 8 and 100.
        if (i < 3)
            (*buttons[i])->setGeometry(8 + i * 61, 332, 57, 25);
        else
            (*buttons[i])->setGeometry(8 + (i - 3) * 92, 362, 88, 25);
        (*buttons[i])->setAutoDefault(false);
    }

    zoneModel = new TZoneGridModel(this);
    availableModel = new TZoneGridModel(this);
    EditorLabel(this, QStringLiteral("Suburbs In This Zone"), 200, 8, 270);
    ZoneGrid = MemberGrid(this, QStringLiteral("ZoneGrid"), zoneModel);
    ZoneGrid->setGeometry(200, 26, 270, 300);
    EditorLabel(this, QStringLiteral("Available Suburbs"), 480, 8, 270);
    AvailableGrid = MemberGrid(this, QStringLiteral("AvailableGrid"), availableModel);
    AvailableGrid->setGeometry(480, 26, 272, 300);
    for (QTableView *g : {ZoneGrid, AvailableGrid}) {
        g->setColumnWidth(0, 150);
        g->horizontalHeader()->setStretchLastSection(true);
        // Lets eventFilter handle Enter in a grid like a double click.
        g->installEventFilter(this);
    }

    if (colours) {
        EditorLabel(this, QStringLiteral("Suburb Font Colour :"), 200, 338, 140);
        FontColour = new TColourBox(this);
        FontColour->setObjectName(QStringLiteral("FontColour"));
        FontColour->setGeometry(340, 335, 180, 23);
        EditorLabel(this, QStringLiteral("Background Colour :"), 200, 368, 140);
        BackColour = new TColourBox(this);
        BackColour->setObjectName(QStringLiteral("BackColour"));
        BackColour->setGeometry(340, 365, 180, 23);
        // Besides the named colours, the desktop's system colours (stored as
        // their negative values).
        static const struct {
            int index;
            const char *name;
        } system[] = {{5, "Window"}, {8, "Window Text"}, {13, "Highlight"}, {14, "Highlight Text"},
                      {15, "Button Face"}, {18, "Button Text"}, {17, "Grey Text"}, {24, "Info Background"},
                      {23, "Info Text"}, {2, "Active Caption"}, {9, "Caption Text"}, {12, "Application Workspace"}};
        for (TColourBox *box : {FontColour, BackColour}) {
            for (const auto &c : system) {
                // Index 5 becomes 0xFF000005, which as a signed 32-bit number is -16777211.
                const TColor colour = static_cast<TColor>(0xFF000000u | quint32(c.index));
                // Inserting at count - 1 keeps the box's last item last, behind all the system
                // colours.
                box->insertItem(box->count() - 1, ColourSwatch(colour), QLatin1String(c.name), QVariant(qint64(colour)));
            }
            // Set before the change handler below is connected, so this first value is not taken
            // for an edit.
            box->setColour(clNone);
        }
        for (TColourBox *box : {FontColour, BackColour})
            connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
                // Without a chosen zone there is no record to put the colour in.
                if (!shown || selected < 0 || box->signalsBlocked())
                    return;
                (box == FontColour ? zones[size_t(selected)].colour : zones[size_t(selected)].bcolour) = box->colour();
            });
        connect(MoveUpButton, &QPushButton::clicked, this, [this] { MoveZone(-1); });
        connect(MoveDownButton, &QPushButton::clicked, this, [this] { MoveZone(1); });
    } else {
        EditorLabel(this, QStringLiteral("Advance Notice (in Minutes) :"), 200, 338, 180);
        AdvNotice = new QLineEdit(this);
        AdvNotice->setObjectName(QStringLiteral("AdvNotice"));
        AdvNotice->setGeometry(380, 335, 80, 21);
        EditorLabel(this, QStringLiteral("Zone email for checklists:"), 200, 368, 180);
        ZoneEmail = new QLineEdit(this);
        ZoneEmail->setObjectName(QStringLiteral("ZoneEmail"));
        ZoneEmail->setGeometry(380, 365, 250, 21);
        // The signal comes on Enter or when the box loses focus, so a typed value reaches the
        // record without a button. Text that is not a whole number is stored as 0.
        connect(AdvNotice, &QLineEdit::editingFinished, this, [this] {
            if (selected < 0)
                return;
            bool ok = false;
            const int minutes = AdvNotice->text().trimmed().toInt(&ok);
            zones[size_t(selected)].advNotice = ok ? minutes : 0;
        });
        connect(ZoneEmail, &QLineEdit::editingFinished, this, [this] {
            if (selected >= 0)
                zones[size_t(selected)].email = ZoneEmail->text();
        });
    }
    Note = new QLabel(this);
    Note->setGeometry(8, 408, 744, 17);
    Note->hide();
    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    SaveButton->setGeometry(592, 436, 75, 25);
    SaveButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(677, 436, 75, 25);
    CancelButton->setAutoDefault(false);

    // The chosen zone is the list's selection: the list's focus alone marks
    // a current row without choosing it.
    connect(ZoneList, &QListWidget::itemSelectionChanged, this, [this] { SelectZone(SelectedZoneRow()); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(ModifyButton, &QPushButton::clicked, this, [this] { ModifyClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(AvailableGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { TakeAvailable(i.row()); });
    connect(ZoneGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { ReturnMember(i.row()); });
    // A click on a column heading picks the order of the available list: suburb name gives
    // entry-text order, postcode gives postcode order.
    connect(AvailableGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 1)
            SetPostcodeOrder(true);
        else if (section == 0)
            SetPostcodeOrder(false);
    });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ApplyTheme(this);
}

TZoneSuburbEditor::~TZoneSuburbEditor() = default;

QString TZoneSuburbEditor::FileName() const
{
    // Load and SaveClick both take the name from here, so what the read recorded under that name
    // is found again by the save.
    return kind == ColourZones ? QStringLiteral("zonecolours.xml") : QStringLiteral("zonenames.xml");
}

void TZoneSuburbEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later show events must not load again, as Load appends to the zones already there.
    if (shown)
        return;
    shown = true;
    hold.Hold(this, CancelButton);
    RunOpeningWork(this, [this] { Load(); });
}

void TZoneSuburbEditor::Load()
{
    // Declared outside the block because the note needs it after the lock has been released.
    TZoneFileRead read;
    {
        // The colour zones keep the program's lock from the copy of the index
        // until their zones are built.
        std::unique_ptr<QMutexLocker<QRecursiveMutex>> lock;
        if (kind == ColourZones)
            lock = std::make_unique<QMutexLocker<QRecursiveMutex>>(&GlobalsLock);
        const TSuburbIndex &index = SuburbIndex[0];
        available.clear();
        available.reserve(size_t(index.count()));
        int highest = 0;
        for (int i = 0; i < index.count(); ++i) {
            available.push_back(TZoneMember{index.text(i), index.object(i)});
            if (index.object(i))
                highest = std::max(highest, index.object(i)->code);
        }
        // One slot for each code up to the highest, and 1000 more: with 4200 as the highest, codes
        // 0 to 5199 have a slot. The spare room also gives an empty index a valid table.
        const size_t size = size_t(highest) + 1000;
        std::vector<char> indexed(size, 0);
        for (const TZoneMember &m : available)
            if (m.suburb && m.suburb->code >= 0)
                indexed[size_t(m.suburb->code)] = 1;
        // A code the index does not hold stays with each zone listing it; a
        // suburb goes to the last zone listing it (and its other listings
        // stay while it stays there).
        const auto isSuburb = [&indexed, size](int code) {
            // Codes from the file can be negative or beyond the table, so the range is tested
            // before the lookup.
            return code >= 0 && size_t(code) < size && indexed[size_t(code)];
        };
        listings.Clear();
        pugi::xml_document file;
        // A zone keeps what its element held beside what is read (its own
        // name among it), whatever it is renamed to; its text, not changed,
        // goes back as it was read.
        static const auto zoneText = [](const pugi::xml_node &e) {
            std::vector<int> codes = ReadRangeCodes(QString::fromUtf8(e.child_value()));
            std::sort(codes.begin(), codes.end());
            codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
            return ListToRangeText(codes.data(), int(codes.size()), RangeListEnd).toStdString();
        };
        static const TKeptElements::TReading colourZone = [] {
            using V = TKeptElements::TValue;
            TKeptElements::TReading r = TKeptElements::TypedAttributes(
                {{"code", V::Number}, {"name", V::Text}, {"color", V::Number}, {"bcolor", V::Number}}, true);
            r.name = "area";
            r.writtenText = zoneText;
            return r;
        }();
        static const TKeptElements::TReading namedZone = [] {
            using V = TKeptElements::TValue;
            TKeptElements::TReading r = TKeptElements::TypedAttributes(
                {{"code", V::Number}, {"name", V::Text}, {"adv", V::Number}, {"email", V::Text}}, true);
            r.name = "area";
            r.writtenText = zoneText;
            return r;
        }();
        const TKeptElements::TReading &zoneReading = kind == ColourZones ? colourZone : namedZone;
        // Every element is a zone in its place (IsZoneElement), as the start
        // of day and the zone map number them.
        const TKeptElements::TReading reading = ZoneFileReading(zoneReading, IsZoneElement);
        read = ReadZoneFile(FileName(), file, &reading);
        for (const pugi::xml_node &e : ZoneFileElements(file, IsZoneElement)) {
            TZoneRecord z;
            z.name = GetAttrText(e, "name");
            z.kept = KeepEntry(e, zoneReading);
            if (kind == ColourZones) {
                z.colour = GetAttrInt(e, "color");
                z.bcolour = GetAttrInt(e, "bcolor");
            } else {
                z.advNotice = GetAttrInt(e, "adv");
                z.email = GetAttrText(e, "email");
            }
            // Called once for each zone, in file order, right before the zone is added. ShownIn's
            // answer is used below as an index into zones, so skipping or reordering a call would
            // put suburbs into the wrong zone.
            z.listedAs = listings.Read(ReadRangeCodes(QString::fromUtf8(e.child_value())), isSuburb);
            zones.push_back(std::move(z));
        }
        std::vector<TZoneMember> left;
        left.reserve(available.size());
        // Runs after all zones have been read, because a later zone can still claim a suburb.
        // Walking the index in order leaves each member list and the remaining available entries
        // in entry-text order.
        for (TZoneMember &m : available) {
            // An entry without a suburb has no code that a zone could list, so it stays available.
            const int z = m.suburb ? listings.ShownIn(m.suburb->code) : -1;
            if (z >= 0)
                zones[size_t(z)].members.push_back(std::move(m));
            else
                left.push_back(std::move(m));
        }
        available = std::move(left);
    }
    {
        // Filled with no zone chosen.
        const QSignalBlocker block(ZoneList);
        for (const TZoneRecord &z : zones)
            ZoneList->addItem(z.name);
        ZoneList->setCurrentRow(-1);
    }
    // Precedes the note, which may disable Save for good; Release would undo that.
    hold.Release();
    NoteUnansweredFiles(Note, SaveButton, read == TZoneFileRead::NoReply ? QStringList{FileName()} : QStringList{});
    selected = -1;
    ShowZoneSettings();
    zoneModel->show(nullptr);
    // The model keeps pointing at this vector from now on, so later changes to it need only a
    // refresh.
    availableModel->show(&available);
}

int TZoneSuburbEditor::SelectedZoneRow() const
{
    const QList<QListWidgetItem *> items = ZoneList->selectedItems();
    // No selection gives -1, even when the list has a current row.
    return items.isEmpty() ? -1 : ZoneList->row(items.first());
}

void TZoneSuburbEditor::SelectZone(int row)
{
    // A row outside the zones counts as no choice, and -1 is the only value of `selected` that
    // means this.
    selected = row >= 0 && row < int(zones.size()) ? row : -1;
    ShowZoneSettings();
    // Points into the zones vector, so whatever adds, removes or swaps zones has to select again
    // afterwards.
    zoneModel->show(selected >= 0 ? &zones[size_t(selected)].members : nullptr);
}

void TZoneSuburbEditor::ShowZoneSettings()
{
    const TZoneRecord *z = selected >= 0 ? &zones[size_t(selected)] : nullptr;
    if (kind == ColourZones) {
        // Without the blockers, showing a zone's colours would run the change handler as if the
        // user had picked them. The text boxes need none, since setText does not raise
        // editingFinished.
        const QSignalBlocker b1(FontColour), b2(BackColour);
        FontColour->setColour(z ? z->colour : clNone);
        BackColour->setColour(z ? z->bcolour : clNone);
    } else {
        AdvNotice->setText(z ? QString::number(z->advNotice) : QString());
        ZoneEmail->setText(z ? z->email : QString());
    }
}

void TZoneSuburbEditor::AddClick()
{
    QString name;
    if (!AskZoneName(name, QStringLiteral("Zone Name to Add")))
        return;
    TZoneRecord z;
    z.name = name;
    // TakeAvailable and SaveClick look at this mark: such a zone keeps its members in entry-text
    // order, on screen and in the file.
    z.madeHere = true;
    // Growing the vector can move every record, including the member list the grid model points
    // at. Selecting the new row below leads to SelectZone, which gives the model a valid list
    // again.
    zones.push_back(std::move(z));
    ZoneList->addItem(name);
    ZoneList->setCurrentRow(ZoneList->count() - 1);
    if (kind == Zones) {
        // Selecting the zone has just shown its notice as a number; a new zone starts with empty
        // boxes instead.
        AdvNotice->clear();
        ZoneEmail->clear();
    }
}

void TZoneSuburbEditor::ModifyClick()
{
    if (selected < 0)
        return;
    QString name = zones[size_t(selected)].name;
    if (!AskZoneName(name, QStringLiteral("Modify Zone Name")))
        return;
    zones[size_t(selected)].name = name;
    ZoneList->item(selected)->setText(name);
}

void TZoneSuburbEditor::DeleteClick()
{
    if (selected < 0)
        return;
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to delete this zone?")))
        return;
    // Remembered here because `selected` is reset before the zone is erased.
    const int row = selected;
    // The suburbs return to the available list in its present order. This has to happen before the
    // erase, which destroys the member list.
    for (const TZoneMember &m : zones[size_t(row)].members)
        PlaceAvailable(m);
    // The choice and the model's pointer are dropped first, since both refer to the record about
    // to go.
    selected = -1;
    zoneModel->show(nullptr);
    zones.erase(zones.begin() + row);
    {
        // Taking the item can change the selection; the blocker holds that signal back, and
        // SelectZone is called once below with the row that is selected in the end.
        const QSignalBlocker block(ZoneList);
        delete ZoneList->takeItem(row);
    }
    SelectZone(SelectedZoneRow());
    availableModel->refresh();
}

void TZoneSuburbEditor::MoveZone(int by)
{
    // With 3 zones and the last one chosen, moving down gives 3, which is past the end, and
    // nothing happens.
    const int to = selected + by;
    if (selected < 0 || to < 0 || to >= int(zones.size()))
        return;
    // The records trade places while the list items stay and only swap their texts. Since
    // SaveClick writes a zone's position as its code, a move also renumbers both zones.
    std::swap(zones[size_t(selected)], zones[size_t(to)]);
    ZoneList->item(selected)->setText(zones[size_t(selected)].name);
    ZoneList->item(to)->setText(zones[size_t(to)].name);
    // Makes the selection follow the moved zone, and through SelectZone points the grid at its
    // members in their new slot.
    ZoneList->setCurrentRow(to);
}

// Inserts in whichever order the available list has now and returns the position, so that the
// caller can select the row.
int TZoneSuburbEditor::PlaceAvailable(const TZoneMember &m)
{
    if (!availableByPostcode)
        return InsertByText(available, m);
    const auto at = std::upper_bound(available.begin(), available.end(), m, PostcodeLess);
    return int(available.insert(at, m) - available.begin());
}

void TZoneSuburbEditor::SetPostcodeOrder(bool byPostcode)
{
    // The flag must match the real order of the list, as PlaceAvailable's binary search picks its
    // comparison by it.
    availableByPostcode = byPostcode;
    std::stable_sort(available.begin(), available.end(), byPostcode ? PostcodeLess : EntryLess);
    availableModel->refresh();
}

void TZoneSuburbEditor::TakeAvailable(int row)
{
    if (selected < 0 || row < 0 || row >= int(available.size()))
        return;
    // Copied before the erase, which overwrites or destroys the element in that row.
    TZoneMember m = available[size_t(row)];
    available.erase(available.begin() + row);
    TZoneRecord &z = zones[size_t(selected)];
    int at;
    // In a zone from the file the suburb goes to the end, where it is easy to see; its place does
    // not affect the file, because SaveClick sorts such a zone by code.
    if (z.madeHere) {
        at = InsertByText(z.members, m);
    } else {
        z.members.push_back(std::move(m));
        at = int(z.members.size()) - 1;
    }
    zoneModel->refresh();
    availableModel->refresh();
    ZoneGrid->selectRow(at);
    // Selects the suburb that moved up into the freed row, so pressing Enter repeatedly takes one
    // after another. After the last of 10 rows is taken, row 8 is selected.
    if (!available.empty())
        AvailableGrid->selectRow(std::min(row, int(available.size()) - 1));
}

void TZoneSuburbEditor::ReturnMember(int row)
{
    if (selected < 0)
        return;
    TZoneRecord &z = zones[size_t(selected)];
    // Enter in an empty grid arrives here as row -1.
    if (row < 0 || row >= int(z.members.size()))
        return;
    // A copy, not a reference, because the erase below changes the vector it comes from.
    const TZoneMember m = z.members[size_t(row)];
    z.members.erase(z.members.begin() + row);
    // Needs the list in its current order; the position is used only after the refresh, which
    // clears the selection.
    const int at = PlaceAvailable(m);
    zoneModel->refresh();
    availableModel->refresh();
    AvailableGrid->selectRow(at);
    // The same row stays selected, or the new last one, so that several members can be returned in
    // a row.
    if (!z.members.empty())
        ZoneGrid->selectRow(std::min(row, int(z.members.size()) - 1));
}

bool TZoneSuburbEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Handles Enter in the grids only; other keys and other objects go on to the base class.
    if (event->type() == QEvent::KeyPress && (watched == AvailableGrid || watched == ZoneGrid)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto *grid = static_cast<QTableView *>(watched);
            const int row = grid->currentIndex().row();
            if (grid == AvailableGrid)
                TakeAvailable(row);
            else
                ReturnMember(row);
            // Consumes the key, so the grid itself does not process the Enter that moved the
            // suburb.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TZoneSuburbEditor::SaveClick()
{
    // Where each suburb of a zone read is now.
    TSuburbListings::TPlaces now;
    // Zones made here are left out, and so are available suburbs. A code missing from the map is
    // therefore in no zone that came from the file.
    for (const TZoneRecord &z : zones)
        if (z.listedAs >= 0)
            for (const TZoneMember &m : z.members)
                if (m.suburb)
                    now[m.suburb->code] = z.listedAs;
    pugi::xml_document doc;
    pugi::xml_node qiv = NewZoneFile(doc);
    for (size_t p = 0; p < zones.size(); ++p) {
        const TZoneRecord &z = zones[p];
        pugi::xml_node e = qiv.append_child("area");
        // The code is the zone's position from 0, not a number carried over from the file.
        SetAttrInt(e, "code", qint64(p));
        SetAttrText(e, "name", z.name);
        if (kind == ColourZones) {
            SetAttrInt(e, "color", z.colour);
            SetAttrInt(e, "bcolor", z.bcolour);
        } else {
            SetAttrInt(e, "adv", z.advNotice);
            SetAttr(e, "email", z.email);
        }
        std::vector<int> codes;
        for (const TZoneMember &m : z.members)
            if (m.suburb)
                codes.push_back(m.suburb->code);
        // Adds the codes the zone listed in the file but does not show as members: those the index
        // does not hold, and suburbs shown in another zone that have stayed there.
        const std::vector<int> kept = listings.KeptWith(z.listedAs, now);
        codes.insert(codes.end(), kept.begin(), kept.end());
        // Members go out in code order, but a zone made here keeps its
        // entry-text order.
        if (!z.madeHere)
            std::sort(codes.begin(), codes.end());
        const QString range = ListToRangeText(codes.data(), int(codes.size()), RangeListEnd);
        e.text().set(range.toUtf8().constData());
        // Comes after the attributes and the text are set, because whether the old text goes back
        // depends on the new one.
        WriteBackEntry(z.kept, e);
    }
    // A failed save leaves the dialog open with all zones as edited, so it can be tried again.
    if (WriteZoneFile(FileName(), qiv))
        accept();
}
