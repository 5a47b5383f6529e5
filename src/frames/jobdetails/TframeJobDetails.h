#pragma once
// The job details frame: one job in full as an HTML page in an embedded
// browser, a collapsible panel of display options, a strip of job action
// buttons, the attachments and assets panels and a title bar of buttons.
// Hosted by the main window (layout element "jobdetails") and the floating
// "Job Details" window; driven through its hooks (JobDetailsCreate ...).
//
// The page is shown under the address "page.html" or "page2.html" (in turn)
// in the frame's private folder, beside the signature, photo and face images
// it names (ShowJobPage). The private folder is a sub-folder of a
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
class QMenu;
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

    // The hooks the frame answers (FrameRegister.h).
    static const TCallbackRegister &Hooks();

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
    QMenu *HubMenu = nullptr;
    QMenu *LabelPrinterList = nullptr;
    QMenu *delayMenu = nullptr;
    QAction *AddDelaytojob1 = nullptr, *AdjustETDTimes1 = nullptr;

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
    // The job's part of the reply the shown page was built from.
    pugi::xml_document shownBooking;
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
    // The shown page built again in the theme's colours from the reply it
    // was built from (no new request).
    void ThemeChanged() override;
    // `document` null: the reply of qivp.
    void RenderJobDetails(pugi::xml_document *document);
    void ShowBasicJob(int jobno, TDateTime jobday);
    void SetContent(const QString &str);
    void DeleteSigFiles();
    void LoadSignatures();
    void RefreshJobTimer();
    // Job-list listener: a pushed change to the shown job (its row added or
    // its values replaced) shows the job again from the server, once the
    // pushes have settled for a moment.
    static bool ShownJobListEvent(int action, void *obj, int book, int bday, TListJob *item);
    // Set by a pushed change to the shown job until the job is requested
    // again: choosing the same job then reloads it instead of keeping the page.
    bool shownJobChanged = false;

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

    // ---- Job actions: box, toll, barcode, notes, fees, files, assets ----
    void HubSelectClick();
    void HubMenuPopup();
    void HubMenuClick(int n);
    void TollAuthBtnClick();
    void barcodeSearchbtnClick();
    void LMDSpeedButton3Click();
    void LMDSpeedButton4Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void btnEmailClick();
    void SpeedButton5Click();
    void sbSplitJobClick();
    void btnPrintLabelClick(QToolButton *sender);
    void eventCodeBtnClick();
    // ---- Contact, delay and time actions ----
    void CustomerBtnClick();
    void DriverBtnClick();
    void actionBtnClick();
    bool SendContactedMessage(const QString &kind, const QString &name);
    void DelayBtnClick();
    void AdjustETDTimes1Click();
    void DespatchNoteBtnClick();
    void LMDSpeedButton5Click();
    void btnGiveBackClick();
    void LMDSpeedButton6Click();
    void btnJobQueriesClick();
    void LMDSpeedButton7Click();
    void modifyStopTimesClick();
    void ATLButtonClick();
    void SpeedButton1Click();
    // ---- Labels, files and e-mail ----
    void LabelPrinterListPopup();
    void printLabelsButtonClick(int printer);
    void ListView1DblClick();
    void ListView1KeyUp(int key);
    // False when the file was refused here (a box was shown).
    bool UploadFile(const QString &filename);
    void LMDFMDrop1FMDragDrop(const QStringList &fileList);
    void ListView2SelectItem();
    void btnPrintPdfClick();
    void btnManualEmailClick();
    void LMDSpeedButton2Click();
    void btnProjectClick();
    // The body of the manual e-mail (CR LF line breaks) and its subject.
    QString ManualEmailSubject() const;
    QString ManualEmailBody() const;
    // Where the attachment's local copy goes, in OpenedFilesFolder (a free
    // name when the old copy cannot be removed).
    QString AttachmentLocalPath(const QString &filename);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildLayout();
    void OptionChanged(QCheckBox *box);
    void Reload(bool nopredisplay);
    void Slide(QWidget *panel, int target, int step);
    void AddAttachmentItem(TAttachDetail detail);
    void ConnectActions();
    QPoint ScreenPointOf(QWidget *w, bool topRight = false) const;
    bool IsOnMainScreen() const;
    // A copy of the shown job for a dialog to work on: the page is drawn
    // again whenever the server pushes a change of the job (the dialog's own
    // request among them) and frees the job it was built from, while the
    // dialog may still be open.
    std::unique_ptr<TQivJob> ShownJobCopy() const;

    QString m_content;
    QString m_folder;
    bool m_creating = false;
    QTimer *m_pushedChange = nullptr;
    bool m_listening = false;
};

// Registers the frame's factory ("jobdetails") with the frame register.
void RegisterJobDetailsFrame();
// The per-process private folder (0700) under the system temporary folder,
// removed with its contents when the program ends.
QString ProcessFolder();
// Where the attachments the despatcher opens go: a private folder (0700) of
// the process folder's, not a frame's, so that the program a file is handed
// to finds it whenever it reads it, though the window it was opened from
// went meanwhile (closed while the file came).
QString OpenedFilesFolder();
// A file name from the server or a note, cut to its last part, never a
// folder step ("attachment" when nothing is left).
QString SafeBaseName(const QString &name);
// A file the desktop would run rather than show (scripts, programs,
// launchers); such downloads are saved but never opened.
bool RunsWhenOpened(const QString &path);
