#pragma once
// "Run Sheet Stop Edit": the name and address of one stop of the run sheet
// on screen. "Save" stores the texts into the stop (after checking the
// postcode); "Cancel" or closing stores nothing.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TDialogFields;
class TrsStop;

class TFrsStopEdit : public QDialog {
    Q_OBJECT
public:
    TFrsStopEdit(TrsStop *stop, QWidget *parent = nullptr);

    QLineEdit *seID = nullptr;
    QLineEdit *seName = nullptr;
    QLineEdit *seAdd1 = nullptr;
    QLineEdit *seAdd2 = nullptr;
    QLineEdit *seAdd3 = nullptr;
    QLineEdit *seSub = nullptr;
    QLineEdit *sePcode = nullptr;
    QPushButton *SLoadEdit = nullptr;
    QPushButton *Button2 = nullptr;

private:
    void SaveClick();

    TrsStop *stop;
    TDialogFields *fields = nullptr;
};

// Edits a stop in the modal stop editor.
void ShowRsStopEdit(TrsStop *stop);
