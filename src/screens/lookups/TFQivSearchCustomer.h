#pragma once
// The customer search: finds a customer account on the server by code, name
// or phone while the despatcher types (a partial match by the server's search
// module, at most ten asked for) and hands back the chosen code and name.
// A search goes out 200 ms after the first key of a burst (and once 200 ms
// after showing), for the edit that has the focus.
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <pugixml.hpp>

class QLineEdit;
class QStatusBar;
class QTableWidget;

class TFQivSearchCustomer : public QDialog {
    Q_OBJECT
public:
    // key: 116 code search, 117 name search, 118 phone search; edit (may be
    // null) seeds the search and receives the chosen code.
    TFQivSearchCustomer(QLineEdit *edit, const QString &clno, const QString &name, int key,
                        QWidget *parent = nullptr);

    QLineEdit *CustomerCode = nullptr;
    QLineEdit *CustomerName = nullptr;
    QLineEdit *CustomerPhone = nullptr;
    QTableWidget *SearchList = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QTimer SearchTimer;

    QString Clno;
    QString CName;
    int k = 0;

    // The "search" section of a reply document: the first child element named
    // "search" of the root named "qiv" (names in any case); none when absent.
    static pugi::xml_node SearchSection(const pugi::xml_document &reply);
    // The search request under the root: type, field, value (trimmed, upper
    // case), kind and limit.
    static void BuildSearchRequest(pugi::xml_node root, const QString &field, const QString &value);
    // The grid from a search section: one row per customer read (at most
    // MaxRows), one empty row when there is none.
    void LoadCustomers(const pugi::xml_node &section);
    // Widens the columns to the customers listed (and the dialog with them).
    void FitColumns();
    void SearchTimerTimer();
    // Searches sent so far (the number of requests that went out).
    int searchesSent() const { return sent_; }

    static constexpr int MaxRows = 100;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CopyRowToEdits();
    bool HandleKey(QKeyEvent *event, QObject *watched);
    QPointer<QLineEdit> edit_;
    bool shown_ = false;
    int sent_ = 0;
};

// The entry routine: false at once for a key other than 116..118; true with
// the chosen customer's code and name when the dialog closes with OK.
bool SearchCustomer(QLineEdit *edit, QString &clno, QString &name, int key);
