#pragma once
// The log-in window: offers the companies of the local company list, takes the
// user name and then the password in one field, verifies them with the
// server, opens the service session of the second link, records the log-on
// and, when it closes with OK, loads the start-of-day data with a row of
// progress dots. DoLogin runs it.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

// One entry of the company list "despatchsystems.xml".
class tcompany
{
public:
    QString name;
    QString ip;       // the address, or the host name when no address was given
    QString setting;  // registry suffix of the company
    int fipm = 0;
    int qivp = 0;
};

class TFLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TFLogin(QWidget *parent = nullptr);
    ~TFLogin() override;

    // ---- Components ----
    QLabel *username;          // prompt: "Username" or "Password"
    QLineEdit *Edit2;          // the entry field
    QComboBox *CompanyName;
    QLabel *Label3;            // "Company"
    QLabel *StatusText;
    QLabel *Label1;            // version
    QLabel *versionLabel;
    QPushButton *btnUpdate;
    QLabel *DebugVersion;
    QToolButton *SpeedButton1; // Configure
    QToolButton *SpeedButton2; // Reset despatch window sizes
    QTimer *versionCheck;

    // ---- Fields ----
    QString uname;
    QString passwd;
    int failures = 0;
    QList<tcompany> companies;  // one per line of CompanyName

    // Reads "despatchsystems.xml" of the current folder into the company list.
    void ReadCompanyList(const QString &path = QStringLiteral("despatchsystems.xml"));
    // The company that counts as chosen: the selected line, or the only entry
    // when the list holds one; null when none.
    const tcompany *SelectedCompany() const;

    bool AttemptLogin(QString &message);
    void SpeedButton1Click();
    void SpeedButton2Click();
    // The Enter/Escape handling of the window (key preview).
    void FormKeyPress(int key);

    // The window open in DoLogin, or null (tests drive it).
    static TFLogin *Current;
    // The update check's handler, run once 100 ms after the window shows, and
    // the Update button's; filled by the update check.
    static std::function<void(TFLogin *)> VersionCheckHandler;
    static std::function<void(TFLogin *)> UpdateHandler;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    bool FormCloseQuery();
    void StatusStep();
    void versionCheckTimer();
    void BackToUserName();

    bool m_loading = false;  // the start-of-day loading is running
};

// The arguments the program started with (without the program name); a
// log-in attempt without a company list re-reads the workstation settings
// with them.
extern QStringList LoginArguments;

// Runs the log-in window; true when the despatcher is logged in and the
// start-of-day data is loaded.
bool DoLogin();

// The workstation's host name and the first IPv4 address of that name as four
// decimal numbers; the address stays empty when the name does not resolve.
void GetWorkstationAddress(QString &hostName, QString &address, QString &error);
