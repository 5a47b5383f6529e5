/*
 * Carries a despatcher from the first prompt to the loaded start-of-day data. DoLogin builds the
 * window, fills the company list and runs it modally; Enter and Escape reach FormKeyPress through
 * the event filter, and its second step calls AttemptLogin. A successful attempt accepts the
 * dialog, and done then runs FormCloseQuery before the window closes, so a failed load still turns
 * the log-in into a rejection. The chosen company is passed on through program-wide settings:
 * ports and address before connecting, the registry suffix only at closing.
 */
#include "screens/login/TFLogin.h"

#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/ProgramVersion.h"
#include "platform/Registry.h"
#include "screens/login/TFSetup.h"
#include "shell/StartOfDay.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <strings.h>

TFLogin *TFLogin::Current = nullptr;
// Both handlers stay empty until they are filled elsewhere. Calling an empty std::function throws,
// so each call tests its handler first.
std::function<void(TFLogin *)> TFLogin::VersionCheckHandler;
std::function<void(TFLogin *)> TFLogin::UpdateHandler;
QStringList LoginArguments;

namespace {

const QString LoginFailedText = QStringLiteral("Login Failed, try again");

// An integer attribute: 0 when absent or not a number.
int IntAttr(const pugi::xml_node &node, const char *name)
{
    bool ok = false;
    const int v = GetAttrText(node, name).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The parent owns the label. Its white text on a transparent ground relies on the dark gradient
// that paintEvent draws behind it.
QLabel *MakeLabel(QWidget *parent, const QString &text, const QRect &geometry, int pointSize, bool bold)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    QFont f = l->font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return l;
}

} // namespace

TFLogin::TFLogin(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(599, 379);
    // QRect's centre is in whole pixels: 299,189 for this window. With a free area of 1920 by 1040
    // at the origin, centre 959,519, the window goes to 660,330.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    MakeLabel(this, QStringLiteral("Trevalo"), QRect(40, 36, 400, 48), 26, true);
    MakeLabel(this, QStringLiteral("Despatch"), QRect(42, 84, 400, 24), 12, false);

    Label3 = MakeLabel(this, QStringLiteral("Company"), QRect(150, 170, 90, 23), 10, true);
    CompanyName = new QComboBox(this);
    CompanyName->setGeometry(250, 168, 200, 25);
    username = MakeLabel(this, QStringLiteral("Username"), QRect(150, 208, 90, 23), 10, true);
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(250, 206, 200, 25);
    // 42 is the character code of the asterisk; it shows only while the field's echo mode is
    // Password.
    Edit2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    StatusText = MakeLabel(this, QString(), QRect(150, 244, 400, 23), 10, false);

    Label1 = MakeLabel(this, QString(), QRect(40, 340, 200, 20), 8, false);
    versionLabel = MakeLabel(this, QString(), QRect(250, 300, 220, 20), 9, true);
    btnUpdate = new QPushButton(QStringLiteral("Update"), this);
    btnUpdate->setGeometry(480, 296, 80, 27);
    // A push button in a QDialog is auto-default, which lets Enter press it. That is turned off
    // because Enter belongs to the prompts.
    btnUpdate->setAutoDefault(false);
    btnUpdate->hide();
    DebugVersion = MakeLabel(this, QStringLiteral("DEBUG VERSION"), QRect(40, 316, 200, 20), 8, true);
    DebugVersion->hide();

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setGeometry(530, 336, 26, 26);
    SpeedButton1->setText(QStringLiteral("\u2699"));
    SpeedButton1->setToolTip(QStringLiteral("Configure"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setStyleSheet(QStringLiteral("color: white;"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setGeometry(560, 336, 26, 26);
    SpeedButton2->setText(QStringLiteral("\u21ba"));
    SpeedButton2->setToolTip(QStringLiteral("Reset despatch window sizes"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setStyleSheet(QStringLiteral("color: white;"));

    versionCheck = new QTimer(this);
    versionCheck->setInterval(100);
    versionCheck->setSingleShot(true);
    connect(versionCheck, &QTimer::timeout, this, &TFLogin::versionCheckTimer);
    // The handler is looked up at each press, so it may be filled after the window is built.
    connect(btnUpdate, &QPushButton::clicked, this, [this] {
        if (UpdateHandler)
            UpdateHandler(this);
    });
    connect(SpeedButton1, &QToolButton::clicked, this, &TFLogin::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFLogin::SpeedButton2Click);

    // Key preview: the window sees Enter and Escape before the entry field.
    Edit2->installEventFilter(this);
    // With the filter here too, Enter pressed on the company box submits what stands in Edit2.
    CompanyName->installEventFilter(this);
}

TFLogin::~TFLogin()
{
    // Only this window's own pointer is cleared; another window registered meanwhile keeps its
    // place.
    if (Current == this)
        Current = nullptr;
}

void TFLogin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(12, 44, 96));
    g.setColorAt(1, QColor(30, 96, 160));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 60));
    p.drawLine(40, 120, width() - 40, 120);
}

// Keeps companies and the lines of CompanyName in step, as SelectedCompany uses the box's index in
// the list. A missing, unreadable or malformed file leaves both empty, and AttemptLogin then takes
// its settings from GlobalsStartup.
void TFLogin::ReadCompanyList(const QString &path)
{
    companies.clear();
    CompanyName->clear();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size())))
        return;
    for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || strcasecmp(c.name(), "company") != 0)
            continue;
        tcompany entry;
        entry.name = GetAttrText(c, "name");
        entry.ip = GetAttrText(c, "ip");
        if (entry.ip.isEmpty())
            entry.ip = GetAttrText(c, "hostname");
        // An entry with neither ip nor hostname goes into neither list, so the indexes still
        // match.
        if (entry.ip.isEmpty())
            continue;
        entry.setting = GetAttrText(c, "setting");
        entry.fipm = IntAttr(c, "fipm");
        entry.qivp = IntAttr(c, "qivp");
        companies.append(entry);
        CompanyName->addItem(entry.name);
    }
}

// The pointer leads into companies: it is good only until the list is next changed or the window
// is destroyed.
const tcompany *TFLogin::SelectedCompany() const
{
    // A list of one is hidden and has nothing selected; its only entry counts
    // as chosen everywhere.
    if (companies.size() == 1)
        return &companies.first();
    const int i = CompanyName->currentIndex();
    if (i < 0 || i >= companies.size())
        return nullptr;
    return &companies.at(i);
}

void TFLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFLogin::FormShow()
{
    const TFileVersion v = ProgramFileVersion();
    // The second and third numbers are padded with zeros to two and three digits: 3, 7 and 12 give
    // "Version 3.07.012".
    Label1->setText(QString::asprintf("Version %d.%.2d.%.3d", v.major, v.minor, v.release));
    DebugVersion->hide();
    versionCheck->start();
}

void TFLogin::versionCheckTimer()
{
    versionCheck->stop();
    if (VersionCheckHandler)
        VersionCheckHandler(this);
}

// Returning true ends the key press here. Passed on, Enter or Escape could also reach QDialog's
// own handling and act a second time.
bool TFLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            FormKeyPress(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The prompt, the text and the echo mode go back together: FormKeyPress tells its step by the
// prompt, and a user name must not be typed masked.
void TFLogin::BackToUserName()
{
    username->setText(QStringLiteral("Username"));
    Edit2->clear();
    Edit2->setEchoMode(QLineEdit::Normal);
}

void TFLogin::FormKeyPress(int key)
{
    if (key == Qt::Key_Escape) {
        reject();
        return;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    // The prompt's text is the only record of the step: "Username" takes the name, anything else
    // the password. Changing the caption's wording here or in BackToUserName without the other
    // breaks the sequence.
    if (username->text().compare(QLatin1String("Username"), Qt::CaseInsensitive) == 0) {
        StatusText->clear();
        uname = Edit2->text().trimmed();
        if (uname.isEmpty())
            return;
        username->setText(QStringLiteral("Password"));
        Edit2->clear();
        Edit2->setEchoMode(QLineEdit::Password);
        return;
    }
    passwd = Edit2->text().trimmed();
    // An empty entry, or one of blanks only, is ignored and does not count as a failure.
    if (passwd.isEmpty())
        return;
    QString message;
    if (AttemptLogin(message)) {
        // Set before accept(), because accept() runs the whole start-of-day loading through done()
        // before it returns. DoLogin sets the title again afterwards, with the company's name.
        OperatorName = uname;
        LoginUserName = uname;
        ApplicationTitle = QStringLiteral("Trevalo : ") + uname;
        accept();
        return;
    }
    BackToUserName();
    // Each false return of AttemptLogin counts, a missing server address as much as a refused
    // password. The first two go back to the user name with the message; the third closes the
    // window.
    ++failures;
    if (failures >= 3) {
        ShowErrorMessage(QStringLiteral("Too Many Login failures.\rTry again"));
        reject();
        return;
    }
    StatusText->setText(message);
}

// Works in a fixed order: settings, both links, verification, the service log-in, then the log-on
// record. The message is filled at the start, so each early return has one ready for the status
// line.
bool TFLogin::AttemptLogin(QString &message)
{
    message = LoginFailedText;
    // An earlier failed attempt does not close the links, and the despatcher may have chosen
    // another company since.
    if (FQivP->Connected()) {
        FQivP->Disconnect();
        FQivPService->Disconnect();
    }
    // With a list but no company chosen neither branch runs, and the address and ports stay as
    // they were.
    if (companies.isEmpty()) {
        GlobalsStartup(LoginArguments);
    } else if (const tcompany *c = SelectedCompany()) {
        FIPMPort = QString::number(c->fipm);
        QivPPort = QString::number(c->qivp);
        ServerAddress = c->ip;
    }
    bool ok = false;
    // " 4500 " gives 4500; an empty text, "abc" or "70000" gives 0.
    int port = QivPPort.trimmed().toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        port = 0;
    if (ServerAddress.isEmpty()) {
        ShowErrorMessage(
            QStringLiteral("No address has been specified. Click setup to enter the address of the server"));
        return false;
    }
    FQivP->Connect(ServerAddress, port);
    FQivPService->Connect(ServerAddress, port);

    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node verify = FQivP->xml.document_element().append_child("verify");
    SetAttrText(verify, "user", uname);
    SetAttrText(verify, "password", passwd);
    if (!FQivP->MessageQiv(QStringLiteral("qivpsecurity"), 1, 1, 60))
        return false;

    bool result = false;
    QString address;
    if (!FQivP->xml.document_element()) {
        ShowErrorMessage(QStringLiteral("Unknown message [") + FQivP->XmlText() + QLatin1Char(']'));
    } else {
        const pugi::xml_node reply = TFQivP::GetFirstNode(QStringLiteral("verify"), FQivP->xml.document_element());
        // The log-in's verification writes nothing: only "SUCCESS" lets the user in.
        if (GetAttrText(reply, "STATUS").compare(QLatin1String("success"), Qt::CaseInsensitive) == 0) {
            // Copied out now, because the log-on request below is built in the same XML document
            // that holds this reply.
            UserProfile = GetAttrText(reply, "PROFILE");
            FQivP->authid = GetAttrText(reply, "id");
            result = true;
        }
        QString host, error;
        // The error is not used: when the name does not resolve, the address stays empty and the
        // log-on record carries it so.
        GetWorkstationAddress(host, address, error);
    }

    QString reason;
    FQivPService->Login(QString::fromLatin1(QivPServiceAccount), QString::fromLatin1(QivPServiceAccount), reason);

    // The log-on record is for despatchers the server let in only.
    if (result) {
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node logon = FQivP->xml.document_element().append_child("logon");
        SetAttrText(logon, "username", uname);
        SetAttrText(logon, "ip", address);
        // Not recorded is no reason to keep the despatcher out, nor to stop
        // him with a box at every log-in: it goes to the program's log.
        const TReplyJudgement j =
            SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        if (!j)
            qWarning("The log-on of %s was not recorded on the server: %s", qUtf8Printable(uname),
                     qUtf8Printable(j.reason));
    }
    return result;
}

// Puts the chosen company's ports and address into the shared settings before the setup window
// opens, as AttemptLogin does before connecting. With no company chosen they are left alone.
void TFLogin::SpeedButton1Click()
{
    if (!companies.isEmpty()) {
        if (const tcompany *c = SelectedCompany()) {
            FIPMPort = QString::number(c->fipm);
            QivPPort = QString::number(c->qivp);
            ServerAddress = c->ip;
        }
    }
    ShowSetup();
}

void TFLogin::SpeedButton2Click()
{
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to reset all the window size information?")))
        return;
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(QStringLiteral("\\Software\\Calvane"), false)) {
        const tcompany *c = SelectedCompany();
        // RegistrySuffix is still empty while the window is open, so the suffix comes from the
        // chosen entry: "North" gives the key "DespatchNorth", no company gives "Despatch".
        reg.DeleteKey(QStringLiteral("Despatch") + (c ? c->setting : QString()));
        reg.CloseKey();
    }
    ShowInformationMessage(QStringLiteral("All window size information has been reset to defaults"));
}

void TFLogin::StatusStep()
{
    // The loading runs inside done(), so the label is repainted at once instead of waiting for the
    // event loop. Two steps after "Initialising ." the line ends in five dots.
    StatusText->setText(StatusText->text() + QStringLiteral(".."));
    StatusText->repaint();
    RunPendingEvents();
}

bool TFLogin::FormCloseQuery()
{
    // Must run before the box is hidden below, as its visibility is part of the test. A single
    // entry counts although its box is hidden; with an empty list the suffix stays cleared.
    if (CompanyName->isVisible() || companies.size() == 1) {
        if (const tcompany *c = SelectedCompany()) {
            RegistrySuffix = c->setting;
            // The theme switch stores the choice under the company's own key:
            // read back from there, or a restart would lose it.
            if (const auto theme = StoredThemeChoice())
                CurrentTheme = *theme;
        }
    }
    LoadChannelSettings();
    username->hide();
    Edit2->hide();
    CompanyName->hide();
    Label3->hide();
    // Lets the hidden fields disappear from the screen before the loading begins.
    RunPendingEvents();
    SpeedButton1->hide();
    StatusText->setText(QStringLiteral("Initialising ."));

    TStartOfDayProgress progress;
    progress.step = [this] { StatusStep(); };
    // Replaces the whole line; the dots of later steps are added to the new text.
    progress.text = [this](const QString &text) {
        StatusText->setText(text);
        StatusText->repaint();
    };
    if (!RunStartOfDay(progress)) {
        ShowErrorMessage(QStringLiteral("Failed to load driver information from Qiv"));
        return false;
    }
    return true;
}

// accept() and reject() both end here, which makes it the one place to put the loading between a
// successful log-in and the closing. Only an accepted result loads.
void TFLogin::done(int result)
{
    // The loading pumps events; a second close meanwhile is not taken.
    if (m_loading)
        return;
    if (result == QDialog::Accepted) {
        m_loading = true;
        // The changed result is what exec() returns, so DoLogin reports a failed load as no
        // log-in.
        if (!FormCloseQuery())
            result = QDialog::Rejected;
        m_loading = false;
    }
    QDialog::done(result);
}

bool DoLogin()
{
    TFLogin window;
    window.Edit2->show();
    window.username->show();
    window.StatusText->clear();
    window.setWindowTitle(QStringLiteral("Trevalo"));
    window.username->setText(QStringLiteral("Username"));
    window.uname.clear();
    window.passwd.clear();
    window.failures = 0;
    window.DebugVersion->hide();

    window.ReadCompanyList();
    // The box is offered only when there is a choice. For a single entry SelectedCompany does not
    // need a selected line.
    if (window.companies.size() > 1) {
        window.CompanyName->setCurrentIndex(0);
    } else {
        window.CompanyName->hide();
        window.Label3->hide();
        window.CompanyName->setCurrentIndex(-1);
    }
    // Cleared so that the suffix of an earlier log-in does not remain when no company is chosen
    // this time.
    RegistrySuffix.clear();

    TFLogin::Current = &window;
    const bool ok = window.exec() == QDialog::Accepted;
    TFLogin::Current = nullptr;
    if (ok) {
        OperatorName = window.uname;
        LoginUserName = window.uname;
        // The hidden box keeps its index, so the choice can still be read after closing. The name
        // is copied, as the entry goes with the window.
        const tcompany *c = window.SelectedCompany();
        LoginCompanyName = c ? c->name : QString();
        // User "ann" at company "North" gives "North Qiv: ann"; without a company it is "Qiv :
        // ann".
        ApplicationTitle = c ? c->name + QStringLiteral(" Qiv: ") + window.uname
                             : QStringLiteral("Qiv : ") + window.uname;
    }
    return ok;
}

void GetWorkstationAddress(QString &hostName, QString &address, QString &error)
{
    address.clear();
    error.clear();
    hostName = QHostInfo::localHostName();
    // This lookup blocks until it is answered or fails, and the window does not respond meanwhile.
    const QHostInfo info = QHostInfo::fromName(hostName);
    if (info.error() != QHostInfo::NoError) {
        error = info.errorString();
        return;
    }
    // IPv6 addresses are passed over. A name that has no others leaves both address and error
    // empty, so an empty error does not prove that an address was found.
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a.toString();
            return;
        }
    }
}
