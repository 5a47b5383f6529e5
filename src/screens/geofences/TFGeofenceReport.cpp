/*
 * Fetches one day's geofence visits from the server and shows them in a grid that can be exported
 * as a spreadsheet. RunClick empties the list, sends the request and turns each element of the
 * reply's section into a TGeo in items. RefreshGrid and FillSheet both draw from that list through
 * VisitTexts, so grid and sheet carry the same texts. Headings, the column widths and VisitTexts
 * share one column order, so a change to one has to be made in the others. RegisterGeofenceScreens
 * fills the two ScreenServices entries and has to run before a screen is opened through them.
 */
#include "screens/geofences/TFGeofenceReport.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/DataFolders.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "screens/geofences/TFGeofence.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QStringList Headings{QStringLiteral("Drno"),          QStringLiteral("Customer"), QStringLiteral("Location"),
                           QStringLiteral("Vehicle Class"), QStringLiteral("Arrived"),  QStringLiteral("Departed"),
                           QStringLiteral("Time on site")};

} // namespace

TFGeofenceReport::TFGeofenceReport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FGeofenceReport"));
    setWindowTitle(QStringLiteral("Geofence Report"));
    resize(791, 603);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Report Date :"), this));
    reportDate = new QDateEdit(this);
    reportDate->setObjectName(QStringLiteral("reportDate"));
    reportDate->setCalendarPopup(true);
    reportDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    reportDate->setMaximumDate(QDate::currentDate());
    reportDate->setDate(QDate::currentDate());
    top->addWidget(reportDate);
    btnRun = new QPushButton(QStringLiteral("Run"), this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnExport = new QPushButton(QStringLiteral("Export Excel"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    for (QPushButton *b : {btnRun, btnExport}) {
        // Keeps Enter in the date field from pressing one of the buttons, as QDialog does with
        // auto-default buttons.
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    top->addStretch(1);
    connect(btnRun, &QPushButton::clicked, this, [this] { RunClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
    outer->addLayout(top);
    grid = new QTableWidget(1, 7, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels(Headings);
    // The widths add up to 733, which fits the 791 wide window. The horizontal scroll bar is
    // switched off below, so wider columns could be cut off with no bar to reach them.
    const int widths[] = {91, 110, 175, 122, 80, 75, 80};
    for (int c = 0; c < 7; ++c)
        grid->setColumnWidth(c, widths[c]);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(grid, 1);
    ApplyTheme(this);
}

// Time on site is hours and two-digit minutes: 125 minutes give 125 / 60 = 2 and 125 % 60 = 5,
// shown as 2:05.
QStringList TFGeofenceReport::VisitTexts(const TGeo &g)
{
    return {QString::number(g.drno),
            g.clno,
            g.name,
            g.drVehicleClass,
            TimeText(g.arrive),
            TimeText(g.leave),
            QStringLiteral("%1:%2").arg(g.minutes / 60).arg(g.minutes % 60, 2, 10, QLatin1Char('0'))};
}

void TFGeofenceReport::RefreshGrid()
{
    grid->clearContents();
    // An empty list still leaves one blank row. The count is set before the cells, as setItem
    // needs an existing row.
    grid->setRowCount(std::max<int>(1, int(items.size())));
    for (int r = 0; r < int(items.size()); ++r) {
        const QStringList t = VisitTexts(items[size_t(r)]);
        for (int c = 0; c < 7; ++c)
            grid->setItem(r, c, new QTableWidgetItem(t[c]));
    }
}

void TFGeofenceReport::RunClick()
{
    // Run stays disabled to the end, so the button cannot start a second request while Send waits.
    // List and grid are emptied first, so a failed run leaves no visits of an earlier run on show.
    btnRun->setEnabled(false);
    items.clear();
    RefreshGrid();
    const QDate day = reportDate->date();
    TDCRequest r("geofence");
    r.Add("date", day.toString(QStringLiteral("yyyyMMdd")));
    if (!r.Send(QStringLiteral("despatch"), 120)) {
        ShowErrorMessage(QStringLiteral("Data was not received from the server in time"));
    } else {
        const pugi::xml_node section = r.Section("geofence");
        if (const TReplyJudgement j = r.Judge(); !j) {
            ShowErrorMessage(RefusalText(QStringLiteral("There was an error getting the data from the server"), j.reason));
        } else {
            // Nodes that are not elements, such as comments, are skipped; a section without
            // children gives an empty list.
            for (pugi::xml_node v = section.first_child(); v; v = v.next_sibling()) {
                if (v.type() != pugi::node_element)
                    continue;
                TGeo g;
                g.clno = GetAttrText(v, "clno");
                g.drno = GetAttrInt(v, "drno");
                g.name = GetAttrText(v, "location");
                g.arrive = GetAttrDateTime(v, "arrive");
                g.leave = GetAttrDateTime(v, "leave");
                g.minutes = GetAttrInt(v, "minutes");
                // The vehicle class is looked up by driver number in the local driver list;
                // without a list or for an unknown driver it stays empty.
                if (DriverListHandler)
                    if (const TdriverDetails *dd = DriverListHandler->GetDriverDetails(g.drno))
                        g.drVehicleClass = dd->drclass;
                items.push_back(g);
            }
            RefreshGrid();
            btnExport->setEnabled(true);
        }
    }
    btnRun->setEnabled(true);
}

void TFGeofenceReport::FillSheet(TSheetWriter &sheet) const
{
    const QDate day = reportDate->date();
    const QLocale locale;
    const QString month = locale.monthName(day.month(), QLocale::ShortFormat);
    const QString dd = QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0'));
    // 5 March 2024 gives Mar 05 2024 with UsaSettings and 05 Mar 2024 without, in an English
    // locale.
    const QString date = UsaSettings ? QStringLiteral("%1 %2 %3").arg(month, dd).arg(day.year())
                                     : QStringLiteral("%1 %2 %3").arg(dd, month).arg(day.year());
    // Sheet rows and columns count from 1: the title is row 1, the headings row 2 and the visits
    // start at row 3.
    sheet.SetText(1, 1, QStringLiteral("Geofence Report for ") + date);
    for (int c = 0; c < 7; ++c)
        sheet.SetText(2, c + 1, Headings[c]);
    sheet.SetBoldRange(1, 1, 2, 7);
    for (int c = 1; c <= 7; ++c)
        sheet.SetSize(1, c, 12);
    sheet.MergeAcross(1, 1, 1, 7);
    sheet.SetCentred(1, 1);
    int row = 3;
    for (const TGeo &g : items) {
        const QStringList t = VisitTexts(g);
        for (int c = 0; c < 7; ++c)
            sheet.SetText(row, c + 1, t[c]);
        ++row;
    }
}

void TFGeofenceReport::ExportClick()
{
    btnExport->setEnabled(false);
    RunPendingEvents();
    TSheetWriter sheet;
    FillSheet(sheet);
    const QString folder = exportFolder.isEmpty() ? GetTempFolder() : exportFolder;
    // The time down to the millisecond keeps one export from writing over an earlier one.
    const QString path = QDir(folder).filePath(
        QStringLiteral("GeofenceReport%1.xlsx").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"))));
    if (!sheet.Save(path)) {
        ShowErrorMessage(QStringLiteral("The spreadsheet could not be written."));
    } else {
        // Set only after a good save, so a failed one leaves the previous path here.
        lastExport = path;
        ShellOpenFile(path);
    }
    btnExport->setEnabled(true);
}

void ShowGeofenceReport()
{
    TFGeofenceReport w(QApplication::activeWindow());
    w.exec();
}

void RegisterGeofenceScreens()
{
    ScreenServices.onShowGeofenceSetup = ShowGeofenceSetup;
    ScreenServices.onShowGeofenceReport = ShowGeofenceReport;
}
