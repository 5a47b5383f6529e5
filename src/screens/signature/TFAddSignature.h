#pragma once
// "Add Signature": attaches a signature, photo or PDF to one stop of a job on
// the server, from a file on disk ("Upload File") or straight from a scanner
// ("Scan Image", saved as a JPEG first). With the file go the job number and
// date, the leg, the printed name of the signatory and the date and time of
// the signature; the job's main details are shown so that the despatcher can
// check the right job was picked.
//
// Opened for a typed job (the heading menu) it stays open for one upload
// after another; opened for a given job it closes after one upload.
#include "core/DateHelpers.h"

#include <QDialog>

#include <memory>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TDialogFields;
class TQivJob;

class TFAddSignature : public QDialog
{
    Q_OBJECT
public:
    explicit TFAddSignature(QWidget *parent = nullptr);
    ~TFAddSignature() override;

    // A given job: its number and date, both locked.
    void SetJob(int book, TDateTime day);

    QDateEdit *Edit2 = nullptr;          // "Job Date :"
    QLineEdit *Edit1 = nullptr;          // "Job Number :"
    QToolButton *SpeedButton1 = nullptr; // look-up
    QSpinBox *legNo = nullptr;
    QLineEdit *printedName = nullptr;
    QLineEdit *PODDate = nullptr;
    QLineEdit *PODTime = nullptr;
    QLabel *JobNoCaption = nullptr, *ServiceCaption = nullptr, *custcodeCaption = nullptr, *DriverCaption = nullptr,
           *pickupTimeCaption = nullptr, *deliveryTimeCaption = nullptr, *pickupSuburb = nullptr,
           *pickupaddress1 = nullptr, *deliverySuburb = nullptr, *deliveryaddress1 = nullptr;
    QLabel *CustomerLabel = nullptr, *DriverLabel = nullptr;   // "Customer : ", "Driver :"
    QPushButton *Button1 = nullptr;      // "Upload File"
    QPushButton *Button3 = nullptr;      // "Scan Image"
    QPushButton *Button2 = nullptr;      // "Cancel"

    bool modal = false;
    QString tempfilename;
    TDateTime _podDate = 0;
    TDateTime _podTime = 0;
    std::unique_ptr<TQivJob> myJob;

    // Whether a scanner was found when the dialog was made.
    bool scannerFound() const { return m_scanner; }

    void ResetScreen(bool full);
    void SpeedButton1Click();
    void Button1Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowJob();
    // Uploads the file of tempfilename: Sent, or false after a box.
    enum class Upload { Sent, Refused, Failed };
    Upload UploadTemp();
    void EnableButtons(bool upload, bool cancel, bool scan);
    bool PODDateExit();
    bool PODTimeExit();

    TDialogFields *Fields = nullptr;
    bool m_scanner = false;
};

// The dialog for a typed job, modal.
void ShowAddSignature();
// The dialog for a given job, modal.
void ShowAddSignatureForJob(int book, TDateTime day);
