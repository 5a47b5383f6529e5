/*
 * Turns the manifest builder's data into XML, workbooks and CSV, and hands jobs over for address
 * checks. One path takes the current manifest, builds its XML or sheet and saves it. The other
 * copies the visible available jobs under the globals lock, asks the server for driver pay job by
 * job, and writes rows whose columns must match the shared header list. Pay requests and progress
 * updates can let events run, so the long exports disable their buttons, work on the copied
 * snapshots and check that the window still exists before touching it again.
 */
#include "screens/manifest/ManifestExports.h"

#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "platform/FilePicker.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "screens/manifest/ManifestBuilderHost.h"
#include "screens/manifest/ManifestBuilderLists.h"
#include "screens/runsheets/AddressCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>

#include <mutex>

namespace {

// Finds the button by its Qt object name, which must therefore equal the caption given here. A
// changed button text, such as the progress display, does not disturb the lookup. Gives null when
// there is no such button, so callers test the result.
QPushButton *ButtonOf(TManifestBuilderHost &w, const char *caption)
{
    return w.Window()->findChild<QPushButton *>(QString::fromLatin1(caption));
}

// Switches both exports of the available jobs together, so that one cannot be started while the
// other is waiting for pay replies. A button that is not found is passed over.
void EnableExports(TManifestBuilderHost &w, bool on)
{
    for (const char *c : {"Export CSV", "Export Excel"})
        if (QPushButton *b = ButtonOf(w, c))
            b->setEnabled(on);
}

// Splits a time held as hour times 100 plus minutes: 905 gives "9:05" and 1430 gives "14:30". Zero
// or less means no time and leaves the cell empty.
QString HourMinutes(int hhmm) { return hhmm > 0 ? QString::asprintf("%d:%.02d", hhmm / 100, hhmm % 100) : QString(); }

// Name, address and the instructions in three pieces of 30, each on its own line.
QString Block(const QString &name, const QString &addr, const QString &instr)
{
    // Gives five lines whatever the length: mid() past the end yields an empty string, so short
    // instructions leave blank lines. Instruction text after the 90th character is dropped.
    return name + QLatin1Char('\n') + addr + QLatin1Char('\n') + instr.mid(0, 30) + QLatin1Char('\n')
           + instr.mid(30, 30) + QLatin1Char('\n') + instr.mid(60, 30);
}

// Leaves both outputs as they were when the suburb is not found or has no postcode, so callers
// pass in empty strings to get empty cells.
void PostcodeAndState(const TListJob &job, const TListJobStop &stop, QString &postcode, QString &state)
{
    const TSuburbPtr s = GetSuburb(job.company, stop.subno);
    if (s && s->postcode > 0) {
        postcode = QString::number(s->postcode);
        state = PostcodeToState(s->postcode);
    }
}

QString Coordinate(const TListJobStop &s, double value)
{
    // A position is exported only at stop accuracy 90, the same test that fills the "Coord Type"
    // column. Any other accuracy gives an empty field and not a doubtful number.
    return s.stopAccuracy == 90 ? LocaleShortest(value) : QString();
}

// The visible jobs copied first: each pay request waits for its reply, and
// pushed changes may free the rows of the live list meanwhile.
std::vector<TJobSnapshot> VisibleJobs(TManifestBuilderHost &w)
{
    // Only the shared pointers are copied under the lock. The returned vector then keeps each
    // snapshot alive, even after the live list has swapped or dropped it.
    std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
    return w.lists.visibleManifestJobs;
}

// Driver pay for each job of an export: one message for a failed link, and
// no further requests after it.
class TPayEstimates {
public:
    QString operator()(const TListJob &job)
    {
        // After a failed link the remaining jobs are still exported, each with an empty pay column
        // and without another wait.
        if (m_failed)
            return {};
        bool failed = false;
        const QString pay = EstimatePay(job, &failed);
        // Only a failed send stops the asking. A reply that does not fit the job gives an empty
        // pay for that row alone, and the next job is asked as usual.
        if (failed) {
            m_failed = true;
            ShowErrorMessage(QStringLiteral("Failed to calculate driver pay"));
        }
        return pay;
    }

private:
    bool m_failed = false;
};

} // namespace

// ---------------------------------------------------------------- pay

QString PayText(qint64 hundredths)
{
    // The sign is taken off first and printed by itself, because the whole part of a small
    // negative amount is 0 and would lose it: -5 gives "-0.05", and 1234 gives "12.34".
    const qint64 a = hundredths < 0 ? -hundredths : hundredths;
    return QString::asprintf("%s%lld.%.02lld", hundredths < 0 ? "-" : "", a / 100, a % 100);
}

// Asks the server for one job's pay and waits for the reply. An empty result has two causes, told
// apart by linkFailed: true when the request could not be sent or answered, false when the reply
// did not name this job. The pointer may be null.
QString EstimatePay(const TListJob &job, bool *linkFailed)
{
    if (linkFailed)
        *linkFailed = false;
    TDCRequest r("driverpay");
    r.Add("driver", OverridePayDriver >= 1 ? QString::number(OverridePayDriver) : QStringLiteral("9999"));
    r.Child("job").Add("book", job.book).Add("bday", job.bday);
    if (!r.Send()) {
        if (linkFailed)
            *linkFailed = true;
        return {};
    }
    pugi::xml_node answer = r.FirstSection();
    // The job's element may come inside a "driverpay" element or stand as the section itself. When
    // wrapped, the first child that is an element is taken, passing over text and comments.
    if (answer && QString::fromUtf8(answer.name()).compare(QLatin1String("driverpay"), Qt::CaseInsensitive) == 0) {
        answer = answer.first_child();
        while (answer && answer.type() != pugi::node_element)
            answer = answer.next_sibling();
    }
    // The reply must carry the same book and bday as the job asked for, so that another job's pay
    // is never shown on this row.
    if (!answer || answer.attribute("book").as_int() != job.book || answer.attribute("bday").as_int() != job.bday)
        return {};
    return PayText(answer.attribute("pay").as_llong());
}

// ---------------------------------------------------------------- the manifest

void BuildManifestXml(const TListManifest &m, pugi::xml_document &doc)
{
    // Empties the document first, so a caller may reuse one without getting two roots.
    doc.reset();
    pugi::xml_node man = doc.append_child("qiv").append_child("manifest");
    man.append_attribute("manifestid").set_value(m.man.manid);
    man.append_attribute("manifestno").set_value(m.man.manno);
    man.append_attribute("date").set_value(m.man.manDate);
    man.append_attribute("startsuburb").set_value(m.man.manStartSuburb);
    man.append_attribute("finishsuburb").set_value(m.man.manFinishSuburb);
    int seq = 0;
    for (const auto &j : m.jobs) {
        pugi::xml_node e = man.append_child("job");
        // The flag 'y' chooses the side of the job the manifest visits: the sender's name,
        // address, suburb and postcode for a pickup, the receiver's otherwise. All four must
        // follow the same flag.
        const bool pickup = QString(j->bflags).contains(QLatin1Char('y'));
        // pugixml takes UTF-8 and copies the value, so the temporary byte array may go as soon as
        // the call ends.
        auto text = [&](const char *name, const QString &value) {
            e.append_attribute(name).set_value(value.toUtf8().constData());
        };
        // Numbers run from 1 in the order of m.jobs; the sequence is the position in the list and
        // not a stored field.
        e.append_attribute("seq").set_value(++seq);
        e.append_attribute("book").set_value(j->book);
        e.append_attribute("bday").set_value(j->bday);
        e.append_attribute("weight").set_value(j->wgt);
        e.append_attribute("pieces").set_value(j->pcs);
        e.append_attribute("ispickup").set_value(pickup ? "TRUE" : "FALSE");
        text("name", pickup ? QString(j->fname) : QString(j->tname));
        text("address", pickup ? QString(j->faddr) : QString(j->taddr));
        text("suburb", pickup ? QString(j->fromsub) : QString(j->tosub));
        // Postcode and the two window times are left out altogether when not above zero, so a
        // reader of the XML must treat them as optional.
        const int postcode = pickup ? j->frp : j->top;
        if (postcode > 0)
            e.append_attribute("postcode").set_value(postcode);
        if (j->mandws > 0)
            text("dws", HHMMTo12HourText(j->mandws));
        if (j->mandwf > 0)
            text("dwf", HHMMTo12HourText(j->mandwf));
    }
}

// Row 1 holds the title, row 2 the headings, and jobs start at row 3. bookAsNumber chooses whether
// the job number is a numeric cell or text.
void FillManifestSheet(const tman &man, const QList<std::shared_ptr<TListJob>> &jobs, TSheetWriter &sheet,
                       bool bookAsNumber)
{
    sheet.SetText(1, 1, QStringLiteral("Manifest"));
    sheet.SetText(1, 2, QStringLiteral("%1 %2").arg(man.manno).arg(man.manDescription));
    const char *heads[] = {"Job No",        "Date",        "Customer",          "Service",     "Caller",
                           "Reference 1",   "Reference 2", "From Suburb",       "From Company", "From Address",
                           "From Instructopms", "To Suburb", "To Company",      "To Address",  "To Instructions",
                           "Delivery Window", "Pieces",    "Weight",            "SMS"};
    for (int c = 0; c < 19; ++c)
        sheet.SetText(2, c + 1, QString::fromLatin1(heads[c]));
    sheet.SetBoldRange(2, 1, 2, 26);
    int row = 3;
    for (const auto &j : jobs) {
        // The order here must follow heads: texts[c] goes to column c + 1, filling columns 1 to
        // 16. Pieces, weight and SMS are written separately to 17, 18 and 19, so a new column
        // means moving those and both loop limits.
        const QString texts[] = {QString::number(j->book), DayNumberDashText(j->bday), j->client, j->rate,
                                 j->caller, j->cref1, j->cref2, j->fromsub, j->fname, j->faddr, j->finstr, j->tosub,
                                 j->tname, j->taddr, j->tinstr,
                                 HHMMTo12HourText(j->mandws) + QStringLiteral(" - ") + HHMMTo12HourText(j->mandwf)};
        if (bookAsNumber)
            sheet.SetNumber(row, 1, j->book);
        else
            sheet.SetText(row, 1, texts[0]);
        for (int c = 1; c < 16; ++c)
            sheet.SetText(row, c + 1, texts[c]);
        sheet.SetNumber(row, 17, j->pcs);
        sheet.SetNumber(row, 18, j->wgt);
        sheet.SetText(row, 19, j->sms);
        ++row;
    }
}

void FillManifestSheet(const TListManifest &m, TSheetWriter &sheet) { FillManifestSheet(m.man, m.jobs, sheet, false); }

void ExportManifestXml(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    pugi::xml_document doc;
    // The XML is built before the file dialog opens, and nothing after the dialog reads m, so a
    // change to the manifest while the dialog is open does not reach the export.
    BuildManifestXml(*m, doc);
    QString file;
    if (!PromptSaveFile(QStringLiteral("Export Manifest"), file, QStringLiteral("Manifest%1.xml").arg(m->man.manno),
                        QStringLiteral("XML Files (*.xml)")))
        return;
    if (!doc.save_file(QFile::encodeName(file).constData()))
        ShowErrorMessage(QStringLiteral("The export failed: ") + QStringLiteral("cannot write ") + file);
}

namespace {

// Saves the sheet as a new workbook in the temporary folder and opens it.
bool OpenSheet(const TSheetWriter &sheet, const QString &stem)
{
    QTemporaryFile f(QDir::tempPath() + QLatin1Char('/') + stem + QStringLiteral("-XXXXXX.xlsx"));
    // The workbook must outlive this object, since another program is about to open it.
    f.setAutoRemove(false);
    QString error;
    if (!f.open()) {
        error = f.errorString();
    } else {
        const QString path = f.fileName();
        // Opening served to create a file with a unique name; it is closed again so that the sheet
        // writer can write to that path itself.
        f.close();
        if (sheet.Save(path, &error)) {
            ShellOpenFile(path);
            return true;
        }
    }
    ShowErrorMessage(QStringLiteral("The export failed: ") + error);
    return false;
}

} // namespace

void ExportManifestExcel(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    TSheetWriter sheet;
    FillManifestSheet(*m, sheet);
    OpenSheet(sheet, QStringLiteral("Manifest%1").arg(m->man.manno));
}

// ---------------------------------------------------------------- the available jobs

QStringList AvailableExportHeader(bool csv)
{
    // These 23 columns are common to both exports. CSV adds five for coordinates, the caller if
    // the preference is set, and the priority, making 29 or 30. AvailableExportValues must add its
    // values in the same order under the same conditions.
    QStringList h{QStringLiteral("Job No"),      QStringLiteral("Customer"),      QStringLiteral("Reference 1"),
                  QStringLiteral("Reference 2"), QStringLiteral("From"),          QStringLiteral("From Suburb"),
                  QStringLiteral("From Postcode"), QStringLiteral("From State"),  QStringLiteral("To"),
                  QStringLiteral("To Suburb"),   QStringLiteral("To Postcode"),   QStringLiteral("To State"),
                  QStringLiteral("Service"),     QStringLiteral("Pcs"),           QStringLiteral("Weight"),
                  QStringLiteral("ChgQty"),      QStringLiteral("Required"),      QStringLiteral("DWS"),
                  QStringLiteral("DWF"),         QStringLiteral("Service Time"),  QStringLiteral("Est DPay"),
                  QStringLiteral("Booked Date"), QStringLiteral("Volume")};
    if (!csv)
        return h;
    h << QStringLiteral("From Latitude") << QStringLiteral("From Longitude") << QStringLiteral("To Latitude")
      << QStringLiteral("To Longitude") << QStringLiteral("Coord Type");
    if (PrefManIncludeCallerInLatLonEx)
        h << QStringLiteral("Caller");
    h << QStringLiteral("Priority");
    return h;
}

QStringList AvailableExportValues(const TListJob &job, const QString &pay, bool csv)
{
    // The job must have at least two stops; both exports skip the others before calling this.
    const TListJobStop &from = *job.stops[0];
    const TListJobStop &to = *job.stops[1];
    QString fromPostcode, fromState, toPostcode, toState;
    PostcodeAndState(job, from, fromPostcode, fromState);
    PostcodeAndState(job, to, toPostcode, toState);
    QString required;
    if (job.time > 0)
        required = csv ? PaddedDateText(job.time) : ISODateText(job.time);
    QStringList v{QString::number(job.book),
                  job.client,
                  job.cref1,
                  job.cref2,
                  Block(job.fname, job.faddr, job.finstr),
                  from.sub,
                  fromPostcode,
                  fromState,
                  Block(job.tname, job.taddr, job.tinstr),
                  to.sub,
                  toPostcode,
                  toState,
                  job.rate,
                  QString::number(job.pcs),
                  QString::number(job.dwgt > 0 ? job.dwgt / 1000 : job.wgt),
                  QString::number(job.qty),
                  required,
                  HourMinutes(job.mandws),
                  HourMinutes(job.mandwf),
                  QString::number(to.handletimemod * 60),
                  pay,
                  csv ? DayNumberText(job.bday) : DayNumberYMDText(job.bday),
                  LocaleFixed(job.vol, 3)};
    if (!csv)
        return v;
    // Each stop's accuracy is tested on its own, so one pair of coordinates may be empty while the
    // other is filled; the type is given when either stop has accuracy 90.
    v << Coordinate(from, from.slat) << Coordinate(from, from.slong) << Coordinate(to, to.slat)
      << Coordinate(to, to.slong)
      << (from.stopAccuracy == 90 || to.stopAccuracy == 90 ? QStringLiteral("GEODECIMAL") : QString());
    if (PrefManIncludeCallerInLatLonEx)
        v << QString(job.caller);
    v << (QString(job.bflags).contains(QLatin1Char('!')) ? QStringLiteral("True") : QStringLiteral("False"));
    return v;
}

QString CsvField(const QString &value)
{
    bool quote = false;
    // The limit 0x20 takes in spaces, tabs and line breaks, so the multi-line address blocks are
    // always quoted. Inner quotes are doubled: 5" pipe becomes "5"" pipe". An empty value stays
    // bare.
    for (const QChar c : value)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() <= 0x20) {
            quote = true;
            break;
        }
    if (!quote)
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QByteArray CsvLine(const QStringList &fields)
{
    QStringList out;
    for (const QString &f : fields)
        out << CsvField(f);
    return out.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

void ExportAvailableCSV(TManifestBuilderHost &w)
{
    QString file;
    if (!PromptSaveFile(QStringLiteral("Export Manifest"), file, QString(), QStringLiteral("Excel CSV (*.csv)")))
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".csv");
    // The window may be destroyed while events run; the guarded pointer then turns null.
    QPointer<QWidget> self(w.Window());
    EnableExports(w, false);
    QPushButton *button = ButtonOf(w, "Export CSV");
    // Taken once, so the row count behind the percentage stays fixed while the live list changes.
    const std::vector<TJobSnapshot> jobs = VisibleJobs(w);
    QFile out(file);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok)
        ok = out.write(CsvLine(AvailableExportHeader(true))) >= 0;
    TPayEstimates pay;
    int shown = -1;
    for (size_t i = 0; ok && i < jobs.size(); ++i) {
        const int p = int((i + 1) * 100 / jobs.size());
        // Redraws only when the whole percentage changes: three jobs show 33, 66 and 100. self is
        // tested before button, a plain pointer to a child that goes with the window.
        if (p != shown && self && button) {
            shown = p;
            button->setText(QStringLiteral("%1% done").arg(p));
            button->repaint();
            RunPendingEvents();
        }
        const TListJob &job = *jobs[i];
        // A job without both stops gets no row but still counts towards the percentage.
        if (job.stops.size() < 2)
            continue;
        ok = out.write(CsvLine(AvailableExportValues(job, pay(job), true))) >= 0;
    }
    // Read before close(), which can clear the device's error text.
    const QString error = out.errorString();
    out.close();
    // The file is already written by now; with the window gone, only the message and the button
    // changes are left out.
    if (!self)
        return;
    if (button)
        button->setText(QStringLiteral("Export CSV"));
    if (ok)
        ShowInformationMessage(QStringLiteral("CSV File has exported to\r") + file);
    else
        ShowErrorMessage(QStringLiteral("The export failed: ") + error);
    EnableExports(w, true);
}

void ExportAvailableExcel(TManifestBuilderHost &w)
{
    QPointer<QWidget> self(w.Window());
    EnableExports(w, false);
    // Lets the disabled buttons be drawn before the long run of pay requests.
    RunPendingEvents();
    const std::vector<TJobSnapshot> jobs = VisibleJobs(w);
    TSheetWriter sheet;
    const QStringList header = AvailableExportHeader(false);
    for (int c = 0; c < header.size(); ++c)
        sheet.SetText(1, c + 1, header[c]);
    sheet.SetBoldRange(1, 1, 1, 28);
    TPayEstimates pay;
    int row = 2;
    for (const auto &j : jobs) {
        if (j->stops.size() < 2)
            continue;
        const QStringList values = AvailableExportValues(*j, pay(*j), false);
        for (int c = 0; c < values.size(); ++c)
            if (!values[c].isEmpty())
                sheet.SetText(row, c + 1, values[c]);
        // Moves on only after a written job, so skipped ones leave no blank rows.
        ++row;
    }
    // Unlike the CSV, nothing has been saved yet, so closing the window during the run drops the
    // export.
    if (!self)
        return;
    OpenSheet(sheet, QStringLiteral("AvailableJobs"));
    EnableExports(w, true);
}

// ---------------------------------------------------------------- address checks

void ValidateAddresses(TManifestBuilderHost &w)
{
    QPushButton *button = ButtonOf(w, "Validate Addresses");
    if (button)
        button->setEnabled(false);
    RunPendingEvents();
    QPointer<QWidget> self(w.Window());
    const std::vector<TJobSnapshot> jobs = VisibleJobs(w);
    // These plain pointers borrow from jobs, which must stay in scope until the bulk check
    // returns.
    std::vector<const TListJob *> rows;
    for (const auto &j : jobs)
        rows.push_back(j.get());
    if (FQivP)
        SendBulkAddressCheck(*FQivP, rows);
    else
        ShowErrorMessage(QStringLiteral("Failed to validate addresses"));
    if (self && button)
        button->setEnabled(true);
}

void ValidateAddress(TManifestBuilderHost &w)
{
    const TListJob *selected = w.SelectedAvailableJob();
    if (!selected || selected->stops.size() < 2)
        return;
    // The check works on its own copy, so it does not depend on the selected row staying in the
    // live list.
    const auto job = CopyListJob(*selected);
    if (FQivP)
        SendSingleAddressCheck(*FQivP, *job);
}

void RegisterManifestExports()
{
    // Fills the host's shared table by reference. Each key is an action's caption, so renaming one
    // here must go with the host's use of it, and for "Export CSV", "Export Excel" and "Validate
    // Addresses" with the ButtonOf lookups.
    auto &a = TManifestBuilderHost::Actions();
    a[QStringLiteral("Export Manifest")] = ExportManifestXml;
    a[QStringLiteral("Export to Excel")] = ExportManifestExcel;
    a[QStringLiteral("Export CSV")] = ExportAvailableCSV;
    a[QStringLiteral("Export Excel")] = ExportAvailableExcel;
    a[QStringLiteral("Validate Addresses")] = ValidateAddresses;
    a[QStringLiteral("Validate Address")] = ValidateAddress;
}
