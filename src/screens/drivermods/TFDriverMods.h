#pragma once
// The "Driver Modifications" window: the extra charges drivers recorded
// against jobs, of one day or of every day, each shown with who authorised
// it and its job as a page; the job opens in the job-modify dialog to change
// its fees, modifications are deleted, and the list is printed. One window at
// a time, not modal; closing it destroys it. Every request goes over the
// main link, which pumps events while it waits: a selection made meanwhile
// waits as the pending display until the link is free.
#include "core/DateHelpers.h"
#include "core/SharedRecords.h"

#include <QPointer>
#include <pugixml.hpp>
#include <QTreeWidgetItem>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWebEngineView;
class TQivJob;

// A list row and the modification it owns.
class TDriverModItem : public QTreeWidgetItem
{
public:
    explicit TDriverModItem(const TDrivMods &m);
    TDrivMods mod;
};

class TFDriverMods : public QWidget
{
    Q_OBJECT
public:
    explicit TFDriverMods(QWidget *parent = nullptr);
    ~TFDriverMods() override;

    void StartupTimer();
    void ReloadClick();
    // The details panel for a modification (none: cleared).
    void ShowMod(const TDrivMods *dr);
    void ShowJob(const TDrivMods *dr, int jobno, TDateTime jobday);
    void RefreshJobTimer();
    // Fetches the signature image and returns the block naming who signed.
    QString ShowSignature(int id, const QString &name);
    void SetContent(const QString &html);
    // The job request's reply: the job and its page.
    // Builds the job's page from a `booking` reply; false when the reply holds
    // no job.
    bool BuildDriverModJobHtml(pugi::xml_document *document);
    void DriverModButtonClick();
    void DeleteClick();          // "&Delete": the focused modification
    void DeleteSelectedClick();  // every selected row
    void PrintClick();
    void ExportClick();          // the printed list's rows as CSV or text
    // Every row of the list, in list order.
    std::vector<TDrivMods> ListedMods() const;
    void ShowAllDatesClick();
    TDriverModItem *Item(int row) const;
    // The window's own folder for the page and signature images.
    QString PrivateFolder();

    QCheckBox *ShowAllDates = nullptr;
    QDateEdit *ModDate = nullptr;
    QToolButton *ReloadButton = nullptr;
    QPushButton *DeleteSelected = nullptr;
    QToolButton *PrintButton = nullptr;
    QToolButton *ExportButton = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QLabel *AuthHeading = nullptr;
    QLabel *ModChangeType = nullptr;
    QLabel *ModDescLabel = nullptr;
    QLabel *ModAmountLabel = nullptr;
    QLineEdit *ModDesc = nullptr;
    QLineEdit *ModAmount = nullptr;
    QPushButton *driverModButton = nullptr;
    QPushButton *DeleteButton = nullptr;
    QWebEngineView *WB = nullptr;
    QTimer *Startup = nullptr;
    QTimer *RefreshJob = nullptr;

    int currentBook = 0;
    TDateTime currentBDay = 0;
    TDrivMods currentDr;
    int pendingJobNo = 0;
    TDateTime pendingDate = 0;
    TDrivMods pendingDr;
    std::unique_ptr<TQivJob> myJob;
    QString sigLine;
    QString pageHtml;     // the page last written (tests)
    int jobRequests = 0;  // job requests sent (tests)

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool Delete(const std::vector<TDriverModItem *> &items);
    QString folder;
};

extern QPointer<TFDriverMods> FDriverMods;
void ShowDriverMods();
void RegisterDriverModsScreen();
