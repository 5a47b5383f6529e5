/*
 * Edits which service area stands in for another. The first show starts Load, which reads the
 * redirects into map and then builds one grid row per named area, its cell taken from map. After
 * that RowClick copies a row's number into the edit, and EnterNumber puts the typed number into
 * both map and the grid. OkClick writes the file from map alone, so the two must be kept in step.
 * Grid rows count from 0 and areas from 1: row r is area r + 1.
 */
#include "screens/zones/TFServAreaMapping.h"

#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "platform/Beep.h"
#include "platform/DialogOpening.h"
#include "screens/zones/ZoneFiles.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

TFServAreaMapping::TFServAreaMapping(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FServAreaMapping"));
    setWindowTitle(QStringLiteral("Area Mapping"));
    setFixedSize(420, 400);
    Grid = new QTableWidget(0, 2, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setGeometry(8, 8, 404, 290);
    Grid->setHorizontalHeaderLabels({QStringLiteral("Area Name"), QStringLiteral("Map To")});
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setColumnWidth(0, 290);
    Grid->horizontalHeader()->setStretchLastSection(true);
    auto *label = new QLabel(QStringLiteral("Service Area Number to Map To"), this);
    label->setGeometry(8, 308, 200, 17);
    MapTo = new QLineEdit(this);
    MapTo->setObjectName(QStringLiteral("MapTo"));
    MapTo->setGeometry(210, 305, 80, 21);
    OnEnterKey(MapTo, [this] { EnterNumber(); });
    Note = new QLabel(this);
    // Two lines: a file that could not be read is said with its reason.
    Note->setGeometry(8, 329, 404, 36);
    Note->setWordWrap(true);
    Note->hide();
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setGeometry(252, 366, 75, 25);
    OkButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(337, 366, 75, 25);
    CancelButton->setAutoDefault(false);
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row) { RowClick(row); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Each area starts as its own target, which Load shows as an empty cell; slot 0 is unused.
    for (int i = 0; i <= AreaCount; ++i)
        map[size_t(i)] = i;
    ApplyTheme(this);
}

void TFServAreaMapping::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A later show must not load again: Load adds rows and counts areaCount up from where it
    // stands.
    if (shown)
        return;
    shown = true;
    hold.Hold(this, CancelButton);
    RunOpeningWork(this, [this] { Load(); });
}

void TFServAreaMapping::Load()
{
    QPointer<TFServAreaMapping> self(this);
    QStringList unanswered;
    pugi::xml_document redirects, names;
    // A redirect is told by the area it redirects; what its element holds
    // beside the two numbers is written back into it.
    static const TKeptElements::TReading redirect = [] {
        TKeptElements::TReading r =
            TKeptElements::TypedAttributes({{"from", TKeptElements::TValue::Number}, {"to", TKeptElements::TValue::Number}});
        r.key = [](const pugi::xml_node &e) { return QString::number(GetAttrInt(e, "from")); };
        r.name = "map";
        return r;
    }();
    // Only the redirects, as the start of day reads them
    // (IsRedirectElement): another element is kept whole in its place.
    const TKeptElements::TReading reading = ZoneFileReading(redirect, IsRedirectElement);
    if (ReadZoneFile(QStringLiteral("servarearedirect.xml"), redirects, &reading) == TZoneFileRead::NoReply)
        unanswered << QStringLiteral("servarearedirect.xml");
    // Closed meanwhile: nothing more is read.
    if (!StillOpen(self))
        return;
    for (const pugi::xml_node &e : ZoneFileElements(redirects, IsRedirectElement)) {
        const int from = GetAttrInt(e, "from");
        // Any other number would index outside the areas' slots. If an area is redirected twice,
        // the later element wins.
        if (from >= 1 && from <= AreaCount)
            map[size_t(from)] = GetAttrInt(e, "to");
    }
    QStringList unread;
    if (ReadZoneFile(QStringLiteral("areanames.xml"), names) == TZoneFileRead::NoReply)
        unanswered << QStringLiteral("areanames.xml");
    // Without the areas no redirect has a row, and OK would write none.
    if (const QString why = UnreadRowsFile(QStringLiteral("areanames.xml")); !why.isEmpty())
        unread << why;
    for (const pugi::xml_node &e : ZoneFileElements(names)) {
        // AreaCount is the fixed limit of 100 and areaCount the number of rows so far; names
        // beyond the limit have no slot in map and are left out.
        if (areaCount == AreaCount)
            break;
        // An area's number is its position among the elements, not something read from them: the
        // third element is area 3 in row 2.
        ++areaCount;
        Grid->insertRow(areaCount - 1);
        Grid->setItem(areaCount - 1, 0,
                      new QTableWidgetItem(QStringLiteral("%1 - %2").arg(areaCount).arg(GetAttrText(e, "name"))));
        // Relies on the redirects having been read first. With map[7] at 7 the cell stays empty;
        // with 12 it shows 12.
        const int to = map[size_t(areaCount)];
        Grid->setItem(areaCount - 1, 1, new QTableWidgetItem(to == areaCount ? QString() : QString::number(to)));
    }
    hold.Release();
    NoteUnansweredFiles(Note, OkButton, unanswered, unread);
    if (areaCount > 0) {
        Grid->selectRow(0);
        // Selecting a row in code emits no cellClicked, so the handler is called directly to fill
        // the edit.
        RowClick(0);
    }
}

void TFServAreaMapping::RowClick(int row)
{
    if (row < 0 || row >= areaCount)
        return;
    Grid->setCurrentCell(row, 1);
    MapTo->setText(Grid->item(row, 1)->text());
    MapTo->setFocus();
    // Selected whole, so that typing replaces the old number.
    MapTo->selectAll();
}

// Runs on Enter in the edit. An empty text clears the mapping and stays on the row, while an
// accepted number moves on to the next one, so a column of numbers can be typed without the mouse.
void TFServAreaMapping::EnterNumber()
{
    const int row = Grid->currentRow();
    if (row < 0 || row >= areaCount)
        return;
    const QString text = MapTo->text().trimmed();
    if (text.isEmpty()) {
        // Back to itself once saved.
        map[size_t(row + 1)] = 0;
        Grid->item(row, 1)->setText(QString());
        return;
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    // Text that is no number, or a number above the last listed area, leaves map and grid
    // untouched and is selected for retyping.
    if (!ok || n > areaCount) {
        Beep();
        MapTo->setFocus();
        MapTo->selectAll();
        return;
    }
    map[size_t(row + 1)] = n;
    Grid->item(row, 1)->setText(n == 0 ? QString() : QString::number(n));
    // With 12 typed in row 4, map[5] becomes 12 and the edit goes on to area 6; on the last row it
    // stays where it is.
    if (row + 1 < areaCount) {
        Grid->selectRow(row + 1);
        Grid->setCurrentCell(row + 1, 1);
        MapTo->setText(Grid->item(row + 1, 1)->text());
    }
    MapTo->setFocus();
    MapTo->selectAll();
}

void TFServAreaMapping::OkClick()
{
    pugi::xml_document doc;
    pugi::xml_node qiv = NewZoneFile(doc);
    for (int i = 1; i <= areaCount; ++i) {
        // Cleared areas hold 0 and get no element. An area never touched still holds its own
        // number and is written as mapping to itself.
        if (map[size_t(i)] <= 0)
            continue;
        pugi::xml_node e = qiv.append_child("map");
        SetAttrInt(e, "from", i);
        SetAttrInt(e, "to", map[size_t(i)]);
    }
    // The dialog closes only once the file is written; otherwise it stays open with the entries as
    // typed.
    if (WriteZoneFile(QStringLiteral("servarearedirect.xml"), qiv))
        accept();
}
