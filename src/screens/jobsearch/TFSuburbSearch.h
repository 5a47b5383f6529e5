#pragma once
// The suburb search pop-up: a borderless list of suburbs under an edit, in
// name order, that follows what is typed and hands the accepted suburb (Enter
// or a double click) to its callback. A leading "+" widens the list from the
// company's own suburbs to every suburb of its table.
#include "core/Suburbs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;

using PSuburbSearchCallback = std::function<void(QLineEdit *edit, const TSuburbPtr &suburb)>;

class TFSuburbSearch : public QWidget {
    Q_OBJECT
public:
    explicit TFSuburbSearch(QWidget *owner = nullptr);

    // Fills the list with the company's own suburbs (comp 0), by name.
    void InitSearch(int company, bool forceValidSelection, PSuburbSearchCallback callback);
    // Hidden: shows the list under the edit and searches; visible: moves the
    // selection for the edit's text.
    void RunSearch(QLineEdit *edit);
    void HideSearch();

    // The suburbs of the list's rows, in row order.
    QList<TSuburbPtr> SuburbSearchList;
    QListWidget *StringGrid = nullptr;
    // The selected row (-1 none).
    int currentRow() const;
    // The suburb of the selected row, or null.
    TSuburbPtr currentSuburb() const;
    // Enter or a double click: the callback, then hidden.
    void Accept();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fill(bool wide);
    int m_company = 0;
    bool m_force = false;
    bool m_wide = false;
    PSuburbSearchCallback m_callback;
    QPointer<QLineEdit> m_edit;
};
