/*
 * Shows one day's manifests and the stops of the chosen one, and offers to print, export or
 * un-allocate it. LoadDate asks the server for the day and fills manifests, whose order matches
 * the rows of manList; choosing a row passes its jobs to the stops grid, and the buttons act on
 * what Selected() returns. Requests and replies share the document of the global link FQivP, so a
 * request is recorded before it is sent and its reply is judged before it is used.
 */
#include "screens/manifest/TFManifestHistory.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/ReplyJudgement.h"
#include "core/RequestFailureNotice.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "platform/WindowShowing.h"
#include "screens/manifest/ManifestExports.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFManifestHistory::TFManifestHistory(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFManifestHistory"));
    setWindowTitle(QStringLiteral("Manifest History"));
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    calendar = new QCalendarWidget(this);
    calendar->setSelectedDate(ToQDate(Today()));
    left->addWidget(calendar);
    btnLoad = new QPushButton(QStringLiteral("Load Date"), this);
    left->addWidget(btnLoad);
    btnExport = new QPushButton(QStringLiteral("Excel Export"), this);
    btnPrint = new QPushButton(QStringLiteral("Print Manifest"), this);
    btnLabels = new QPushButton(QStringLiteral("Print Labels"), this);
    btnRunsheet = new QPushButton(QStringLiteral("Open Runsheet"), this);
    btnUnallocate = new QPushButton(QStringLiteral("Un-Allocate Manifest"), this);
    for (QPushButton *b : {btnExport, btnPrint, btnLabels, btnRunsheet, btnUnallocate}) {
        b->setObjectName(b->text());
        left->addWidget(b);
    }
    btnLoad->setObjectName(btnLoad->text());
    // Stays off until a manifest with a run sheet is chosen; manListSelectCell decides that.
    btnRunsheet->setEnabled(false);
    left->addStretch();
    top->addLayout(left);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Manifests"), this));
    manList = new QTableWidget(2, 6, this);
    manList->setObjectName(QStringLiteral("manList"));
    manList->setHorizontalHeaderLabels({QStringLiteral("Man No"), QStringLiteral("Description"),
                                        QStringLiteral("Allocated"), QStringLiteral("By"), QStringLiteral("Driver"),
                                        QStringLiteral("Mods Approved")});
    manList->setSelectionBehavior(QAbstractItemView::SelectRows);
    manList->setSelectionMode(QAbstractItemView::SingleSelection);
    manList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    manList->verticalHeader()->hide();
    // The headings stay plain when a row is chosen (as in the builder's
    // lists), and a column is at least as wide as its heading in the font.
    manList->horizontalHeader()->setHighlightSections(false);
    const int widths[6] = {62, 170, 126, 64, 75, 107};
    for (int c = 0; c < 6; ++c)
        manList->setColumnWidth(c, widths[c]);
    WidenToHeadings(manList);
    right->addWidget(manList, 1);
    right->addWidget(new QLabel(QStringLiteral("Manifest Stops"), this));
    stopsModel = new TManifestStopsModel(false, this);
    manStops = MakeManifestStopsGrid(this, stopsModel);
    manStops->setObjectName(QStringLiteral("manStops"));
    right->addWidget(manStops, 2);
    top->addLayout(right, 1);

    connect(btnLoad, &QPushButton::clicked, this, &TFManifestHistory::LoadDate);
    connect(btnUnallocate, &QPushButton::clicked, this, &TFManifestHistory::UnAllocateClick);
    connect(btnPrint, &QPushButton::clicked, this, &TFManifestHistory::PrintManifestClick);
    connect(btnLabels, &QPushButton::clicked, this, &TFManifestHistory::PrintLabelsClick);
    connect(btnExport, &QPushButton::clicked, this, &TFManifestHistory::ExcelExportClick);
    connect(btnRunsheet, &QPushButton::clicked, this, &TFManifestHistory::OpenRunsheetClick);
    // The signal counts rows from 0 and gives -1 for none; adding 1 makes that 0, which
    // manListSelectCell treats as no manifest.
    connect(manList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { manListSelectCell(row + 1); });
    ClearManifest();
    ApplyTheme(this);
    resize(1300, 680);
    PlaceAsLastLeft(this);
}

// Switches the buttons as a set around a request, without regard to the chosen row. The handlers
// that act on a manifest therefore check Selected() themselves.
void TFManifestHistory::toggleButtons(bool on)
{
    for (QPushButton *b : {btnUnallocate, btnLoad, btnPrint, btnLabels, btnExport, btnRunsheet})
        b->setEnabled(on);
}

void TFManifestHistory::ClearManifest()
{
    ClearManifestList(manList);
}

// The index serves as both the place in manifests and the grid row. Selected() and
// manListSelectCell rely on the two being equal, so rows must not be sorted or inserted on their
// own. An index outside the list is ignored, and a zero allocation time or driver number is shown
// blank.
void TFManifestHistory::AddManifest(int index)
{
    if (index < 0 || index >= manifests.size())
        return;
    const tman &m = manifests[index]->man;
    PutManifestListRow(manList, index, {QString::number(m.manno),
                                       m.manDescription,
                                       m.manAllocated > 0 ? TimeStampText(m.manAllocated, true) : QString(),
                                       m.manAllocBy,
                                       m.manDriverNumber > 0 ? QString::number(m.manDriverNumber) : QString(),
                                       m.manModsAccepted ? QStringLiteral("YES") : QStringLiteral("N/A")});
}

// Null empties the stops grid. The list holds shared pointers, so the jobs on show stay alive even
// after manifests is replaced.
void TFManifestHistory::ShowStops(const THistoryManifest *m)
{
    selectedManifestJobs = m ? m->jobs : QList<std::shared_ptr<TListJob>>();
    stopsModel->SetJobs(selectedManifestJobs);
}

// Needs both a current row and jobs on show, so clearing the stops is enough to make it return
// null; a manifest without jobs gives null too. The pointer belongs to manifests and must not be
// kept across a reload.
THistoryManifest *TFManifestHistory::Selected() const
{
    const int row = manList->currentRow();
    if (selectedManifestJobs.isEmpty() || row < 0 || row >= manifests.size())
        return nullptr;
    return manifests[row].get();
}

// Replaces the list with the manifests of the calendar's date. On either kind of failure it
// returns before touching the list, so the earlier one stays on screen and the buttons come back
// on.
void TFManifestHistory::LoadDate()
{
    toggleButtons(false);
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("manifest");
    SetAttr(e, "command", "listManifest");
    SetAttr(e, "manifestDate", IntToAttr(DayNumber(FromQDate(calendar->selectedDate()))));
    // The window may be destroyed while the request is under way; the guard is then null and no
    // member may be touched, not even to turn the buttons back on.
    QPointer<TFManifestHistory> self(this);
    // Taken before sending, because afterwards the same document is read as the reply and the
    // request could no longer be compared with it.
    const TSentSections request = RequestSent(FQivP->xml);
    const bool sent = SendForJudgement(*FQivP, request, QStringLiteral("despatch"));
    if (!self)
        return;
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to download Manifests"), FailedRequestReason(FQivP)));
        toggleButtons(true);
        return;
    }
    // Merely a handle to the reply's first element; it is read only after the judgement below has
    // passed.
    const pugi::xml_node section = FQivP->xml.document_element().first_child();
    // The list is read only from a "manifest" section the server did.
    if (const TReplyJudgement j = JudgeReply(request, FQivP->xml.document_element(), true, false,
                                             TReplyContract::Section);
        !j) {
        const QString why = j.reason;
        ShowErrorMessage(QStringLiteral("Failed to download Manifests ") + why);
        toggleButtons(true);
        return;
    }
    // The old selection is dropped before manifests is replaced, so Selected() cannot pair the old
    // row with a new manifest.
    ShowStops(nullptr);
    manifests = ReadHistoryManifests(section, TManifestListRequest::History);
    ClearManifest();
    for (int i = 0; i < manifests.size(); ++i)
        AddManifest(i);
    {
        // With no current cell, the next click on any row counts as a change and shows its stops,
        // even on the row chosen before. Signals are blocked because the stops are already
        // cleared.
        QSignalBlocker block(manList);
        manList->setCurrentCell(-1, -1);
    }
    toggleButtons(true);
}

// Takes a row counted from 1, so row 3 shows manifests[2].
void TFManifestHistory::manListSelectCell(int row)
{
    btnRunsheet->setEnabled(false);
    // The grid can have more rows than there are manifests, so a row past the end is treated like
    // no row.
    if (row < 1 || row > manifests.size()) {
        ShowStops(nullptr);
        btnUnallocate->setEnabled(false);
        return;
    }
    const THistoryManifest &m = *manifests[row - 1];
    ShowStops(&m);
    btnRunsheet->setEnabled(m.man.blobID > 0);
    // Either an allocation time or a driver number is enough to count as allocated.
    btnUnallocate->setEnabled(m.man.manAllocated > 0 || m.man.manDriverNumber > 0);
}

// Asks first, then sends the manifest's number with the operator and driver, and reloads the day
// when the server confirms.
void TFManifestHistory::UnAllocateClick()
{
    THistoryManifest *m = Selected();
    if (!m || !ConfirmYesNo(QStringLiteral("Are you sure you want to un-allocate this manifest?")))
        return;
    // Copied because m may no longer be valid once the request has been sent; after that only the
    // number is used.
    const int manid = m->man.manid;
    toggleButtons(false);
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("manifest");
    SetAttr(e, "command", "deallocateManifest");
    SetAttr(e, "user", OperatorName);
    SetAttr(e, "manid", IntToAttr(manid));
    SetAttr(e, "driver", IntToAttr(m->man.manDriverNumber));
    QPointer<TFManifestHistory> self(this);
    const TSentSections request = RequestSent(FQivP->xml);
    const bool sent = SendForJudgement(*FQivP, request, QStringLiteral("despatch"));
    if (!self)
        return;
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to deallocate a manifest"), FailedRequestReason(FQivP)));
        toggleButtons(true);
        return;
    }
    const TReplyJudgement j = JudgeReply(request, FQivP->xml, true, false, TReplyContract::Section);
    if (j) {
        for (int i = 0; i < manifests.size(); ++i)
            if (manifests[i]->man.manid == manid) {
                // Removal shifts the later entries down, so the loop must stop here rather than go
                // on with its index.
                manifests.removeAt(i);
                break;
            }
        ShowStops(nullptr);
        // LoadDate turns the buttons back on itself, for success and failure alike, hence the
        // return without doing so here. It loads the date the calendar shows now.
        LoadDate();
        return;
    }
    ShowErrorMessage(QStringLiteral("E174MH Failed to deallocate manifest ") + j.reason);
    toggleButtons(true);
}

void TFManifestHistory::PrintManifestClick()
{
    const THistoryManifest *m = Selected();
    if (!m)
        return;
    // Each suburb goes twice: as a text looked up for the manifest's company and as its plain
    // code.
    ScreenServices.PrintHistoryManifest(m->jobs, m->man.manno, m->man.manDate, m->man.manDescription,
                                        GetSuburbNamePostcode(m->man.manCompany, m->man.manStartSuburb),
                                        GetSuburbNamePostcode(m->man.manCompany, m->man.manFinishSuburb),
                                        m->man.manDriverNumber, m->man.manStartSuburb, m->man.manFinishSuburb,
                                        m->man.note);
}

void TFManifestHistory::PrintLabelsClick()
{
    const THistoryManifest *m = Selected();
    if (!m || m->man.manJobs.isEmpty())
        return;
    // The history's own records: the customer code, goods and postcode as
    // the history holds them.
    std::vector<const tmanjob *> records;
    // The pointers are borrowed from the manifest, so the vector is good only while manifests
    // still holds it.
    for (const auto &j : m->man.manJobs)
        records.push_back(j.get());
    const QString driver = QString::number(m->man.manDriverNumber);
    // The client code decides which of the two label services prints; upper and lower case count
    // the same.
    if (ClientCode.compare(QLatin1String("link"), Qt::CaseInsensitive) == 0)
        ScreenServices.PrintLinkHistoryLabels(records, m->man.manno, m->man.manDescription, driver);
    else
        ScreenServices.PrintClientHistoryLabels(records, m->man.manno, m->man.manDescription, driver);
}

// Works only on the manifest and sheet it is given, without the window's selection or any file;
// saving is left to the caller.
void TFManifestHistory::FillExportSheet(TSheetWriter &sheet, const THistoryManifest &m)
{
    FillManifestSheet(m.man, m.jobs, sheet, true);
}

void TFManifestHistory::ExcelExportClick()
{
    const THistoryManifest *m = Selected();
    if (!m)
        return;
    TSheetWriter sheet;
    FillExportSheet(sheet, *m);
    // The time down to the second is part of the name, so a repeated export does not collide with
    // an earlier file that may still be open. Manifest 1204 gives "Manifest1204_" followed by
    // fourteen digits.
    const QString path = QDir(GetTempFolder())
                             .filePath(QStringLiteral("Manifest%1_%2.xlsx")
                                           .arg(m->man.manno)
                                           .arg(FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Now())));
    // Nothing is opened unless the file was saved.
    if (sheet.Save(path))
        ShellOpenFile(path);
}

void TFManifestHistory::OpenRunsheetClick()
{
    const THistoryManifest *m = Selected();
    // Checked again here because toggleButtons can enable the button for a manifest that has no
    // run sheet.
    if (!m || m->man.blobID <= 0)
        return;
    // A link waiting for another request keeps that request's document.
    if (LinkBusy(FQivP, QStringLiteral("Unable to download file")))
        return;
    // Named after the blob rather than the manifest: blob 57 is stored as "man57.jpg".
    QString file = QDir(ProcessFolder()).filePath(QStringLiteral("man%1.jpg").arg(m->man.blobID));
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("photo");
    SetAttr(e, "id", IntToAttr(m->man.blobID));
    SetAttr(e, "native", "true");
    const bool ok = FQivP->MessageQivFile(QStringLiteral("photo"), 3, 120, file, QStringLiteral("the run sheet"));
    // A successful reply alone is not enough; the file must also be on disk before it is opened.
    if (ok && QFileInfo::exists(file))
        ShellOpenFile(file);
    else if (!ok)
        SayRequestFailed(FQivP, QStringLiteral("Unable to download file"));
}

// Blocks until the window is closed; the loaded manifests go with it, so each opening starts with
// nothing loaded.
void ShowManifestHistory()
{
    TFManifestHistory window;
    window.exec();
}
