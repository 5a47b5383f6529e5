/*
 * Shows one job as an HTML page with display options, and lets the user print it, add a note or
 * change its fees. A job passes from ShowJob through ShowJobOnDate to LoadJobOnDate, which sends a
 * status request; OldJobDetailsReply then builds the page with BuildOldJobPage, fetches the
 * signature images into the window's own folder and shows the page last. Request and reply share
 * the link's one XML document, so the reply must be used up before the link sends again. lastJobno
 * and lastDate name the last job received, and the options, notes and fee changes reload from
 * them.
 */
#include "screens/jobdetails/TFJobDetails.h"

#include "commands/CommandServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/JobPage.h"
#include "frames/jobdetails/JobPageView.h"
#include "frames/jobdetails/TJobPageView.h"
#include "frames/joblist/FramePanels.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The one current window. A QPointer turns null by itself when the window is deleted, so it cannot
// be left dangling.
QPointer<TFJobDetails> g_jobDetailsWindow;

// Attribute text goes into the page only in escaped form, so a customer name with & or < in it
// cannot break the markup.
QString A(const pugi::xml_node &n, const char *name)
{
    return HtmlEscape(GetAttrText(n, name));
}

QString Time(const pugi::xml_node &n, const char *name)
{
    return HtmlEscape(TimeStampText(YMDTextToDateTime(GetAttrText(n, name)), false));
}

// Joins only the text directly under the node and leaves out that of child elements: an address
// with text, a signature element and more text gives the two texts run together, without the
// signature's content.
QString NodeText(const pugi::xml_node &n)
{
    QString t;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            t += QString::fromUtf8(c.value());
    return t;
}

// Label and value are put in as they are, so the caller must escape them first.
QString Row(const QString &label, const QString &value)
{
    return QStringLiteral("<TR><TD><B>") + label + QStringLiteral("</B></TD><TD>") + value + QStringLiteral("</TD></TR>");
}

// The suburb line, the text and the signatures of one stop box.
void StopBox(QStringList &p, const pugi::xml_node &stop, bool pickup, const TOldJobPageOptions &o,
             const QString &folder, QStringList *sigids)
{
    QString sub = A(stop, "suburb");
    // A postcode of 0 or less is left off, so the line is then the suburb alone.
    const int postcode = GetAttrInt(stop, "postcode");
    if (postcode >= 1)
        sub += QLatin1Char(' ') + QString::number(postcode);
    // The table opened here is left open on purpose: BuildOldJobPage adds its own time rows to it
    // and then writes the closing tag. Another caller would have to close it too.
    p << QStringLiteral("<TABLE BORDER=1 CELLSPACING=0 %1>").arg(pickup ? QStringLiteral("WIDTH=300")
                                                                          : QStringLiteral("WIDTH=\"50%\""));
    p << QStringLiteral("<TR><TD><FONT SIZE=2><B>") + sub + QStringLiteral("</B></FONT></TD></TR>");
    const QString text = NodeText(stop);
    if (!text.isEmpty())
        p << QStringLiteral("<TR><TD>") + NoteTextToHtml(text, nullptr) + QStringLiteral("</TD></TR>");
    else
        p << QStringLiteral("<TR><TD></TD></TR>");
    // The stop's signatureid only decides whether signatures are shown at all; the ids themselves
    // come from the signature children, from id or, where that attribute is absent, from
    // signatureid.
    if (o.signatures && GetAttrInt(stop, "signatureid") >= 1) {
        for (pugi::xml_node s = stop.first_child(); s; s = s.next_sibling()) {
            if (!IsElement(s, "signature"))
                continue;
            const int id = s.attribute("id") ? GetAttrInt(s, "id") : GetAttrInt(s, "signatureid");
            if (!pickup && id == 0)
                continue;
            // The image row points at a file that need not exist yet. The id is handed back so
            // that OldJobDetailsReply can fetch the image to the same SignatureFileName path
            // before the page is shown.
            sigids->append(QString::number(id));
            p << QStringLiteral("<TR><TD><IMG SRC=\"") + HtmlEscape(QUrl::fromLocalFile(SignatureFileName(folder, id)).toString()) +
                     QStringLiteral("\"></TD></TR>");
            if (!GetAttrText(s, "name").isEmpty())
                p << QStringLiteral("<TR><TD>By: ") + A(s, "name") + QStringLiteral("</TD></TR>");
            // Only a delivery takes its times from the signature; the pickup's times are written
            // by BuildOldJobPage from the address and the booking.
            if (!pickup && o.times) {
                if (!GetAttrText(s, "stamp").isEmpty())
                    p << QStringLiteral("<TR><TD>At: ") + Time(s, "stamp") + QStringLiteral("</TD></TR>");
                if (!GetAttrText(s, "arrive").isEmpty())
                    p << QStringLiteral("<TR><TD>ARRIVED: ") + Time(s, "arrive") + QStringLiteral("</TD></TR>");
                if (!GetAttrText(s, "leave").isEmpty())
                    p << QStringLiteral("<TR><TD>LEAVE: ") + Time(s, "leave") + QStringLiteral("</TD></TR>");
            }
        }
    }
}

} // namespace

// Builds the whole page from the booking node without sending anything. Ids of the images it
// refers to are appended to sigids, which must not be null, and folder must be the one the images
// are later fetched into.
QString BuildOldJobPage(const pugi::xml_node &b, const TOldJobPageOptions &o, const QString &folder,
                        QStringList *sigids)
{
    QStringList p;
    QString service;
    // The service code in the heading is that of the first delivery; without a delivery or a
    // service it stays empty.
    if (pugi::xml_node first = b.child("stopaddress"))
        if (pugi::xml_node s = first.child("service"))
            service = A(s, "code");
    p << QStringLiteral("<HTML><STYLE><!--BODY,TD,TR { font-family: Arial, sans_serif; font-size: 9; }//--></STYLE><BODY>");
    p << QStringLiteral("<TABLE WIDTH=\"100%\" BORDER=0>");
    p << QStringLiteral("<TR><TD ALIGN=right><FONT SIZE=6><B>") + A(b, "book") +
             QStringLiteral("</B></FONT><BR><FONT SIZE=3><B>") + service + QStringLiteral("</B></FONT></TD></TR>");
    p << QStringLiteral("<TR><TD><TABLE WIDTH=\"100%\" BORDER=0>");
    // Makes one row of two label and value pairs. The values must already be escaped, as those
    // from A are.
    auto pair = [](const QString &l1, const QString &v1, const QString &l2, const QString &v2) {
        return QStringLiteral("<TR><TD WIDTH=\"20%\"><B>") + l1 + QStringLiteral("</B></TD><TD WIDTH=\"30%\">") + v1 +
               QStringLiteral("</TD><TD WIDTH=\"20%\"><B>") + l2 + QStringLiteral("</B></TD><TD WIDTH=\"30%\">") + v2 +
               QStringLiteral("</TD></TR>");
    };
    // Without references the customer name and user number go as well as the two references, and
    // the caller moves up beside the customer number.
    if (o.references) {
        p << pair(QStringLiteral("CLNO:"), A(b, "cust"), QStringLiteral("REF 1:"), A(b, "ref1"));
        p << pair(QStringLiteral("CUSTNAME:"), A(b, "name"), QStringLiteral("REF 2:"), A(b, "ref2"));
        p << pair(QStringLiteral("CALLER:"), A(b, "caller"), QStringLiteral("USER NO:"), A(b, "userno"));
    } else {
        p << pair(QStringLiteral("CLNO:"), A(b, "cust"), QStringLiteral("CALLER:"), A(b, "caller"));
    }
    p << QStringLiteral("</TABLE></TD></TR></TABLE>");
    p << QStringLiteral("<HR SIZE=1 WIDTH=\"100%\">");

    // Stops.
    p << QStringLiteral("<TABLE WIDTH=\"95%\" ALIGN=right BORDER=0>");
    // Counts deliveries so that the first one lands in the row the pickup left open. With one
    // pickup and two deliveries, row one holds an empty cell, the pickup and delivery one;
    // delivery two opens row two with ONTO: and an empty cell. This relies on the pickup coming
    // before the deliveries in the booking.
    int deliveries = 0;
    for (pugi::xml_node c = b.first_child(); c; c = c.next_sibling()) {
        if (IsElement(c, "puaddress")) {
            p << QStringLiteral("<TR><TD></TD><TD VALIGN=top>");
            StopBox(p, c, true, o, folder, sigids);
            if (o.times) {
                // The booking's own pickup time wins; the address's time is used only when the
                // booking has none.
                const QString pt = GetAttrText(b, "ptime").isEmpty() ? Time(c, "ptime") : Time(b, "ptime");
                if (!pt.isEmpty())
                    p << QStringLiteral("<TR><TD>PICKED UP: ") + pt + QStringLiteral("</TD></TR>");
                if (!GetAttrText(c, "arrive").isEmpty())
                    p << QStringLiteral("<TR><TD>ARRIVED: ") + Time(c, "arrive") + QStringLiteral("</TD></TR>");
                if (!GetAttrText(c, "leave").isEmpty())
                    p << QStringLiteral("<TR><TD>LEAVE: ") + Time(c, "leave") + QStringLiteral("</TD></TR>");
            }
            // Closes the stop box and its cell but not the row, which the first delivery
            // completes.
            p << QStringLiteral("</TABLE></TD>");
        } else if (IsElement(c, "stopaddress")) {
            if (deliveries++ > 0)
                p << QStringLiteral("<TR><TD ALIGN=right><FONT SIZE=1><B>ONTO:</B></FONT></TD><TD></TD>");
            p << QStringLiteral("<TD VALIGN=top>");
            StopBox(p, c, false, o, folder, sigids);
            if (o.times && !GetAttrText(c, "stoptime").isEmpty())
                p << QStringLiteral("<TR><TD>STOP DONE: ") + Time(c, "stoptime") + QStringLiteral("</TD></TR>");
            p << QStringLiteral("</TABLE></TD></TR>");
        }
    }
    p << QStringLiteral("</TABLE>");

    // Price and times.
    p << QStringLiteral("<BR><TABLE WIDTH=\"70%\" ALIGN=right BORDER=0><TR>");
    if (o.pricing) {
        // The fee is held without tax, so a fee of 20 with a gst of 2 shows 22 as the inclusive
        // price and 20 as the exclusive one.
        const Money fee = GetAttrCurr(b, "fee");
        const Money gst = GetAttrCurr(b, "gst");
        p << QStringLiteral("<TD VALIGN=top><TABLE><TR><TD COLSPAN=2><B>PRICE</B></TD></TR>");
        p << Row(QStringLiteral("PRICE INC:"), HtmlEscape(MoneyText(fee + gst)));
        p << Row(QStringLiteral("PRICE EX:"), HtmlEscape(MoneyText(fee)));
        p << Row(QStringLiteral("GST:"), HtmlEscape(MoneyText(gst)));
        p << QStringLiteral("</TABLE></TD>");
    }
    if (o.times) {
        p << QStringLiteral("<TD VALIGN=top><TABLE><TR><TD COLSPAN=2><B>TIMES</B></TD></TR>");
        if (!GetAttrText(b, "btime").isEmpty())
            p << Row(QStringLiteral("BOOKED:"), Time(b, "btime"));
        // Shown only when it differs from the booking time, so that a job booked for the moment it
        // was taken does not show the same time twice.
        if (GetAttrText(b, "fortime").compare(GetAttrText(b, "btime"), Qt::CaseInsensitive) != 0)
            p << Row(QStringLiteral("BOOKED FOR:"), Time(b, "fortime"));
        if (!GetAttrText(b, "etatime").isEmpty())
            p << Row(QStringLiteral("ETD:"), Time(b, "etatime"));
        if (!GetAttrText(b, "atime").isEmpty()) {
            p << QStringLiteral("<TR><TD COLSPAN=2>&nbsp;</TD></TR>");
            p << Row(QStringLiteral("ALLOCATED:"), Time(b, "atime"));
        }
        p << QStringLiteral("</TABLE></TD>");
    }
    p << QStringLiteral("</TR></TABLE>");

    // Notes.
    if (o.notes) {
        p << QStringLiteral("<TABLE WIDTH=\"80%\" ALIGN=right BORDER=0><TR><TD>");
        for (pugi::xml_node n = b.first_child(); n; n = n.next_sibling()) {
            if (!IsElement(n, "note"))
                continue;
            // A time that comes out as 0 leaves the heading blank instead of printing the date
            // that 0 stands for.
            const TDateTime t = YMDTextToDateTime(GetAttrText(n, "time"));
            p << QStringLiteral("<TABLE BORDER=1 CELLSPACING=0 WIDTH=\"100%\"><TR><TD><B>") +
                     HtmlEscape(t != 0 ? ToQDateTime(t).toString(QLocale::system().dateTimeFormat(QLocale::ShortFormat))
                                       : QString()) +
                     QStringLiteral("</B>");
            if (!GetAttrText(n, "code").trimmed().isEmpty())
                p << QStringLiteral(" NOTE CODE: ") + A(n, "code");
            // NoteTextToHtml can report a signature id through this variable, so it starts at 0
            // for each note and is tested only after the call.
            int sig = 0;
            p << QStringLiteral("<BR>") + NoteTextToHtml(NodeText(n), &sig) + QStringLiteral("</TD></TR>");
            if (sig >= 1) {
                sigids->append(QString::number(sig));
                p << QStringLiteral("<TR><TD><IMG SRC=\"") +
                         HtmlEscape(QUrl::fromLocalFile(SignatureFileName(folder, sig)).toString()) +
                         QStringLiteral("\"></TD></TR>");
            }
            p << QStringLiteral("</TABLE><BR>");
        }
        p << QStringLiteral("</TD></TR></TABLE>");
    }
    p << QStringLiteral("</BODY></HTML>");
    return p.join(QLatin1Char('\n'));
}

// Builds the controls in code and connects them at the end, once their starting states are set, so
// that setting up the check boxes does not trigger a reload.
TFJobDetails::TFJobDetails(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FJobDetails"));
    setWindowTitle(QStringLiteral("Job Details"));
    resize(1265, 947);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    LMDPanelFill1 = new QFrame(this);
    LMDPanelFill1->setObjectName(QStringLiteral("LMDPanelFill1"));
    LMDPanelFill1->setFixedHeight(33);
    auto *top = new QHBoxLayout(LMDPanelFill1);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(new QLabel(QStringLiteral("Job Number :"), LMDPanelFill1));
    Edit1 = new QLineEdit(LMDPanelFill1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(Edit1);
    top->addWidget(new QLabel(QStringLiteral("Job Date :"), LMDPanelFill1));
    Edit2 = new QDateEdit(LMDPanelFill1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setCalendarPopup(true);
    top->addWidget(Edit2);
    SpeedButton2 = new QToolButton(LMDPanelFill1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setToolTip(QStringLiteral("Display/Hide Options"));
    SpeedButton2->setText(QStringLiteral("Options"));
    SpeedButton2->setCheckable(true);
    top->addWidget(SpeedButton2);
    top->addStretch(1);
    outer->addWidget(LMDPanelFill1);

    QHBoxLayout *body = AddFrameBody(outer);
    OptionsPanel = NewOptionsPanel(this, 153);
    auto *opts = new QVBoxLayout(OptionsPanel);
    auto *heading = new QLabel(QStringLiteral("Display Options"), OptionsPanel);
    opts->addWidget(heading);
    const auto button = JobDetailsButton;
    LMDSpeedButton1 = button(OptionsPanel, "LMDSpeedButton1", QStringLiteral("Print job details"), QStringLiteral("Print"));
    LMDSpeedButton2 = button(OptionsPanel, "LMDSpeedButton2", QStringLiteral("E-Mail job details"), QStringLiteral("E-Mail"));
    opts->addWidget(LMDSpeedButton1);
    opts->addWidget(LMDSpeedButton2);
    auto check = [&](const char *name, const QString &caption, bool on) {
        auto *c = new QCheckBox(caption, OptionsPanel);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        opts->addWidget(c);
        return c;
    };
    OptionReferences = check("OptionReferences", QStringLiteral("References"), true);
    OptionPricing = check("OptionPricing", QStringLiteral("Pricing Details"), true);
    OptionSignatures = check("OptionSignatures", QStringLiteral("Signatures"), true);
    OptionWeightPieces = check("OptionWeightPieces", QStringLiteral("Weight and Pieces"), true);
    OptionNotes = check("OptionNotes", QStringLiteral("Notes"), true);
    OptionTimes = check("OptionTimes", QStringLiteral("Job Times"), true);
    OptionModButtons = check("OptionModButtons", QStringLiteral("Mod Buttons"), true);
    OptionDisplayVertical = check("OptionDisplayVertical", QStringLiteral("Display Vertical"), false);
    opts->addStretch(1);
    body->addWidget(OptionsPanel);
    ModButtonPanel = new QFrame(this);
    ModButtonPanel->setObjectName(QStringLiteral("ModButtonPanel"));
    ModButtonPanel->setFixedWidth(30);
    auto *strip = new QVBoxLayout(ModButtonPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    LMDSpeedButton3 = button(ModButtonPanel, "LMDSpeedButton3", QStringLiteral("Add notes to this job"), QStringLiteral("+"));
    LMDSpeedButton4 = button(ModButtonPanel, "LMDSpeedButton4", QStringLiteral("Change Job Fee's"), QStringLiteral("$"));
    strip->addWidget(LMDSpeedButton3);
    strip->addWidget(LMDSpeedButton4);
    strip->addStretch(1);
    body->addWidget(ModButtonPanel);
    auto *view = NewJobPageView(this);
    // A theme switch draws the shown job again in the new colours.
    view->SetThemeRedraw([this] { SetPage(m_page); });
    WB = view;
    body->addWidget(WB, 1);

    // Runs only while a job waits for a busy link; LoadJobOnDate starts it and RefreshJobTimer
    // stops it.
    RefreshJob = new QTimer(this);
    RefreshJob->setInterval(1000);
    connect(RefreshJob, &QTimer::timeout, this, [this] { RefreshJobTimer(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(LMDSpeedButton1, &QToolButton::clicked, this, [this] { LMDSpeedButton1Click(); });
    connect(LMDSpeedButton3, &QToolButton::clicked, this, [this] { LMDSpeedButton3Click(); });
    connect(LMDSpeedButton4, &QToolButton::clicked, this, [this] { LMDSpeedButton4Click(); });
    // These options change what the page contains, so each toggle loads the job again. The Mod
    // Buttons option below only shows or hides the narrow button strip and needs no reload.
    for (QCheckBox *c : {OptionReferences, OptionPricing, OptionSignatures, OptionWeightPieces, OptionNotes, OptionTimes})
        connect(c, &QCheckBox::toggled, this, [this] { OptionReferencesChange(); });
    connect(OptionModButtons, &QCheckBox::toggled, this,
            [this](bool on) { ModButtonPanel->setFixedWidth(on ? 30 : 0); });
    ApplyTheme(this);
}

// The pointer is dropped only if it still names this window, so closing an older window does not
// lose a newer one.
void TFJobDetails::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A closed window goes (deleted on close, once a request it waits for
    // has returned): the next opening makes a new one.
    if (g_jobDetailsWindow == this)
        g_jobDetailsWindow = nullptr;
}

// Removes the signature files and then the window's folder with whatever else is in it. The shared
// base folder stays for other windows until the application ends.
TFJobDetails::~TFJobDetails()
{
    DeleteSigFiles();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

// Makes the window's folder on first use and returns the same path from then on. All windows share
// one randomly named base folder, and each gets its own numbered folder in it, such as window1 and
// window2, with access for the owner only.
QString TFJobDetails::PrivateFolder()
{
    if (m_folder.isEmpty()) {
        static QTemporaryDir *base = nullptr;
        if (!base) {
            base = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/despatch-old-XXXXXX"));
            QFile::setPermissions(base->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Runs when the application object is destroyed; deleting the QTemporaryDir also
            // removes the folder from disk.
            qAddPostRoutine([] {
                delete base;
                base = nullptr;
            });
        }
        // The counter only goes up, so a folder name is not used again by a later window in the
        // same run.
        static int counter = 0;
        m_folder = base->path() + QStringLiteral("/window%1").arg(++counter);
        QDir().mkpath(m_folder);
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return m_folder;
}

// Keeps the HTML so that a theme switch can draw it again without asking the server. The folder is
// passed as a function, so drawing an empty page does not by itself create one.
void TFJobDetails::SetPage(const QString &html)
{
    m_page = html;
    ShowJobPage(WB, html, [this] { return PrivateFolder(); });
}

// Deletes the images of the last page, found by the same path rule that stored them. With no
// folder there is nothing to delete, and sigids is still empty, as it is filled only after the
// folder is made.
void TFJobDetails::DeleteSigFiles()
{
    if (m_folder.isEmpty())
        return;
    for (const QString &id : std::as_const(sigids))
        QFile::remove(SignatureFileName(m_folder, id.toInt()));
    sigids.clear();
}

void TFJobDetails::ShowJob(int jobno, int jobday, TFQivP *connection, bool force)
{
    // a job number of 0 clears the window whatever the day
    int n = jobday > 20000000 ? jobday - 19000000 : jobday;
    // Takes the day with a full year or with the year counted from 1900. 20240305 becomes 1240305
    // by the subtraction above, and then 124 + 1900 = 2024, month 3, day 5. A day that is no real
    // date is passed on as 0.
    const QDate d(n / 10000 + 1900, (n / 100) % 100, n % 100);
    ShowJobOnDate(jobno, d.isValid() ? FromQDate(d) : 0, connection, force);
}

void TFJobDetails::ShowJobOnDate(int jobno, TDateTime date, TFQivP *connection, bool force)
{
    // The options panel is closed only when the window comes up from hidden; one already on screen
    // keeps the panel as the user left it. setChecked does not emit clicked, so SpeedButton2Click
    // is not run here.
    if (!isVisible()) {
        SpeedButton2->setChecked(false);
        OptionsPanel->setFixedWidth(0);
        show();
    }
    LoadJobOnDate(jobno, date, connection, force);
}

// Fills the number and date fields, blanks the page and requests the job. Number 0 only clears the
// window. With force the job is requested even if it is the one loaded last, which the reloads
// after a change depend on.
void TFJobDetails::LoadJobOnDate(int jobno, TDateTime date, TFQivP *connection, bool force)
{
    if (jobno == 0) {
        SetPage(QString());
        Edit1->clear();
        Edit2->setDate(ToQDate(ServerNow()));
        return;
    }
    Edit1->setText(QString::number(jobno));
    Edit2->setDate(ToQDate(date));
    // Only the day counts: floor drops the time, so 45000.25 and 45000.75 are the same date.
    if (!force && jobno == lastJobno && std::floor(date) == std::floor(lastDate))
        return;
    SetPage(QString());
    // The link is remembered, as the waiting timer, the signature fetches and later reloads use it
    // again. Without one given, the shared FQivP is used.
    link = connection ? connection : FQivP;
    if (!link)
        return;
    // Only the latest request is kept: a second job asked for while the link is busy replaces the
    // first.
    if (link->busy) {
        pendingJobno = jobno;
        pendingDate = date;
        RefreshJob->start(1000);
        return;
    }
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = link->xml.document_element();
    pugi::xml_node v = root.append_child("version");
    SetAttr(v, "version", "1.0");
    SetAttr(v, "id", "");
    pugi::xml_node b = root.append_child("booking");
    SetAttrInt(b, "book", jobno);
    SetAttr(b, "bday", DateToAttr(date));
    SetAttr(b, "cust", "*");
    SetAttr(b, "command", "STATUS");
    // The window may be gone when MessageQiv returns, so self is tested after the call and before
    // any member is touched. The last job is recorded only on success.
    QPointer<TFJobDetails> self(this);
    // The reply is read once the link is free again: its signature fetches
    // go on the same link.
    if (link->MessageQiv(QStringLiteral("booking"), 1, 1, 60) && self) {
        lastJobno = jobno;
        lastDate = date;
        OldJobDetailsReply();
    }
}

// Each tick does nothing until the link is free. The waiting job is then copied and cleared before
// loading, because LoadJobOnDate can find the link busy again and store a new one.
void TFJobDetails::RefreshJobTimer()
{
    if (!link || link->busy)
        return;
    RefreshJob->stop();
    if (pendingJobno == 0)
        return;
    const int jobno = pendingJobno;
    const TDateTime date = pendingDate;
    pendingJobno = 0;
    pendingDate = 0;
    LoadJobOnDate(jobno, date, link, true);
}

// Turns the reply in the link's document into the shown page. The old images go first, while
// sigids still lists them. Without a usable element or a booking it returns early and the page
// stays blank, as LoadJobOnDate has cleared it.
void TFJobDetails::OldJobDetailsReply()
{
    DeleteSigFiles();
    if (!link)
        return;
    pugi::xml_node root = link->xml.document_element();
    pugi::xml_node first;
    // The job is made from the first element that is not the version header, whatever its name;
    // the page needs an element named booking, which is looked for separately below.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && qstricmp(c.name(), "version") != 0) {
            first = c;
            break;
        }
    if (!first)
        return;
    job = std::make_unique<TQivJob>(first, false);
    pugi::xml_node booking;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && qstricmp(c.name(), "booking") == 0) {
            booking = c;
            break;
        }
    if (!booking)
        return;
    TOldJobPageOptions o;
    o.references = OptionReferences->isChecked();
    o.pricing = OptionPricing->isChecked();
    o.signatures = OptionSignatures->isChecked();
    o.notes = OptionNotes->isChecked();
    o.times = OptionTimes->isChecked();
    QStringList ids;
    const QString page = BuildOldJobPage(booking, o, PrivateFolder(), &ids);
    lines = page.split(QLatin1Char('\n'));
    // Stored before the fetches start, so that DeleteSigFiles also finds the images if fetching
    // stops halfway.
    sigids = ids;
    // The page is kept aside: the fetches reuse the link's document.
    QPointer<TFJobDetails> self(this);
    TFQivP *l = link;
    // The loop runs over the local list and the local link pointer, so it does not read members of
    // a window that may have been deleted during a fetch.
    for (const QString &id : ids) {
        if (l->busy)
            break;
        QString file = SignatureFileName(PrivateFolder(), id.toInt());
        l->InitXML(QStringLiteral("qiv"));
        SetAttr(l->xml.document_element().append_child("signature"), "id", id);
        const bool ok = l->MessageQivFile(QStringLiteral("signature"), 2, 30, file, QStringLiteral("a signature"));
        if (!self)
            return;
        // One failed fetch ends the rest, but the page is still shown with the images that did
        // arrive.
        if (!ok)
            break;
    }
    // Shown last, so that the fetched images are already on disk when the page refers to them.
    SetPage(page);
}

// The panel's width is the open or closed state: 0 is closed, 153 open. The button is checkable
// and flips itself on a click, so its mark is set again to match the panel.
void TFJobDetails::SpeedButton2Click()
{
    const bool open = OptionsPanel->width() > 0;
    OptionsPanel->setFixedWidth(open ? 0 : 153);
    SpeedButton2->setChecked(!open);
}

void TFJobDetails::LMDSpeedButton1Click()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        WB->print(&printer);
}

// Asks the server again instead of rebuilding from the link's document, which may hold another
// exchange by now. Before a first job has been received, nothing happens.
void TFJobDetails::OptionReferencesChange()
{
    if (lastJobno > 0)
        LoadJobOnDate(lastJobno, lastDate, link, true);
}

// Needs a job that was received. The note dialog may return nothing, which ends the action without
// a message; job can be null too, and the customer name is then passed empty.
void TFJobDetails::LMDSpeedButton3Click()
{
    if (lastJobno == 0)
        return ShowErrorMessage(QStringLiteral("No job selected"));
    std::unique_ptr<TNote> note =
        CommandServices.AddJobNote(lastJobno, job ? QString(job->cname) : QString(), QString());
    if (!note)
        return;
    TFQivP *l = link ? link : FQivP;
    // The note stays owned by this method, and the link only gets a plain pointer to it for the
    // call.
    if (!l || !l->AddQivPNote(lastJobno, DayNumber(lastDate), note.get())) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(l)));
        return;
    }
    // With notes switched off the new note would not show, so the reload is saved.
    if (OptionNotes->isChecked())
        LoadJobOnDate(lastJobno, lastDate, link, true);
}

// Passes the loaded job to the modify screen and keeps ownership of it. A true result reloads the
// job, which replaces the job object with the server's current data.
void TFJobDetails::LMDSpeedButton4Click()
{
    if (!job)
        return;
    if (ScreenServices.ModifyLoadedJob(job.get(), false, false))
        LoadJobOnDate(lastJobno, lastDate, link, true);
}

// Uses the open window again or makes one without an owner, which therefore has to delete itself
// on close. Job number 0 brings it up empty.
void ShowOldJobDetails()
{
    if (!g_jobDetailsWindow)
        g_jobDetailsWindow = new TFJobDetails(nullptr);
    g_jobDetailsWindow->setAttribute(Qt::WA_DeleteOnClose);
    g_jobDetailsWindow->ShowJob(0, 0, nullptr, false);
}

// Null when no window is open, so callers must test the result.
TFJobDetails *OldJobDetailsWindow()
{
    return g_jobDetailsWindow.data();
}

void RegisterOldJobDetails()
{
    ShellServices.onShowOldJobDetails = [] { ShowOldJobDetails(); };
}
