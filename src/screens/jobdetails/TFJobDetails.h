#pragma once
// The older "Job Details" window: one job on a simpler page than the job
// details frame (header, customer and references, the pick-up and delivery
// stops with their signatures and stop times, price and times, notes). It
// asks the "booking" module for the job with STATUS and builds the page from
// the reply. A request that finds its link busy waits and is sent once by
// the RefreshJob timer when the link is free.
//
// Its images live in a private folder of its own (0700); every text of the
// reply is escaped before it joins the page.
#include "core/DateHelpers.h"

#include <QStringList>
#include <QWidget>

#include <memory>

#include <pugixml.hpp>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QTimer;
class QToolButton;
class QWebEngineView;
class TFQivP;
class TQivJob;

struct TOldJobPageOptions {
    bool references = true;
    bool pricing = true;
    bool signatures = true;
    bool notes = true;
    bool times = true;
};

// The page of one "booking" element; `sigids` receives the signature ids in
// page order. `folder` holds the signature files.
QString BuildOldJobPage(const pugi::xml_node &booking, const TOldJobPageOptions &options, const QString &folder,
                        QStringList *sigids);

class TFJobDetails : public QWidget {
    Q_OBJECT
public:
    explicit TFJobDetails(QWidget *owner = nullptr);
    ~TFJobDetails() override;

    // ---- Components ----
    QFrame *LMDPanelFill1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QDateEdit *Edit2 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QFrame *OptionsPanel = nullptr;
    QToolButton *LMDSpeedButton1 = nullptr, *LMDSpeedButton2 = nullptr;
    QCheckBox *OptionReferences = nullptr, *OptionPricing = nullptr, *OptionSignatures = nullptr,
              *OptionWeightPieces = nullptr, *OptionNotes = nullptr, *OptionTimes = nullptr,
              *OptionModButtons = nullptr, *OptionDisplayVertical = nullptr;
    QFrame *ModButtonPanel = nullptr;
    QToolButton *LMDSpeedButton3 = nullptr, *LMDSpeedButton4 = nullptr;
    QWebEngineView *WB = nullptr;
    QTimer *RefreshJob = nullptr;

    // ---- State ----
    int pendingJobno = 0;
    TDateTime pendingDate = 0;
    int lastJobno = 0;
    TDateTime lastDate = 0;
    QStringList lines;
    QStringList sigids;
    std::unique_ptr<TQivJob> job;
    TFQivP *link = nullptr;

    // By day number (or "yyyymmdd" above 20000000).
    void ShowJob(int jobno, int jobday, TFQivP *connection, bool force);
    void ShowJobOnDate(int jobno, TDateTime date, TFQivP *connection, bool force);
    // As ShowJobOnDate, for the window as it stands: the page of its own
    // refreshes (a note added, the fees changed, a page option) is loaded
    // without showing the window, which the despatcher may have closed
    // while the request that refreshes it waited.
    void LoadJobOnDate(int jobno, TDateTime date, TFQivP *connection, bool force);
    void OldJobDetailsReply();
    void RefreshJobTimer();
    // The page last handed to the browser.
    QString pageText() const { return m_page; }
    QString PrivateFolder();

    void SpeedButton2Click();
    void LMDSpeedButton1Click();
    void LMDSpeedButton3Click();
    void LMDSpeedButton4Click();
    void OptionReferencesChange();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void SetPage(const QString &html);
    void DeleteSigFiles();
    QString m_page;
    QString m_folder;
};

// Shows the one older job details window with no job.
void ShowOldJobDetails();
TFJobDetails *OldJobDetailsWindow();
void RegisterOldJobDetails();
