#pragma once
// The "SMS Customer" window: texts the customer of one manifest job, or the
// customers of a manifest's deliveries (and pick-ups when ticked), from a
// template whose placeholders are filled per job; held until the site's SMS
// hours, or until a picked time. Keeps the server's template store.
#include "core/UnreadFileGuard.h"
#include "screens/manifest/ManifestSMSTemplates.h"

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TListJob;

class TFManifestSendSMS : public QDialog {
    Q_OBJECT
public:
    explicit TFManifestSendSMS(QWidget *parent = nullptr);
    ~TFManifestSendSMS() override;

    // The opening of the window: copies of the rows (list mode) or of the one
    // job, the bold description, the templates and the first job.
    void Open(const QList<std::shared_ptr<TListJob>> *jobs, const TListJob *job, const QString &description);

    void ShowCurrentJob();
    void UpdateSendTime();
    void SendSMSClick();
    // Writes the list as the server's file; false when it was not stored.
    // A file that could not be read is replaced only when the despatcher
    // agrees.
    bool SaveTemplates();
    int SendCount() const;

    QList<std::shared_ptr<TListJob>> myJobList;
    std::unique_ptr<TListJob> oneJob;
    int currentJob = 0;
    double PrefSendTime = 0;
    TTemplateList templates;

    QLabel *description = nullptr;
    QComboBox *templateList = nullptr;
    QPushButton *btnSaveTemplate = nullptr, *btnDeleteTemplate = nullptr;
    QLineEdit *replyTo = nullptr, *subjectLine = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *exampleText = nullptr;
    QLabel *TLength = nullptr, *ELength = nullptr;
    QPushButton *btnPrev = nullptr, *btnNext = nullptr;
    QLabel *jobLbl = nullptr, *suburbLbl = nullptr, *ref1Lbl = nullptr, *ref2Lbl = nullptr;
    QList<QPushButton *> wildcards;
    QCheckBox *chkPickups = nullptr, *chkSendAt = nullptr;
    QDateEdit *sendDate = nullptr;
    QTimeEdit *sendTime = nullptr;
    QLabel *sendtimelbl = nullptr;
    QPushButton *btnSend = nullptr, *btnCancel = nullptr, *btnImport = nullptr, *btnExport = nullptr;

private:
    // Why the server's template file could not be read at the opening (none
    // when it was read, or replaced since with the despatcher's leave).
    TUnreadFileGuard m_templatesFile{QString::fromLatin1(SmsTemplatesFile), QStringLiteral("SMS templates"),
                                     QStringLiteral("template file"), QStringLiteral("templates listed here")};
    void TemplateChosen(int index);
    void SaveNewTemplate();
    void DeleteTemplate();
    void ExportTemplates();
    void ImportTemplates();
    void MemoChanged();
    void ShowExample(const QString &text);
    void InsertWildcard(const QString &name);
    bool SendOne(const TListJob &job, QString &error);
    bool m_admin = false;
};

// The window for the rows of a manifest (list mode) or one job.
void ShowManifestSMS(const QList<std::shared_ptr<TListJob>> *jobs, const TListJob *job, const QString &description);
