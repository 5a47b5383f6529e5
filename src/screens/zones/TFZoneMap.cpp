/*
 * Assigns a service area number to every ordered pair of zones. Load reads the zone names, the
 * area names and the saved pairs, then builds a grid of n × n rows in which row, servareas index
 * and pair all share the number f × n + t. Clicking a row shows its number in the box; Enter there
 * stores it and steps to the next row, so a whole map can be typed in sequence. OkClick writes out
 * all pairs and closes the dialog when the server has taken them.
 */
#include "screens/zones/TFZoneMap.h"

#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "platform/Beep.h"
#include "platform/DialogOpening.h"
#include "screens/zones/ZoneFiles.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace {

// A number below 1 means no area and shows as a blank cell; 3 shows as "3".
QString AreaText(int area) { return area < 1 ? QString() : QString::asprintf("%d", area); }

} // namespace

TFZoneMap::TFZoneMap(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FZoneMap"));
    setWindowTitle(QStringLiteral("Zone Map"));
    setFixedSize(640, 440);
    auto *gridLabel = new QLabel(QStringLiteral("Available Suburbs"), this);
    gridLabel->setGeometry(8, 8, 200, 17);
    Grid = new QTableWidget(0, 3, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setGeometry(8, 28, 400, 370);
    Grid->setHorizontalHeaderLabels({QStringLiteral("From Zone"), QStringLiteral("To Zone"), QStringLiteral("Area")});
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The three columns fit the grid's width: a wider pair scrolled the zone
    // names out of sight as a row was selected.
    Grid->setColumnWidth(0, 140);
    Grid->setColumnWidth(1, 140);
    Grid->horizontalHeader()->setStretchLastSection(true);
    PairLabel = new QLabel(this);
    PairLabel->setObjectName(QStringLiteral("PairLabel"));
    PairLabel->setGeometry(420, 28, 212, 17);
    auto *boxLabel = new QLabel(QStringLiteral("Service Area Number :"), this);
    boxLabel->setGeometry(420, 54, 140, 17);
    AreaNumber = new QLineEdit(this);
    AreaNumber->setObjectName(QStringLiteral("AreaNumber"));
    AreaNumber->setGeometry(562, 51, 70, 21);
    OnEnterKey(AreaNumber, [this] { EnterNumber(); });
    auto *areasLabel = new QLabel(QStringLiteral("Available Areas"), this);
    areasLabel->setGeometry(420, 82, 200, 17);
    AvailableAreas = new QListWidget(this);
    AvailableAreas->setGeometry(420, 100, 212, 298);
    // The list is there to look numbers up in; without a focus policy, a click on it leaves the
    // cursor in the number box.
    AvailableAreas->setFocusPolicy(Qt::NoFocus);
    Note = new QLabel(this);
    // Two lines: a file that could not be read is said with its reason.
    Note->setGeometry(8, 401, 456, 36);
    Note->setWordWrap(true);
    Note->hide();
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setGeometry(472, 408, 75, 25);
    OkButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(557, 408, 75, 25);
    CancelButton->setAutoDefault(false);
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row) { RowClick(row); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ApplyTheme(this);
}

void TFZoneMap::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown)
        return;
    shown = true;
    hold.Hold(this, CancelButton);
    RunOpeningWork(this, [this] { Load(); });
}

void TFZoneMap::Load()
{
    // A QPointer turns null when its object is destroyed, which lets the dialog's survival be
    // asked about after a read.
    QPointer<TFZoneMap> self(this);
    QStringList unanswered;
    pugi::xml_document zones, areas, pairs;
    QStringList unread;
    if (ReadZoneFile(QStringLiteral("zonenames.xml"), zones) == TZoneFileRead::NoReply)
        unanswered << QStringLiteral("zonenames.xml");
    // Closed meanwhile: nothing more is read.
    if (!StillOpen(self))
        return;
    // Without the zones no pair has a row, and OK would write none.
    if (const QString why = UnreadRowsFile(QStringLiteral("zonenames.xml")); !why.isEmpty())
        unread << why;
    // The zones as the start of day and the zone editor number them
    // (IsZoneElement).
    for (const pugi::xml_node &e : ZoneFileElements(zones, IsZoneElement))
        names << GetAttrText(e, "name");
    // These names only fill the lookup list and the file is not written here, so no reading is
    // passed and the result does not affect saving.
    ReadZoneFile(QStringLiteral("areanames.xml"), areas);
    if (!StillOpen(self))
        return;
    // Counts from 1, the way areas are numbered: the first entry reads "1 - " and its name.
    int number = 0;
    for (const pugi::xml_node &e : ZoneFileElements(areas))
        AvailableAreas->addItem(QString::asprintf("%d - %s", ++number, qPrintable(GetAttrText(e, "name"))));
    const int n = int(names.size());
    // Zero stands for no area, so a pair that the file does not list shows blank and is saved with
    // 0.
    servareas.assign(size_t(n * n + 10), 0);
    // A pair is told by its two zones; what its element holds beside the
    // three numbers is written back into it.
    static const TKeptElements::TReading pair = [] {
        using V = TKeptElements::TValue;
        TKeptElements::TReading r = TKeptElements::TypedAttributes({{"frm", V::Number}, {"to", V::Number}, {"sa", V::Number}});
        r.key = [](const pugi::xml_node &e) {
            // Zones 2 and 5 give "2 5"; the space keeps the pair 1, 12 apart from 11, 2.
            return QStringLiteral("%1 %2").arg(GetAttrInt(e, "frm")).arg(GetAttrInt(e, "to"));
        };
        r.name = "zm";
        return r;
    }();
    // Only the pairs (IsZonePairElement): another element is kept whole in
    // its place.
    const TKeptElements::TReading reading = ZoneFileReading(pair, IsZonePairElement);
    if (ReadZoneFile(QStringLiteral("areazonemap.xml"), pairs, &reading) == TZoneFileRead::NoReply)
        unanswered << QStringLiteral("areazonemap.xml");
    for (const pugi::xml_node &e : ZoneFileElements(pairs, IsZonePairElement)) {
        // With 4 zones the pair (2, 3) lands at 2 × 4 + 3 = 11. When the file lists a pair twice,
        // the later one counts.
        const int f = GetAttrInt(e, "frm"), t = GetAttrInt(e, "to");
        // A pair of zones that no longer exist has no row.
        if (f >= 0 && f < n && t >= 0 && t < n)
            servareas[size_t(f * n + t)] = GetAttrInt(e, "sa");
    }
    Grid->setRowCount(n * n);
    for (int f = 0; f < n; ++f)
        for (int t = 0; t < n; ++t) {
            const int row = f * n + t;
            Grid->setItem(row, 0, new QTableWidgetItem(names[f]));
            Grid->setItem(row, 1, new QTableWidgetItem(names[t]));
            Grid->setItem(row, 2, new QTableWidgetItem(AreaText(servareas[size_t(row)])));
        }
    // Has to come before the note, which may turn OK off again.
    hold.Release();
    NoteUnansweredFiles(Note, OkButton, unanswered, unread);
    AreaNumber->clear();
    if (n > 0) {
        Grid->selectRow(0);
        RowClick(0);
    }
}

void TFZoneMap::RowClick(int row)
{
    const int n = int(names.size());
    // With no zones n × n is 0 and every row is refused here, which also keeps the divisions by n
    // below from dividing by zero.
    if (row < 0 || row >= n * n)
        return;
    // EnterNumber stores into the grid's current row, so the row shown in the box must be made
    // current.
    Grid->setCurrentCell(row, 2);
    AreaNumber->setText(AreaText(servareas[size_t(row)]));
    // Undoes f × n + t: with 4 zones, row 11 gives 11 / 4 = 2 and 11 % 4 = 3.
    PairLabel->setText(names[row / n] + QStringLiteral(" -> ") + names[row % n]);
}

void TFZoneMap::EnterNumber()
{
    const int n = int(names.size());
    const int row = Grid->currentRow();
    if (row < 0 || row >= n * n)
        return;
    bool ok = false;
    // An empty box fails to convert as well and leaves the pair unchanged with a beep; typing 0 is
    // what clears a pair.
    const int value = AreaNumber->text().trimmed().toInt(&ok);
    if (ok) {
        servareas[size_t(row)] = value;
        Grid->item(row, 2)->setText(AreaText(value));
        // On the last row there is nowhere to go, so the row stays current with its new number
        // stored.
        if (row + 1 < n * n) {
            Grid->selectRow(row + 1);
            RowClick(row + 1);
        }
    } else {
        Beep();
    }
    AreaNumber->setFocus();
    // With the text selected, the next number typed replaces the one shown.
    AreaNumber->selectAll();
}

void TFZoneMap::OkClick()
{
    const int n = int(names.size());
    pugi::xml_document doc;
    pugi::xml_node qiv = NewZoneFile(doc);
    // Pairs without an area are written too, with "sa" 0: 3 zones always give 9 elements.
    for (int f = 0; f < n; ++f)
        for (int t = 0; t < n; ++t) {
            pugi::xml_node e = qiv.append_child("zm");
            SetAttrInt(e, "frm", f);
            SetAttrInt(e, "to", t);
            SetAttrInt(e, "sa", servareas[size_t(f * n + t)]);
        }
    if (WriteZoneFile(QStringLiteral("areazonemap.xml"), qiv))
        accept();
}
