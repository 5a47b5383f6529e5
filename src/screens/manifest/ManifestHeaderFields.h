#pragma once
// The fields the new-manifest dialogs share: the manifest's name, its date
// (today up to two weeks ahead), the company (shown only where the site has
// several) and the start and finish suburbs with their search pop-ups. A
// change of company empties both suburbs and loads that company's suburbs;
// leaving the start fills an empty finish with the same suburb.
class QComboBox;
class QDateEdit;
class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class TManifestSuburbField;

class TManifestHeaderFields {
public:
    // Makes the fields on the dialog, in tab order: name, date, company,
    // start, finish. The dialog is built on this (a base of the dialog).
    explicit TManifestHeaderFields(QDialog *dialog);
    TManifestHeaderFields(const TManifestHeaderFields &) = delete;
    TManifestHeaderFields &operator=(const TManifestHeaderFields &) = delete;

    // The "Manifest Name :" and "Manifest Date :" rows.
    void AddNameAndDate(QFormLayout *form) const;
    // The company row and the "Manifest Start Suburb :" and "Manifest Finish
    // Suburb :" rows.
    void AddCompanyAndSuburbs(QFormLayout *form) const;

    void CompanyChange();
    // Leaving a suburb field: the pop-up's suburb is taken; leaving the start
    // fills an empty finish with it.
    void SuburbExit(bool isStart);
    // OK pressed: closes the pop-ups; false (said, the name field focused)
    // while the name is empty.
    bool Acceptable();

    // The chosen date as a day number and the suburbs' codes (0 for none).
    int Day() const;
    int StartCode() const;
    int FinishCode() const;

    QLineEdit *ManifestName = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QLabel *companyLabel = nullptr;
    QComboBox *Company = nullptr;
    QLineEdit *StartSuburb = nullptr, *FinishSuburb = nullptr;
    // The suburb fields with their pop-ups and chosen suburbs.
    TManifestSuburbField *start = nullptr, *finish = nullptr;
};
