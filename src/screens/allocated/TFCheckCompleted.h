#pragma once
// "Completed Job Check": the completed jobs to go through, correct and mark
// as checked (costed). Marking sends the job command "mask" (mask "set",
// mode "jobcosted"); a job whose booking flags hold the costed mark "o" leaves
// the list when the completed list pushes it again (unless "Show All Jobs" is
// ticked). Not modal; at most one (ShowCompletedCheck).
//
// Items keep their job's key (book, bday) and find the completed list's row
// again whenever they are written, sorted or acted on.
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TListJob;

// Costed: the booking flags hold the lower-case "o".
bool JobIsCosted(const TListJob &job);
// The "Rate" column: the rate, then " f" (flag "F") or else " ret" (flag "R").
QString CheckRateText(const TListJob &job);
// Sort comparison of an order (0 sorts like 12): < 0, 0, > 0.
int CheckCompare(const TListJob &a, const TListJob &b, int order);

// The list's columns of the client, the pick-up and delivery companies and
// suburbs, and the rate.
constexpr int CheckColClient = 1;
constexpr int CheckColFromCompany = 3;
constexpr int CheckColFrom = 4;
constexpr int CheckColToCompany = 5;
constexpr int CheckColTo = 6;
constexpr int CheckColRate = 7;
// The "mask" request; false (after the error box) when it failed.
bool MarkJobCosted(const TListJob &job);

class TFCheckCompleted : public QDialog
{
    Q_OBJECT
public:
    explicit TFCheckCompleted(QWidget *parent = nullptr);
    ~TFCheckCompleted() override;

    // The open window, or null.
    static TFCheckCompleted *Instance();

    static bool CompletedCheckJobListEvent(int code, void *obj, int book, int bday, TListJob *job);
    void RefillCheckList();
    void FillCheckItem(const TListJob &job, QTreeWidgetItem *item);
    // Widens the client, company, suburb and rate columns to their texts
    // (and the window with them) until the despatcher sizes them.
    void FitNames();
    bool Shows(const TListJob &job) const;
    QTreeWidgetItem *ItemOf(int book, int bday) const;
    TListJob *SelectedJob() const;
    void ColumnClick(int column);
    void SortList();

    void Button7Click();  // "Modify"
    void Button8Click();  // "Job Times"
    void Button1Click();  // "Mark As Costed"
    void ListClick();
    void ListDblClick();

    int order = 0;
    QCheckBox *ShowAllJobs = nullptr;
    QTreeWidget *CompletedJobList = nullptr;
    QPushButton *Button7 = nullptr;
    QPushButton *Button8 = nullptr;
    QPushButton *Button1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_listening = false;
    void StopListening();
};

// Creates the window when there is none and shows it.
void ShowCompletedCheck();
// Registers ShowCompletedCheck with the screen entry routines.
void RegisterCompletedCheckScreen();
