#pragma once
// "Futile Reason": asks the server for a new futile number once shown, then
// the reason the job was futile. It returns both; its caller marks the job.
// Without a number it says so and closes as cancelled.
#include "screens/jobtimes/TJobSideDialog.h"

#include <memory>

class QLineEdit;
class TListJob;

class TFFutileJob : public TJobSideDialog
{
    Q_OBJECT
public:
    TFFutileJob(const TListJob &row, QWidget *parent = nullptr);
    ~TFFutileJob() override;

    QLineEdit *FutileNumber = nullptr;
    QLineEdit *Reason = nullptr;
    int futileno = 0;

protected:
    void showEvent(QShowEvent *event) override;
    bool accepted() override;

private:
    // Asks the server for a futile number; 0 when none was allocated.
    static int AllocateFutileNumber();
    // The dialog's opening work: the number shown, or said missing and the
    // dialog closed.
    void TakeFutileNumber();
    std::unique_ptr<TListJob> j;
};

// The dialog at (x, y) for a row; true with the number and reason on OK.
bool GetFutileReason(int x, int y, TListJob *job, int &futileNumber, QString &reason);
