#pragma once
// The job details frame: one job in full as an HTML page in an embedded
// browser, a collapsible panel of display options, a strip of job action
// buttons, the attachments and assets panels and a title bar of buttons.
// Hosted by the main window (layout element "jobdetails") and the floating
// "Job Details" window; driven through its hooks (JobDetailsCreate ...).
//
// The page is written to "page.html" in the frame's private folder (UTF-8
// with a byte-order mark) and loaded from there, beside the signature, photo
// and face images it names. The private folder is a sub-folder of a
// per-process temporary folder readable only by this user.
//
// The job's buttons belong to the job actions (they only show and hide here).
#include "core/SharedRecords.h"
#include "frames/jobdetails/JobPage.h"
#include "shell/FrameRegister.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWebEngineView;
class TFQivP;
class TListJob;
class TQivJob;

class TframeJobDetails : public QWidget, public TFrameCalls {
    Q_OBJECT
public:
    explicit TframeJobDetails(QWidget *owner);
    ~TframeJobDetails() override;

    // ---- Components ----
    QFrame *Panel9 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *btnEmail = nullptr, *btnSMS = nullptr, *HubSelect = nullptr, *sbSplitJob = nullptr,
                *TollAuthBtn = nullptr, *btnShowImages = nullptr, *btnPrintPdf = nullptr, *btnProject = nullptr,
                *btnJobQueries = nullptr, *btnQuickPrintLabel = nullptr, *btnPrintLabel = nullptr;
    QFrame *OptionsPanel = nullptr;
    QToolButton *LMDSpeedButton1 = nullptr, *LMDSpeedButton2 = nullptr, *btnManualEmail = nullptr,
                *SpeedButton1 = nullptr, *barcodeSearchbtn = nullptr;
    QLineEdit *Edit1 = nullptr;
    QDateEdit *Edit2 = nullptr;
    QLineEdit *barcodeSearch = nullptr;
    QCheckBox *OptionReferences = nullptr, *OptionShowChecklists = nullptr, *OptionShowBarcodes = nullptr,
              *OptionNotes = nullptr, *OptionShowAssets = nullptr, *OptionPricing = nullptr,
              *OptionShowBadRatings = nullptr, *OptionBiggerPrice = nullptr, *OptionBiggerDims = nullptr,
              *OptionBiggerAddress = nullptr, *OptionBiggerPhone = nullptr, *OptionBiggerDriver = nullptr,
              *OptionDisplayVertical = nullptr, *OptionTimes = nullptr, *OptionSignatures = nullptr,
              *OptionWeightPieces = nullptr, *OptionModButtons = nullptr, *jobsOnMap = nullptr,
              *OptionShowFiles = nullptr, *OptionAllocDetails = nullptr, *OptionShowQty = nullptr;
    QSpinBox *OptionFontSize = nullptr, *OptionPhotoSize = nullptr;
    QFrame *ModButtonPanel = nullptr;
    QToolButton *CustomerBtn = nullptr, *DriverBtn = nullptr, *actionBtn = nullptr, *DelayBtn = nullptr,
                *LMDSpeedButton6 = nullptr, *DespatchNoteBtn = nullptr, *eventCodeBtn = nullptr,
                *LMDSpeedButton7 = nullptr, *modifyStopTimes = nullptr, *ATLButton = nullptr,
                *LMDSpeedButton5 = nullptr, *btnGiveBack = nullptr, *LMDSpeedButton3 = nullptr,
                *LMDSpeedButton4 = nullptr;
    QWebEngineView *WB = nullptr;
    QFrame *Panel5 = nullptr;
    QListWidget *ListView1 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QFrame *Panel7 = nullptr;
    QTreeWidget *ListView2 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QTimer *RefreshJob = nullptr;

    // ---- State ----
    int pendingJobno = 0;
    TDateTime pendingDate = 0;
    int pendingServarea = 0;
    QString pendingMask;
    bool pendingFromDocket = false;
    int OptionsPanelWidth = 256;
    QStringList sl;
    QStringList sigfiles;
    QStringList photofiles;
    std::unique_ptr<TQivJob> myJob;
    TFQivP *qivp = nullptr;
    TFQivP *qivpphoto = nullptr;
    TDateTime qivpbusy = 0;
    int currentBook = 0;
    TDateTime currentBDay = 0;
    TDateTime currentBookday = 0;
    int currentDriver = 0;
    QString currentMask;
    bool currentFromDocket = false;
    int currentSa = 0;
    bool currentShowDriver = false;
    bool forceSignatures = false;
    bool busy = false;
    int imageCount = 0;
    QList<TAttachDetail> attachments;  // data of ListView1's items, in order

    // Replay intervals (ms) of a deferred show: an edit dialog open, a
    // request outstanding. Tests shorten the first.
    int editDialogReplayMs = 5000;
    int busyReplayMs = 10;

    // ---- Operations ----
    void JobDetailsCreate(QWidget *parent);
    void JobDetailsDestroy();
    void JobDetailsRefresh();
    bool JobDetailsKeypress(QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift);
    void JobDetailsShowJob(TListJob *ljp, bool forceRefresh, bool fromDocket);
    void JobDetailsShowJobByNo(int book, int bday, bool forceRefresh);

    void ShowJob(int jobno, int jobday, int servArea, const QString &mask, TFQivP *connection, bool force,
                 bool showdriver, bool nopredisplay, bool fromdocket);
    void ShowJobOnDate(int jobno, TDateTime jobday, int servArea, const QString &mask, TFQivP *connection,
                       bool force, bool showdriver, bool nopredisplay, bool fromdocket);
    void RefreshCurrentJob() override;
    // `document` null: the reply of qivp.
    void RenderJobDetails(pugi::xml_document *document);
    void ShowBasicJob(int jobno, TDateTime jobday);
    void SetContent(const QString &str);
    void DeleteSigFiles();
    void LoadSignatures();
    void RefreshJobTimer();

    // The page options from the check boxes.
    TJobPageOptions PageOptions() const;
    // The frame's private folder (created on first use).
    QString PrivateFolder();
    // The text last handed to the browser ("" for a blank page).
    QString contentText() const { return m_content; }
    // Registry key of the frame's per-user values.
    QString RegistryKey() const;

    // Title-bar and option handlers.
    void SpeedButton2Click();
    void LMDSpeedButton1Click();
    void btnShowImagesClick();
    void Edit2UserInput(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildLayout();
    void OptionChanged(QCheckBox *box);
    void Reload(bool nopredisplay);
    void Slide(QWidget *panel, int target, int step);
    void AddAttachmentItem(TAttachDetail detail);
    bool IsOnMainScreen() const;

    QString m_content;
    QString m_folder;
    bool m_creating = false;
};

// Registers the frame's factory ("jobdetails") with the frame register.
void RegisterJobDetailsFrame();
