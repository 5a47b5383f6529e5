/*
 * Shows the manifests of a date range in one grid and the jobs of the chosen one in a second, and
 * passes a manifest without a billing docket to the docket window. RefreshList asks the server and
 * fills manifests, whose order is also the row order of manList. The other methods find a manifest
 * by that shared index. Choosing a row goes through manListSelectCell to ShowStops, which sets the
 * jobs, the heading and the Create Docket button together. CreateDocketClick changes the manifest
 * in memory and rewrites its row. Requests and the docket window may outlive the dialog, so the
 * code after them first checks that it still exists.
 */
#include "screens/manifest/TFManifestBilling.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Returned by reference so that other code can assign the docket window here without this dialog
// depending on it. CreateDocketClick tests the function before calling it.
TShowManifestDocket &ManifestDocketEntry()
{
    // Built on the first call, so it does not matter which source file's start-up code reaches it
    // first.
    static TShowManifestDocket entry;
    return entry;
}

// Builds the controls and wires them, but sends no request: the grid stays empty until Refresh
// List is pressed.
TFManifestBilling::TFManifestBilling(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFManifestBilling"));
    setWindowTitle(QStringLiteral("Manifest Billing"));
    auto *top = new QVBoxLayout(this);
    auto *bar = new QGridLayout;
    startDate = new QDateEdit(ToQDate(Today() - 7), this);
    finishDate = new QDateEdit(ToQDate(Today()), this);
    startDate->setCalendarPopup(true);
    finishDate->setCalendarPopup(true);
    chkUnbilled = new QCheckBox(QStringLiteral("Show Only Un-billed Manifests"), this);
    chkUnbilled->setChecked(true);
    btnRefresh = new QPushButton(QStringLiteral("Refresh List"), this);
    btnCreateDocket = new QPushButton(QStringLiteral("Create Docket"), this);
    // There is no manifest to bill yet; from here on ShowStops decides when the button can be
    // used.
    btnCreateDocket->setEnabled(false);
    lblManifest = new QLabel(this);
    lblManifest->setObjectName(QStringLiteral("lblManifest"));
    bar->addWidget(new QLabel(QStringLiteral("Start Date"), this), 0, 0);
    bar->addWidget(startDate, 0, 1);
    bar->addWidget(new QLabel(QStringLiteral("Finish Date"), this), 0, 2);
    bar->addWidget(finishDate, 0, 3);
    bar->addWidget(chkUnbilled, 0, 4);
    bar->addWidget(btnRefresh, 0, 5);
    bar->addWidget(lblManifest, 0, 6);
    bar->addWidget(btnCreateDocket, 0, 7);
    bar->setColumnStretch(6, 1);
    top->addLayout(bar);
    manList = new QTableWidget(2, 9, this);
    manList->setObjectName(QStringLiteral("manList"));
    manList->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Man No"),
                                        QStringLiteral("Description"), QStringLiteral("Allocated"),
                                        QStringLiteral("By"), QStringLiteral("Driver"),
                                        QStringLiteral("Chg/Pay Docket"), QStringLiteral("Docket Date"),
                                        QStringLiteral("By")});
    manList->setSelectionBehavior(QAbstractItemView::SelectRows);
    manList->setSelectionMode(QAbstractItemView::SingleSelection);
    manList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    manList->verticalHeader()->hide();
    // The headings stay plain when a row is chosen (as in the builder's
    // lists), and a column is at least as wide as its heading in the font.
    manList->horizontalHeader()->setHighlightSections(false);
    manList->setColumnWidth(2, 170);
    manList->setColumnWidth(3, 126);
    WidenToHeadings(manList);
    top->addWidget(manList, 1);
    stopsModel = new TManifestStopsModel(true, this);
    manStops = MakeManifestStopsGrid(this, stopsModel);
    manStops->setObjectName(QStringLiteral("manStops"));
    top->addWidget(manStops, 2);

    connect(btnRefresh, &QPushButton::clicked, this, &TFManifestBilling::RefreshList);
    connect(btnCreateDocket, &QPushButton::clicked, this, &TFManifestBilling::CreateDocketClick);
    // Qt counts rows from 0 and gives -1 for no row, while manListSelectCell counts from 1. No
    // current row therefore arrives as 0 and clears the stops.
    connect(manList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { manListSelectCell(row + 1); });
    ClearManifest();
    ApplyTheme(this);
    resize(1300, 680);
}

void TFManifestBilling::ClearManifest()
{
    ClearManifestList(manList);
}

// Writes manifest number index of the list into its row. It serves both the first fill and the
// rewrite of one row after a docket was made.
void TFManifestBilling::AddManifest(int index)
{
    if (index < 0 || index >= manifests.size())
        return;
    const tman &m = manifests[index]->man;
    // Unset numbers and times show as blanks rather than 0, and the docket date appears only
    // together with a docket number.
    PutManifestListRow(manList, index, {DayNumberShortText(ManifestDayNumber(m.manDate)),
                                       QString::number(m.manno),
                                       m.manDescription,
                                       m.manAllocated > 0 ? TimeStampText(m.manAllocated, true) : QString(),
                                       m.manAllocBy,
                                       m.manDriverNumber > 0 ? QString::number(m.manDriverNumber) : QString(),
                                       m.manBillingDocket > 0 ? QString::number(m.manBillingDocket) : QString(),
                                       m.manBillingDocket > 0 ? DayNumberShortText(ManifestDayNumber(m.manBillingDate))
                                                              : QString(),
                                       m.manBillingOptr});
}

// Null clears the lower half. selectedManifestJobs shares ownership of the jobs, so they stay
// alive when the manifest list is replaced.
void TFManifestBilling::ShowStops(const THistoryManifest *m)
{
    selectedManifestJobs = m ? m->jobs : QList<std::shared_ptr<TListJob>>();
    stopsModel->SetJobs(selectedManifestJobs);
    lblManifest->setText(m ? QString::number(m->man.manno) : QString());
    // A docket can be made only for a manifest that has jobs and no docket yet.
    btnCreateDocket->setEnabled(m && m->man.manBillingDocket <= 0 && !m->jobs.isEmpty());
}

void TFManifestBilling::RefreshList()
{
    // Pressing Refresh again while the request waits would start a second one, so each way out
    // below that still has a window enables the button again.
    btnRefresh->setEnabled(false);
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("manifest");
    SetAttr(e, "command", "listManifestRange");
    SetAttr(e, "manifestStartDate", IntToAttr(DayNumber(FromQDate(startDate->date()))));
    SetAttr(e, "manifestFinishDate", IntToAttr(DayNumber(FromQDate(finishDate->date()))));
    if (chkUnbilled->isChecked())
        SetAttr(e, "manifestUnbilled", "true");
    QPointer<TFManifestBilling> self(this);
    // What was asked is noted before sending, because the reply arrives in the same FQivP->xml and
    // is then judged against it.
    const TSentSections request = RequestSent(FQivP->xml);
    const bool sent = SendForJudgement(*FQivP, request, QStringLiteral("despatch"));
    if (!self)
        return;
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to download Manifests"), FailedRequestReason(FQivP)));
        btnRefresh->setEnabled(true);
        return;
    }
    const pugi::xml_node section = FQivP->xml.document_element().first_child();
    // The list is read only from a "manifest" section the server did.
    if (const TReplyJudgement j = JudgeReply(request, FQivP->xml.document_element(), true, false,
                                             TReplyContract::Section);
        !j) {
        const QString why = j.reason;
        ShowErrorMessage(QStringLiteral("Failed to download Manifests ") + why);
        btnRefresh->setEnabled(true);
        return;
    }
    // The old list is given up only now, after the reply was accepted; a failed or refused request
    // leaves the previous manifests on screen.
    ShowStops(nullptr);
    manifests = ReadHistoryManifests(section, TManifestListRequest::Billing);
    ClearManifest();
    for (int i = 0; i < manifests.size(); ++i)
        AddManifest(i);
    {
        // The stops are already cleared, so the selection signal is held back. Having no current
        // cell means that a click on the first row counts as a change and shows its jobs.
        QSignalBlocker block(manList);
        manList->setCurrentCell(-1, -1);
    }
    btnRefresh->setEnabled(true);
}

// Takes a row counted from 1: row 1 is manifests[0]. Rows without a manifest behind them, such as
// the blank ones of an empty grid, clear the stops.
void TFManifestBilling::manListSelectCell(int row)
{
    if (row < 1 || row > manifests.size()) {
        ShowStops(nullptr);
        return;
    }
    ShowStops(manifests[row - 1].get());
}

void TFManifestBilling::CreateDocketClick()
{
    const int row = manList->currentRow();
    if (row < 0 || row >= manifests.size()) {
        ShowStops(nullptr);
        return;
    }
    // Kept by pointer of shared ownership: a refresh while the docket window
    // is open replaces the list, not this manifest.
    const std::shared_ptr<THistoryManifest> m = manifests[row];
    ShowStops(m.get());
    // Stays off while the docket window is open, and also after success, since the manifest then
    // has its docket.
    btnCreateDocket->setEnabled(false);
    int doc = 0;
    double docday = 0;
    QPointer<TFManifestBilling> self(this);
    // An unfilled entry gives false here and so ends like a cancelled window.
    const bool made = ManifestDocketEntry() && ManifestDocketEntry()(m->man, doc, docday);
    if (!self)
        return;
    if (made && doc <= 0) {
        // The request got no answer: the server may have made the docket, so
        // the list is read again rather than offering it a second time.
        RefreshList();
        return;
    }
    if (!made || doc <= 0) {
        // The search compares pointers, so a manifest read again by a refresh is not found even
        // with the same number. The button comes back only if this manifest is still listed and
        // still the current row.
        const int at = manifests.indexOf(m);
        if (at >= 0 && manList->currentRow() == at)
            btnCreateDocket->setEnabled(m->man.manBillingDocket <= 0 && !m->jobs.isEmpty());
        return;
    }
    // The docket is entered in memory and the row rewritten without asking the server again. With
    // the un-billed box ticked, the row therefore stays in view until the next refresh.
    m->man.manBillingDocket = doc;
    m->man.manBillingDate = DayNumber(docday);
    m->man.manBillingOptr = OperatorName.left(20);
    m->man.manBillingCreated = Now();
    const int at = manifests.indexOf(m);
    if (at >= 0)
        AddManifest(at);
}

// Runs modally: exec returns when the dialog closes, and the window ends with this function.
void ShowManifestBilling()
{
    // Over the window it is opened from, as the other manifest windows.
    TFManifestBilling window(QApplication::activeWindow());
    window.exec();
}
