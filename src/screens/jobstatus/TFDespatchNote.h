#pragma once
// The "Despatch Note" dialog: changes a job's despatch note (at most 60
// characters), for a job list row or for a loaded job record. The form takes
// no theme.
#include "screens/jobstatus/TJobValueDialog.h"

#include <QPoint>

class TListJob;
class TQivJob;

class TFDespatchNote : public TJobValueDialog
{
    Q_OBJECT
public:
    explicit TFDespatchNote(QWidget *parent = nullptr);
    QLineEdit *DespatchNote = nullptr;   // the box
};

// Edits the despatch note of a row (a copy taken now: pushes during the dialog
// may replace the row); nothing without a row.
void EditDespatchNote(QPoint pt, TListJob *row);
// Edits the despatch note of a job record.
void EditDespatchNoteForJob(QPoint pt, TQivJob *job);
