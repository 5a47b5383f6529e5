#pragma once
// The rate pop-up: a small list of the customer's rates (code, description)
// that drops down under a service-code edit while the despatcher types. Each
// change of the edit's text moves the selection to the first rate whose code
// begins with (or sorts after) the text; Enter or a double click hands the
// selected rate to the host through its callback.
//
// Host protocol: create the pop-up on the first change of the code edit, call
// InitSearch once and RunSearch on every change (Down arrow gives the pop-up
// the focus); on leaving the edit call HideSearch and delete the pop-up; when
// the host window moves call Move(false).
#include "model/OwnedList.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include <QLineEdit>
class QTableWidget;
class TRate;

using PRateSearchCallback = std::function<void(QLineEdit *edit, const TRate &rate)>;

class TFRateSearch : public QWidget {
    Q_OBJECT
public:
    explicit TFRateSearch(QWidget *parent = nullptr);
    ~TFRateSearch() override;

    // Stores the callback and lists the rates sorted by code (case folded).
    // The pop-up sorts its own list of the rates, keeping equal codes in the
    // customer's order, and leaves the customer's list as it is; the rates
    // must outlive the pop-up.
    void InitSearch(bool forceValidSelection, const TOwnedList<TRate> &rl, PRateSearchCallback callback);
    // Hidden: shows the list under the edit, selection unchanged, the focus
    // left in the edit. Shown: moves the selection for the edit's text.
    void RunSearch(QLineEdit *edit);
    // Hides the list when it is visible.
    void HideSearch();
    // Puts the list under its edit again (always when forced, else only while
    // it is visible); it opens above the edit at the bottom of the desktop and
    // keeps its right edge on the desktop.
    void Move(bool force);
    // Hands the selected rate to the callback (nothing when there are no rates);
    // without a callback the list hides itself.
    void AcceptSelection();

    // The rate of the selected row, null for none; the grid and the rates in
    // list order (tests).
    const TRate *SelectedRate() const;
    int SelectedRow() const;
    QTableWidget *grid() const { return StringGrid; }
    const std::vector<const TRate *> &rates() const { return ratelist; }
    QLineEdit *control() const { return MyControl; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetColumnWidths();
    void SelectRow(int row);

    QTableWidget *StringGrid = nullptr;
    QPointer<QLineEdit> MyControl;
    bool forceValid = false;
    std::vector<const TRate *> ratelist;
    PRateSearchCallback scallback;
};
