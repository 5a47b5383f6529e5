#pragma once
// The manifest search pop-up: the manifests it is given as a list sortable by
// number, description or date; a double click on a row chooses that
// manifest. It sends nothing to the server and never changes the caller's
// list.
#include "core/SharedRecords.h"

#include <QDialog>
#include <QList>

class QTableWidget;

class TFManifestSearch : public QDialog {
    Q_OBJECT
public:
    TFManifestSearch(const QList<tman *> &manifests, QWidget *parent = nullptr);
    // Fills the grid from manlist; sorts by sortby first.
    void ShowJobs();
    void ShowManifests();
    void HeaderClick(int column);
    void devsDblClick();

    QList<tman *> manlist;
    int sortby = 0;
    tman *selected = nullptr;
    QTableWidget *devs = nullptr;
};

// Shows the pop-up modally; the chosen manifest's id, 0 when none was chosen.
int ShowManifestSearch(const QList<tman *> &manifests);
