#pragma once
// "Generate Permanents" and "Generate a Permanent": the two small dialogs
// that ask the server to generate standing jobs for a chosen day ("despatch"
// `genpermanent`), for that day's permanents or for permanents named by
// number (which the server generates even when disabled or not scheduled).
// Both are one design: the second adds the numbers field and lets any day be
// chosen. "Generate" asks first; "Cancel", Escape and the close box send and
// ask nothing.
#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class TPermanentsDialog : public QDialog
{
    Q_OBJECT
public:
    // withNumbers: the numbers field, and no limits on the day.
    TPermanentsDialog(bool withNumbers, QWidget *parent);

    QLabel *Text = nullptr;
    QLineEdit *GenerateNumbers = nullptr;  // null without numbers
    QDateEdit *GenerateDate = nullptr;
    QPushButton *Button1 = nullptr;  // "Generate"
    QPushButton *Button2 = nullptr;  // "Cancel"

    // The question asked before sending.
    QString Question() const;
    // Asks, sends and tells; the dialog closes unless the despatcher said No.
    void GenerateClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_numbers;
};

class TFGeneratePermanents : public TPermanentsDialog
{
    Q_OBJECT
public:
    explicit TFGeneratePermanents(QWidget *parent = nullptr) : TPermanentsDialog(false, parent) {}
};

class TFGeneratePermanent : public TPermanentsDialog
{
    Q_OBJECT
public:
    explicit TFGeneratePermanent(QWidget *parent = nullptr) : TPermanentsDialog(true, parent) {}
};

void ShowGeneratePermanents();
void ShowGeneratePermanent();
// Fills ScreenServices.onShowGeneratePermanents and onShowGeneratePermanent.
void RegisterPermanentsScreens();
