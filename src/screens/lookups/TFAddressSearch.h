#pragma once
// The frequent address search: the frequent addresses the server keeps for a
// customer (or the global list shared by all customers, F5), sorted by name;
// typing the start of a name selects the last address whose name starts with,
// or sorts before, the text. "Select" hands back the chosen address.
#include "model/TAddress.h"

#include <QDialog>
#include <QStyledItemDelegate>

#include <pugixml.hpp>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFAddressSearch : public QDialog {
    Q_OBJECT
public:
    explicit TFAddressSearch(const QString &customer, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *companyName = nullptr;
    QCheckBox *showGlobal = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QPushButton *Button2 = nullptr; // "Select"
    QPushButton *Button1 = nullptr; // "Cancel"

    QString clno;
    std::vector<TAddress> addresses;
    std::optional<TAddress> selected;

    // The addresses of a reply's root: the first "customer" child (any
    // case); when its first child is a "COMMON" element with element children
    // those are the addresses, else the customer's own "COMMON" children.
    static std::vector<TAddress> ReadAddresses(const pugi::xml_node &root);
    // The row the typed text selects among names sorted without case: the
    // last whose start (as long as the text) sorts at or before the text; 0
    // for an empty text, -1 for an empty list.
    static int LocateRow(const std::vector<TAddress> &sorted, const QString &typed);
    // The request under the root "qiv": customer type "common" with global
    // "true" or the customer code.
    static void BuildRequest(pugi::xml_node root, bool global, const QString &customer);

    // Sends the request and refills the list; false (the dialog set to close
    // with Cancel) after a failure.
    bool LoadAddresses();
    void SelectClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FindByName();
    bool shown_ = false;
};

// The entry routine: the chosen address (a copy), none when cancelled or the
// list was empty.
std::optional<TAddress> SearchFrequentAddress(const QString &customer);
