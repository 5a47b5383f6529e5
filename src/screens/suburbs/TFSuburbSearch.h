#pragma once
// The suburb search pop-up: a borderless list under a suburb edit that follows
// what is typed. Its rows are the entries of the shared SuburbList in order;
// it keeps no list of its own. The selection moves to the first suburb whose
// name starts with the text (or, in postcode search, the first postcode at or
// above the number). A leading "+" widens the list from the company's own
// suburbs to every site's. Enter or a double click hands the row's suburb to
// the callback; Escape hides.
#include "core/Suburbs.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTableView;
class TSuburbSearchModel;

using PSuburbSearchCallback = std::function<void(QLineEdit *edit, const TSuburbPtr &suburb)>;

class TFSuburbSearch : public QWidget {
    Q_OBJECT
public:
    explicit TFSuburbSearch(QWidget *owner = nullptr);

    // The desktop the pop-up keeps within; tests may replace it.
    static std::function<QRect()> Desktop;

    // Lists the company's own suburbs by name; the current row is kept.
    void InitSearch(int company, bool forceValidSelection, PSuburbSearchCallback callback);
    // Orders the list by postcode (abbreviation at a US site); nothing when
    // it already is.
    void SetPostcodeSearch();
    // Orders the list by name again after SetPostcodeSearch.
    void SetNameSearch();
    // The grid's rows follow SuburbList again.
    void RePopulateGrid();
    // Hidden: shows the list under the edit and searches; visible: moves the
    // selection for the edit's text.
    void RunSearch(QLineEdit *edit);
    void HideSearch();
    // Places the pop-up under its edit (above it near the desktop's bottom);
    // without force only while shown.
    void Move(bool force);
    // The callback with the current row's suburb, then hidden.
    void AcceptSelection();

    QTableView *StringGrid = nullptr;
    // The current grid row (0 before any search).
    int currentRow() const { return m_row; }
    // The SuburbList entry at the current row, or null.
    TSuburbPtr currentSuburb() const;
    // Selects a row and scrolls it into view.
    void selectRow(int row);

    QPointer<QLineEdit> MyControl;
    bool forceValid = false;
    bool postcodeSearch = false;
    bool allSuburbs = false;
    PSuburbSearchCallback scallback;
    int comp = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Refills SuburbList for the "+" of the edit's text and returns the text
    // to search for; repopulate: always, or only when the list changed.
    QString ChooseList(QLineEdit *edit, bool alwaysRepopulate);
    void SetWidths();
    TSuburbSearchModel *m_model = nullptr;
    int m_row = 0;
};
