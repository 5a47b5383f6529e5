#pragma once
// The driver details window's day pickers (completed work, driver hours).
// While a picker shows today's live list it reads "Todays Work" in place of
// the date (a picker format of literal text only).
#include <QDateEdit>

class TDocketDateEdit : public QDateEdit {
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;
    void setTodaysWork(bool on);
    bool todaysWork() const { return todays; }

protected:
    QString textFromDateTime(const QDateTime &value) const override;

private:
    bool todays = false;
};
