#pragma once
// "Status": a small window over its owner that shows a long run's progress.
#include <QDialog>

class QLabel;
class QProgressBar;

class TFStatus : public QDialog
{
public:
    explicit TFStatus(QWidget *owner);
    QLabel *Label1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    void SetProgress(const QString &text, int value, int maximum);
};
