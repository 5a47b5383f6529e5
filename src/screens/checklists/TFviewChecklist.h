#pragma once
// "View Checklist": one check list a driver completed on the mobile device,
// its number, date and driver over one item per answered line; a photo or a
// signature shows as a thumbnail that opens in the workstation's picture
// viewer on a double click. The pictures are fetched into the process's
// private folder.
#include "core/SharedRecords.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;

struct TChecklistPhoto {
    int photoID = 0;
    QString filepath;
};

struct TChecklistQuestion {
    int lineID = 0;
    int questionType = 0;  // 0 text, 1 photo, 2 signature
    QString question;
    QString RawAnswer;
    std::unique_ptr<TChecklistPhoto> photo;
};

// The picture id after a marker ("Photo ID:", "Signature ID:") in an answer:
// the digits after the colon and any blanks; 0 without digits or when the
// number does not fit.
int ChecklistPictureId(const QString &answer, const QString &marker);

class TFviewChecklist : public QDialog
{
    Q_OBJECT
public:
    TFviewChecklist(int checklistId, int driver, TDateTime date, QWidget *parent = nullptr);

    QLabel *checklistID = nullptr;
    QLabel *checklistDate = nullptr;
    QLabel *checklistDriver = nullptr;
    QListWidget *ChecklistAnswers = nullptr;
    std::vector<std::unique_ptr<TChecklistQuestion>> questions;

    // Builds one item per line.
    void Fill();
    // Opens the picture of item `index` (nothing for a text line).
    void OpenPicture(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void KeepItemColours();
};

bool ShowDriverChecklist(int checklistId, int driver, TDateTime date);
