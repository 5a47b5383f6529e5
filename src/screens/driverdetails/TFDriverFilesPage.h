#pragma once
// The driver details window's "Driver Files" page: the documents the server
// keeps for the window's driver (the driver's photo, kept among them under a
// reserved name, is not listed), adding one (pictures of other kinds go as a
// JPEG), deleting one and opening one with the desktop's program.
#include "core/DateHelpers.h"

#include <QString>
#include <QWidget>

#include <vector>

class QPushButton;
class QTreeWidget;
class TDriverDetailsHost;
class TFQivP;

// A row of the list.
struct TDrFileList {
    QString filename;
    QString description;
    int id = 0;
    TDateTime timestamp = 0;
};

class TFDriverFilesPage : public QWidget
{
    Q_OBJECT
public:
    explicit TFDriverFilesPage(TDriverDetailsHost *window);

    void btnDriverFilesClick();   // show the page and load the list
    void Button16Click();         // "Add File"
    void Button17Click();         // "Delete File"
    void lstFilesDblClick();      // open the selected file
    // Sends one file; false when a check refused it before sending.
    bool UploadFile(const QString &filename);

    const std::vector<TDrFileList> &Files() const { return files; }
    // The driver's documents as the server lists them ("file" in any case,
    // in the server's order, reserved names included); false when no reply
    // came or the server refused the list, `why` (when given) learning the
    // reason. A reply without the list's section lists none. The link pumps
    // events while it waits.
    static bool ListDriverFiles(TFQivP *link, int drno, std::vector<TDrFileList> &out, QString *why = nullptr);
    // Deletes the document `id` of the driver; true only when the server
    // reports it deleted. On a refusal `reason` (when given) gets the
    // server's reason; it stays null when no reply came.
    static bool DeleteDriverFile(TFQivP *link, int drno, int id, QString *reason = nullptr);
    // The reserved name of a driver's photo (any case), ".jpg" or ".jpeg".
    static bool IsReservedPhotoName(int drno, const QString &name, bool uploading);

    QTreeWidget *lstFiles = nullptr;
    QPushButton *Button16 = nullptr, *Button17 = nullptr;

private:
    void EnableButtons();
    TDriverDetailsHost *window;
    std::vector<TDrFileList> files;
};
