/*
 * Prints, boxes, manifests and exports the jobs of the allocated list. WireAllocatedPrinting ties
 * the frame's buttons and menus to the functions above it, which mostly take job keys and look
 * each job up when they need it. Connotes and boxing go out as server requests whose answers are
 * judged, printed documents are handed to ScreenServices as copies of the jobs, and
 * ManifestSelection gets a manifest, puts the jobs on it and opens the routing. Jobs, drivers and
 * the link itself may change while a request waits for its answer, so pointers are checked or
 * fetched again afterwards.
 */
#include "frames/allocated/AllocatedPrinting.h"

#include "commands/DespatchRequest.h"
#include "core/LayoutOptions.h"
#include "core/ReferenceLists.h"
#include "core/ReplyJudgement.h"
#include "frames/joblist/ActionRefusals.h"
#include "frames/allocated/AllocatedExport.h"
#include "frames/allocated/TFrameAllocated.h"
#include "platform/SheetWriter.h"
#include "core/Globals.h"
#include "core/SharedRecords.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

TListJob *Find(const TJobKey &k) { return JobListHandler ? JobListHandler->GetJob(k.book, k.bday) : nullptr; }

// The job of each section of a request, in order (its `book`).
QList<int> SectionBooks(const pugi::xml_node &root)
{
    QList<int> books;
    for (pugi::xml_node s = root.first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element)
            books << GetAttrInt(s, "book");
    return books;
}

// Owned copies of jobs, handed to the printed documents as plain pointers.
struct TCopies {
    // The pointers in view lead to the objects in owned. These sit on the heap, so their addresses
    // hold while the vector grows, but they end with this struct: view must not be used longer
    // than it lives.
    std::vector<std::unique_ptr<TListJob>> owned;
    std::vector<const TListJob *> view;
    void add(const TListJob &j)
    {
        auto c = std::make_unique<TListJob>();
        c->Assign(j);
        view.push_back(c.get());
        owned.push_back(std::move(c));
    }
};

// Jobs are tested as they are now: one that lost its driver or went to another since the rows were
// read is left out. With currentDriver 0 nothing is copied.
TCopies DriverCopies(const std::vector<TJobKey> &rows, int currentDriver)
{
    TCopies copies;
    for (const TJobKey &k : rows)
        if (const TListJob *j = Find(k); j && j->drno != 0 && j->drno == currentDriver)
            copies.add(*j);
    return copies;
}

// The driver of the first copied job; null when there are none or he is
// not in the driver list.
const TdriverDetails *DriverOfCopies(const TCopies &copies)
{
    if (copies.view.empty() || !DriverListHandler)
        return nullptr;
    return DriverListHandler->GetDriverDetails(copies.view.front()->drno);
}

} // namespace

// The result holds the handler's own pointers, not copies, so it is for use at once and not across
// a wait. With puOnly a job also needs a pickup time above 0; rows whose job is gone are skipped.
std::vector<const TListJob *> PrintableJobs(const std::vector<TJobKey> &rows, bool puOnly)
{
    std::vector<const TListJob *> out;
    for (const TJobKey &k : rows)
        if (const TListJob *j = Find(k); j && j->drno != 0 && (!puOnly || j->time_p > 0))
            out.push_back(j);
    return out;
}

// Adds one job element per job, in the order given. In a label request with perPiece, a job of 3
// pieces gets a copies value of 3; without perPiece no copies attribute is written.
void BuildPrintConnoteRequest(pugi::xml_node root, const std::vector<const TListJob *> &jobs, bool labels,
                              bool perPiece, const QString &printer)
{
    for (const TListJob *j : jobs) {
        pugi::xml_node e = root.append_child("job");
        auto attr = [&e](const char *name, const QString &v) { e.append_attribute(name) = v.toUtf8().constData(); };
        attr("command", QStringLiteral("printconnote"));
        if (labels)
            attr("printtype", QStringLiteral("label"));
        attr("book", IntToAttr(j->book));
        attr("bday", IntToAttr(j->bday));
        if (labels && perPiece)
            attr("copies", IntToAttr(j->pcs));
        // A null name leaves the printer out of the request; an empty name that is not null is
        // still written.
        if (!printer.isNull())
            attr("printer", printer);
    }
}

bool SendPrintConnotes(const std::vector<TJobKey> &rows, bool puOnly, bool labels, bool perPiece,
                       const QString &printer)
{
    TFQivP *link = FQivP;
    if (!link || link->busy) {
        ShowMessage(RefusalText(QStringLiteral("Failed"), link ? LinkBusyReason() : NoReplyReason()));
        return false;
    }
    link->InitXML(QStringLiteral("qiv"));
    // Built from the rows as they are now; the request goes out even empty.
    BuildPrintConnoteRequest(link->xml.document_element(), PrintableJobs(rows, puOnly), labels, perPiece, printer);
    // What is asked is recorded before sending, because the answer comes back in the same
    // link->xml.
    const TSentSections sections = RequestSent(link->xml);
    const QList<int> books = SectionBooks(link->xml.document_element());
    // The global link may be replaced during the wait. It is compared before xmlActive is read, so
    // a link that is gone is not touched.
    const bool answered =
        SendForJudgement(*link, sections, QStringLiteral("despatch")) && FQivP == link && link->xmlActive;
    if (!answered) {
        // A link that went with the wait is not read.
        ShowMessage(RefusalText(QStringLiteral("Failed"), FailedRequestReason(FQivP == link ? link : nullptr)));
        return false;
    }
    // Every job the server refused is listed once (the answers' STATUS is
    // not read).
    TActionRefusals refusals(labels ? QStringLiteral("given its labels") : QStringLiteral("printed"));
    const QList<TReplyJudgement> each = JudgeEachSection(sections, link->xml, true, false, TReplyContract::RefusalOnly);
    // Answers and jobs are paired by position: the third answer belongs to books[2]. The loop
    // stops at the end of the shorter list.
    for (int i = 0; i < each.size() && i < books.size(); ++i)
        refusals.Note(each[i].ok, books[i], each[i].reason);
    return !refusals.Failed();
}

// The pointers from PrintableJobs are turned into copies before printing, so the labels do not
// depend on the job list staying unchanged.
void PrintLabelsOfRows(const std::vector<TJobKey> &rows, bool puOnly, bool perPiece)
{
    TCopies copies;
    for (const TListJob *j : PrintableJobs(rows, puOnly))
        copies.add(*j);
    if (!copies.view.empty())
        ScreenServices.PrintDriverJobLabels(copies.view, perPiece);
}

// Nothing is printed, and no message shown, when no row holds a job of this driver or the driver
// is not in the list.
void PrintManifestOfRows(const std::vector<TJobKey> &rows, int currentDriver, bool barcodes)
{
    TCopies copies = DriverCopies(rows, currentDriver);
    if (const TdriverDetails *dd = DriverOfCopies(copies))
        ScreenServices.PrintDriverManifest(dd->drname.str(), dd->drno.str(), copies.view, barcodes);
}

void PrintDGManifestOfRows(const std::vector<TJobKey> &rows, int currentDriver)
{
    TCopies copies = DriverCopies(rows, currentDriver);
    if (const TdriverDetails *dd = DriverOfCopies(copies))
        ScreenServices.PrintDGManifest(dd->drname.str(), dd->drno.str(), copies.view);
}

bool SendBoxAllJobs(int driver, int hubno)
{
    TDCRequest r("boxalljobs", QStringLiteral("boxalljobs"));
    r.Add("driver", driver).Optr().Add("hubno", hubno);
    QString why;
    if (r.SendJudged(&why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly))
        return true;
    // No answer and a refusal get different messages: only the second says that the jobs were not
    // put in the box.
    if (!r.Answered())
        ShowMessage(RefusalText(QStringLiteral("Failed"), why));
    else
        ShowErrorMessage(RefusalText(QStringLiteral("The driver's jobs were not put in the box."), why));
    return false;
}

QString AllocatedManifestDescription(int driver, TDateTime localNow)
{
    return QStringLiteral("AOM - %1 - %2").arg(driver).arg(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), localNow));
}

// Returns true once the routing is opened, even when the server refused some of the jobs. Every
// failed check, Cancel or failed request before that returns false.
bool ManifestSelection(const TManifestSelection &s)
{
    if (s.showAllDrivers) {
        ShowErrorMessage(QStringLiteral("Cannot Manifest for multiple drivers, please disable the ''Show All Drivers'' "
                                        "Option before attempting to manifest"));
        return false;
    }
    if (s.showJobsByDate) {
        ShowErrorMessage(QStringLiteral("Cannot Manifest for multiple drivers, please disable the ''Show Jobs By Date'' "
                                        "Option before attempting to manifest"));
        return false;
    }
    if (s.currentDriver < 1) {
        ShowErrorMessage(QStringLiteral("Please select a driver"));
        return false;
    }
    if (s.jobCount < 2) {
        ShowErrorMessage(QStringLiteral("Please allocate at least 2 jobs before manifesting "));
        return false;
    }
    if (!s.hasList)
        return false;
    if (!DriverListHandler || !DriverListHandler->GetDriverDetails(s.currentDriver)) {
        ShowErrorMessage(QStringLiteral("Failed load driver details, could not manifest"));
        return false;
    }

    // First pass: multi-leg warnings and the first manifest among the jobs.
    int foundManifest = 0;
    // The questions come before the first request, so a Cancel leaves nothing made on the server.
    // Jobs without an allocation time are passed over here and in the second pass.
    for (const TJobKey &k : s.gridRows) {
        const TListJob *j = Find(k);
        if (!j || j->time_a == 0)
            continue;
        if (j->stops.size() > 2) {
            const QString text = QStringLiteral("Job \"%1\" is a multi-leg job and not currently supported for routing. "
                                                "This job will not be included in the routing, are you sure you want "
                                                "to continue?")
                                     .arg(j->book);
            if (MessageDialog(MsgKind::Warning, text, MsgButtons::OkCancel) != MsgResult::Ok)
                return false;
        } else if (foundManifest == 0 && j->manid > 0) {
            // The first manifest met is the one used, and that of a multi-leg job is not looked
            // at. With manifests 0, 7 and 9 in row order the result is 7.
            foundManifest = j->manid;
        }
    }

    tman manifest;
    if (foundManifest == 0) {
        TDCRequest r("manifest", QStringLiteral("newAllocatedManifest"));
        r.Add("dontbill", "true")
            .Add("user", OperatorName)
            .Add("date", DayNumber(Today()))
            .Add("company", "0")
            .Add("startsub", QString())
            .Add("finishsub", QString())
            .Add("description", AllocatedManifestDescription(s.currentDriver, Now()))
            .Add("driver", s.currentDriver);
        QString why;
        // Made when its answer came back not refused, holding the manifest.
        const bool made = r.SendJudged(&why, QStringLiteral("despatch"), 60, TReplyContract::Section);
        if (!r.Answered()) {
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to allocate a manifest number"), why));
            return false;
        }
        const pugi::xml_node section = made ? r.FirstSection() : pugi::xml_node();
        // Text and comment nodes are passed over, so child is the first real element of the
        // section, and the manifest's values are read from it.
        const pugi::xml_node child = section ? section.find_child([](const pugi::xml_node &n) {
            return n.type() == pugi::node_element;
        }) : pugi::xml_node();
        if (!made || !child) {
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to create manifest"), why));
            return false;
        }
        manifest.manid = GetAttrText(child, "manifestid").toInt();
        manifest.manno = GetAttrText(child, "manifestno").toInt();
        manifest.manDate = GetAttrText(child, "date").toInt();
        manifest.manDescription = GetAttrText(child, "description");
        manifest.manStartSuburb = GetAttrText(child, "startsub").toInt();
        manifest.manFinishSuburb = GetAttrText(child, "finishsub").toInt();
        manifest.manCompany = GetAttrText(child, "company").toInt();
        manifest.note = GetAttrText(child, "note");
    } else {
        // For a manifest that already exists only the id is taken over; apart from the driver and
        // the jobs filled in below, the other fields keep what tman starts with.
        manifest.manid = foundManifest;
    }
    // The driver record is looked up again: the waits above may have changed the roster.
    TdriverDetails *dd = DriverListHandler ? DriverListHandler->GetDriverDetails(s.currentDriver) : nullptr;
    if (!dd) {
        ShowErrorMessage(QStringLiteral("Failed load driver details, could not manifest"));
        return false;
    }
    manifest.manDriverNumber = dd->drNumber;

    // Second pass: the jobs with an allocation time and at most two stops.
    struct TPending {
        int book, bday, manid;
        TDateTime time_b;
    };
    std::vector<TPending> pending;
    // The jobs are looked up again, as the wait for a new manifest may have changed them.
    // Multi-leg jobs are left out here, as the warning said.
    for (const TJobKey &k : s.gridRows) {
        const TListJob *j = Find(k);
        if (!j || j->time_a == 0 || j->stops.size() > 2)
            continue;
        auto mj = std::make_shared<tmanjob>();
        mj->book = j->book;
        mj->bday = j->bday;
        mj->cust = j->client.str();
        mj->userno = j->userno.str();
        mj->pcs = j->pcs;
        mj->wgt = j->wgt;
        mj->dwgt = j->dwgt;
        mj->time_b = j->time_b;
        mj->time_a = j->time_a;
        mj->time_p = j->time_p;
        mj->driver = j->drno;
        mj->rate = j->rate.str();
        mj->fromsub = j->fromsub.str();
        mj->fname = j->fname.str();
        mj->faddr = j->faddr.str();
        mj->tosub = j->tosub.str();
        mj->tname = j->tname.str();
        mj->taddr = j->taddr.str();
        mj->bflags = j->bflags.str();
        mj->pcs = j->pcs;
        // Every job kept goes to the routing, whether or not it is already on the manifest; only
        // the requests below tell the two apart.
        manifest.manJobs.append(mj);
        pending.push_back({j->book, j->bday, j->manid, j->time_b});
    }

    TDCRequest add("job", QStringLiteral("manifestmanifest"));
    bool first = true;
    QList<int> added;   // the job of each section, in order
    for (const TPending &p : pending) {
        // Jobs already on the found manifest need no request. With manifests 0, 7, 7 and 9 the
        // found one is 7, so the first and the last job are sent, the last with 7 in place of its
        // 9.
        if (foundManifest != 0 && p.manid == foundManifest)
            continue;
        // The constructor has already begun the first job section, so a further one is begun only
        // from the second job on.
        if (!first)
            add.Element("job", QStringLiteral("manifestmanifest"));
        first = false;
        added << p.book;
        add.Add("book", p.book)
            .BdayBooked(p.time_b, p.bday)
            .Optr()
            .Add("manifestid", manifest.manid)
            .Add("manifestseq", "-1")
            .AddIf(manifest.manDriverNumber > 0, "driver", manifest.manDriverNumber);
    }
    // If first is still true, no job had to be sent; the request is then dropped and the routing
    // opens directly.
    if (!first) {
        const bool sent = add.Send();
        if (!sent) {
            ShowMessage(RefusalText(QStringLiteral("Failed"), add.Judge().reason));
            return false;
        }
        // The jobs not put on the manifest are listed once, each with its
        // reason; the routing goes on with the others.
        TActionRefusals refusals(QStringLiteral("put on the manifest"));
        const QList<TReplyJudgement> each = add.JudgeEach(TReplyContract::RefusalOnly);
        for (int i = 0; i < each.size() && i < added.size(); ++i)
            refusals.Note(each[i].ok, added[i], each[i].reason);
    }
    // Send has waited again, so the driver is looked up anew instead of using the earlier dd.
    dd = DriverListHandler ? DriverListHandler->GetDriverDetails(s.currentDriver) : nullptr;
    ScreenServices.ShowManifestRouting(manifest, dd);
    return true;
}

// ---------------------------------------------------------------------------
// The allocated list's controls

namespace {

// Group headings have no job and are left out. Keys are values, so they stay usable when the rows
// are sorted or removed.
std::vector<TJobKey> KeysOf(const TJobRows &rows)
{
    std::vector<TJobKey> keys;
    for (const SJob &r : rows)
        if (!r.group)
            keys.push_back({r.book, r.bday});
    return keys;
}

// A menu of names, one item per name with the hint the name and the help
// context the index; `chosen` gets the item's index and hint.
void FillNameMenu(QMenu *menu, const QStringList &names, const std::function<void(int, const QString &)> &chosen)
{
    // Clearing deletes the old actions with their connections, so refilling at each opening does
    // not pile up handlers. Index and hint are captured by value because the handler runs long
    // after the loop.
    menu->clear();
    for (int i = 0; i < names.size(); ++i) {
        QAction *a = menu->addAction(names[i]);
        a->setObjectName(QStringLiteral("item%1").arg(i));
        a->setToolTip(names[i]);
        a->setData(i);
        a->setCheckable(false);
        a->setEnabled(true);
        const QString hint = names[i];
        QObject::connect(a, &QAction::triggered, menu, [chosen, i, hint] { chosen(i, hint); });
    }
}

QMenu *NamedMenu(QWidget *parent, const char *name)
{
    auto *m = new QMenu(parent);
    m->setObjectName(QLatin1String(name));
    m->setToolTipsVisible(true);
    return m;
}

} // namespace

// Printing and labels work on the settled allocated list, while routing goes by GridRowKeys, the
// rows from ShownRows.
std::vector<TJobKey> AllocatedRowKeys(const TFrameAllocated &f) { return KeysOf(f.Settled().allocatedList); }

std::vector<TJobKey> GridRowKeys(const TFrameAllocated &f) { return KeysOf(f.ShownRows()); }

void ExportAllocatedList(TFrameAllocated &f)
{
    // The position in the check list serves as the item number, so its entries must stand in the
    // order of AllocatedExportItemCaptions.
    std::vector<bool> ticked;
    for (int i = 0; i < f.excelColumns->count(); ++i)
        ticked.push_back(f.excelColumns->item(i)->checkState() == Qt::Checked);
    TSheetWriter sheet;
    BuildAllocatedExportSheet(sheet, f.DriverName->text(), f.Settled().allocatedList, ticked, f.columnAexcelExport->isChecked());
    WriteAllocatedExport(sheet);
}

// Belongs to the setup of a frame and runs once for it: a second call would connect each button
// again and run its action twice. The frame is parent of the menus and context of the connections,
// so both end with it.
void WireAllocatedPrinting(TFrameAllocated *f)
{
    QMenu *printers = NamedMenu(f, "PrinterList");
    QMenu *labelPrinters = NamedMenu(f, "LabelPrinterList");
    QMenu *boxes = NamedMenu(f, "DropBoxMenu");
    QMenu *manifest = NamedMenu(f, "ManifestMenu");
    QAction *route = manifest->addAction(QStringLiteral("Route Jobs"));
    route->setObjectName(QStringLiteral("ManifestJobs1"));
    QAction *view = manifest->addAction(QStringLiteral("View Route"));
    view->setObjectName(QStringLiteral("viewRun1"));
    manifest->setDefaultAction(view);

    auto topRight = [](QWidget *b) { return b->mapToGlobal(QPoint(b->width(), 0)); };
    // The check boxes are read when a printer is picked, not when the menu is built, so their
    // latest state counts.
    auto connotes = [f](bool labels, const QString &printer) {
        SendPrintConnotes(AllocatedRowKeys(*f), f->PrintPUJobs->isChecked(), labels,
                          f->printPieceLabel->isChecked(), printer);
    };
    QObject::connect(printers, &QMenu::aboutToShow, f, [printers, connotes] {
        FillNameMenu(printers, PrinterNames, [connotes](int, const QString &hint) { connotes(false, hint); });
    });
    QObject::connect(labelPrinters, &QMenu::aboutToShow, f, [labelPrinters, connotes] {
        FillNameMenu(labelPrinters, PrinterNames, [connotes](int, const QString &hint) { connotes(true, hint); });
    });
    QObject::connect(f->printConnotesButton, &QPushButton::clicked, f, [f, printers, topRight] {
        f->printConnotesButton->setDown(false);
        printers->popup(topRight(f->printConnotesButton));
    });
    QObject::connect(f->SpeedButton21, &QPushButton::clicked, f, [f, labelPrinters] {
        f->SpeedButton21->setDown(false);
        // With ZTLPrintConnotes set, the user picks a printer and the labels go out as a server
        // request; otherwise they are printed at once through ScreenServices. The menu opens to
        // the right by the width of the words "Print Connotes".
        if (ZTLPrintConnotes) {
            const int shift = f->SpeedButton21->fontMetrics().horizontalAdvance(QStringLiteral("Print Connotes"));
            labelPrinters->popup(f->SpeedButton21->mapToGlobal(QPoint(shift, 0)));
            return;
        }
        PrintLabelsOfRows(AllocatedRowKeys(*f), f->PrintPUJobs->isChecked(), f->printPieceLabel->isChecked());
    });
    QObject::connect(f->printManifestButton, &QPushButton::clicked, f, [f] {
        // The button stays disabled while the manifest is being printed, so a second click cannot
        // start another.
        f->printManifestButton->setEnabled(false);
        PrintManifestOfRows(AllocatedRowKeys(*f), f->currentDriver, f->ShowManifestBarcodes->isChecked());
        f->printManifestButton->setEnabled(true);
    });
    QObject::connect(f->btnDGManifest, &QPushButton::clicked, f,
                     [f] { PrintDGManifestOfRows(AllocatedRowKeys(*f), f->currentDriver); });
    QObject::connect(boxes, &QMenu::aboutToShow, f, [f, boxes] {
        FillNameMenu(boxes, BoxNames, [f](int index, const QString &) { SendBoxAllJobs(f->currentDriver, index); });
    });
    QObject::connect(f->btnDropBox, &QPushButton::clicked, f, [f, boxes, topRight] {
        f->btnDropBox->setDown(false);
        boxes->popup(topRight(f->btnDropBox));
    });
    // Qt sends customContextMenuRequested only under this policy; with it a right click opens the
    // same menu as a left one.
    f->btnDropBox->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(f->btnDropBox, &QWidget::customContextMenuRequested, f,
                     [f, boxes, topRight] { boxes->popup(topRight(f->btnDropBox)); });
    QObject::connect(f->ManifestButton, &QPushButton::clicked, f, [f, manifest, topRight] {
        f->ManifestButton->setDown(false);
        manifest->popup(topRight(f->ManifestButton));
    });
    QObject::connect(view, &QAction::triggered, f, [f] { ScreenServices.ShowRunsheetMap(f->currentDriver); });
    QObject::connect(route, &QAction::triggered, f, [f] {
        // The frame's state is copied first, so ManifestSelection works through the rows as they
        // were at the click, even if the list changes during its waits.
        TManifestSelection s;
        s.showAllDrivers = f->ShowAllDrivers->isChecked();
        s.showJobsByDate = f->ShowJobsByDate->isChecked();
        s.currentDriver = f->currentDriver;
        s.jobCount = f->jobCount;
        s.gridRows = GridRowKeys(*f);
        ManifestSelection(s);
    });
    QObject::connect(f->SpeedButton20, &QPushButton::clicked, f, [f] { ExportAllocatedList(*f); });
}
