#pragma once
// "Event Code Entry": records a coded event against a job (a pick-up,
// delivery, proof-of-delivery or any-time code, with a description, notes
// and where the code asks for it a dollar value). A code can complete or
// cancel the job; the site's reschedule codes cancel it for rescheduling.
// The dialog sends the event itself. In manifest mode it applies one
// reschedule code to every job of a manifest.
#include "screens/jobstatus/TQivEvent.h"
#include "screens/jobtimes/TJobSideDialog.h"

#include <QList>

#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TListJob;
class TQivJob;

class TFEventCodeEntry : public TJobSideDialog
{
    Q_OBJECT
public:
    explicit TFEventCodeEntry(QWidget *parent = nullptr);
    ~TFEventCodeEntry() override;

    // One job (kept by the caller for the dialog's life).
    void SetJob(TQivJob *job);
    // Manifest mode: copies of the rows, last to first, and a job record
    // built from the first copy.
    void SetManifest(const QString &name, const QList<TListJob *> &rows);

    // Fills the panel, asks the server for the codes and sorts them into the
    // four lists; false ("Failed to get event codes for this job" shown) when
    // the server gave none: the dialog is then not shown.
    bool Prepare();

    // "Event Type :" entries.
    static const QStringList &EventTypes();

    QComboBox *ComboBox1 = nullptr;            // event type
    QComboBox *eventCode = nullptr;
    QComboBox *JobCodeDescription = nullptr;
    QPlainTextEdit *Memo1 = nullptr;           // notes, at most 250 characters
    QGroupBox *rescheduleOptions = nullptr;
    QRadioButton *rescheduleTeam = nullptr;    // "CX team or Kivra Reschedule"
    QRadioButton *rescheduleDate = nullptr;    // "Reschedule to:"
    QDateEdit *rescheduleTo = nullptr;
    QLabel *valueLabel = nullptr;
    QLineEdit *valueEntry = nullptr;

    bool manifest = false;
    QString manifestname;
    TQivJob *lj = nullptr;

    // The request "&Ok" sent last (tests).
    const pugi::xml_document &sentRequest() const { return m_sent; }

protected:
    bool accepted() override;

private:
    void ComboBox1Change();
    void eventCodeChange();
    bool valueEntryExit();
    const TQivEvent *chosenCode() const;
    bool IsRescheduleCode(const TQivEvent *e) const;
    void AddJobElement(pugi::xml_node root, int book, int bday, const TQivEvent &e, bool autocomplete,
                       bool forManifest) const;
    bool Send(const pugi::xml_document &request);

    std::unique_ptr<TQivJob> ownJob;
    std::vector<std::unique_ptr<TListJob>> jobs;
    std::vector<std::unique_ptr<TQivEvent>> events;
    std::vector<const TQivEvent *> code_pu, code_del, code_pod, code_any;
    pugi::xml_document m_sent;
};

// The dialog for one job, modal.
void EnterEventCode(TQivJob *job);
// The dialog in manifest mode for the manifest's jobs (a reschedule code for
// every job), modal.
void EnterManifestEventCode(const QString &name, const QList<TListJob *> &jobs);
