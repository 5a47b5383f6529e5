#pragma once
// A suburb field of the manifest dialogs (manifest start and finish, a
// manifest stop) with the suburb search pop-up: entering the field opens the
// pop-up, typing searches it (by postcode for a number when the field asks
// for it) and takes the suburb at its row, a pick or leaving the field
// writes the suburb's name, Down goes into the pop-up and Escape closes it.
// At most one pop-up per field; the field owns it.
#include "core/Suburbs.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;

// True for a postcode text: digits only, a "+" allowed first in a text of
// two characters or more.
bool LooksLikePostcode(const QString &text);

class TManifestSuburbField : public QObject {
public:
    // company: the company whose suburbs are searched.
    TManifestSuburbField(QLineEdit *edit, std::function<int()> company, bool postcodeByDigits);
    ~TManifestSuburbField() override;

    QLineEdit *edit() const { return m_edit; }
    TFSuburbSearch *popup() const { return m_pop; }
    // Typing and entering do nothing while off (the dialog fills its fields).
    bool processExits = true;
    TSuburbPtr selected;

    // Leaving the field: the pop-up's suburb becomes the chosen one and is
    // written in; an empty field chooses none.
    void Exit();
    // Closes and releases the pop-up.
    void Close();
    // Empties the field and the choice.
    void Clear();
    // Writes a suburb (or none) without searching.
    void Set(const TSuburbPtr &s);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Open();
    void Change();
    QLineEdit *m_edit;
    std::function<int()> m_company;
    bool m_postcode;
    QPointer<TFSuburbSearch> m_pop;
};
