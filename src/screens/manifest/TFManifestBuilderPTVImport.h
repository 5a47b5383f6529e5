#pragma once
// "PTV Import": the modal dialog in which the despatcher picks the route
// planner's tours to import, edits the name each new manifest gets
// ("Import Name", the only editable column) and chooses how the imported
// jobs get their delivery windows. It sends nothing and reads no database.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDialogFields;

class TFManifestBuilderPTVImport : public QDialog {
    Q_OBJECT
public:
    explicit TFManifestBuilderPTVImport(QWidget *parent = nullptr);

    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr,
              *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr;
    QLineEdit *ignoreServices = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;

    // Values (times as hhmm).
    int starttimea = 800, finishtimea = 1200, starttimeb = 1200, finishtimeb = 1800, cutofftime = 1130;
    int stoptime = 0, opentime = 800, closetime = 1800, roundTo = 60;

    // Grid rows (after the title row): date, name, import name.
    void SetTours(const QList<QStringList> &rows);
    // The selected grid rows (1-based, top to bottom), the title row left out.
    QList<int> SelectedRows() const;
    QString ImportName(int row) const;

    void Button1Click();

private:
    void ModeChanged();
    bool LeaveTime(QLineEdit *edit, int *field);
    bool LeaveMinutes();
    bool LeaveRoundTo();
    TDialogFields *fields_ = nullptr;
};
