#pragma once
// "Query Job": the despatcher raises a new query about a job: a question to
// bookings (Send), a note only logged with the job (Just Log), or a question
// to the job's driver that also goes to his device (Forward). The text is
// typed or built from canned phrases on F1 … F12; some phrases open a second
// set of phrases on the same keys.
//
// The dialog works on its own copy of the job (the caller's is untouched).
#include "core/DateHelpers.h"
#include "frames/queries/TQuery.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDCRequest;
class TDialogFields;
class TQivJob;
class TStop;

// One canned phrase of a function key and the phrases it opens (none for a
// site's own text).
struct TQueryPhrase {
    QString text;
    std::shared_ptr<const QStringList> next;
};
using TQueryPhrases = std::vector<TQueryPhrase>;

// The twelve top-level phrases: a site's layout text for key n when it has
// one (no second level), else the built-in phrase with its second level.
TQueryPhrases BuildQueryPhrases();

class TFQueryJob : public QDialog
{
    Q_OBJECT
public:
    explicit TFQueryJob(QWidget *parent = nullptr);
    ~TFQueryJob() override;

    // Takes a copy of the job; false when it has fewer than two stops (the
    // dialog is then not shown).
    bool SetJob(const TQivJob &job);
    // Top-left at (x, y), kept 30 pixels above the screen's bottom and inside
    // its width.
    void Place(int x, int y);
    void FormShow();

    // The keys show and take `list`; null blanks the captions and keeps the
    // list the keys take from.
    void ShowFunctionKeys(const TQueryPhrases *list);
    void ShowFunctionKeys(const QStringList &list);
    // Key Fn (1 … 12) released.
    void FunctionKey(int n);

    // The query's day for Send (the booking date when booked) and for Just
    // Log and Forward (the booking date only when later than the job day).
    TDateTime SendDay() const;
    TDateTime LogDay() const;

    void Button1Click();           // Send
    void Button3Click();           // Just Log
    void ForwardClick(bool close); // Button4 (false) / Button5 (true)

    // ---- State ----
    std::unique_ptr<TQivJob> j;
    const TStop *pstop = nullptr;
    const TStop *dstop = nullptr;
    const TQuery *replyQuery = nullptr;
    bool f7option = false;
    TQueryPhrases queries;
    // What the keys take from: a top-level list or a second-level one.
    const TQueryPhrases *showTop = nullptr;
    QStringList showSecond;

    // ---- Components ----
    QLabel *JobNumber = nullptr, *JobDate = nullptr, *SuburbName = nullptr, *AddressDetails = nullptr,
           *DSuburbName = nullptr, *DAddressDetails = nullptr;
    std::array<QLabel *, 12> labels{};
    QPlainTextEdit *query = nullptr;
    QPushButton *Button1 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr, *Button2 = nullptr;

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    QString Memo() const;
    // "tooptr" (and "id") of the query answered, when there is one.
    void AddReplyTo(TDCRequest &r) const;
    // Sends, shows a failure, turns the button back on and closes once sent
    // (a refused query stays open).
    void SendAndClose(TDCRequest &r, QPushButton *button);
    void AddPhrase(const QString &phrase);
    void SavePosition();

    std::unique_ptr<TDialogFields> m_fields;
    bool m_saved = false;
};

// The entry of ScreenServices.ShowQueryJob: nothing for a null job.
void ShowQueryJob(int x, int y, TQivJob *job, TQuery *query);
