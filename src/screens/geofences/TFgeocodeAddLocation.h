#pragma once
// The small dialog that adds or modifies one geofence: customer code,
// description, radius and two notification e-mail addresses.
#include "core/SharedRecords.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class TDialogFields;

class TFgeocodeAddLocation : public QDialog
{
    Q_OBJECT
public:
    TFgeocodeAddLocation(const QString &caption, TGeoFence &p, QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;   // customer code
    QLineEdit *Edit2 = nullptr;   // description
    QLineEdit *Radius = nullptr;
    QLineEdit *email1 = nullptr;
    QLineEdit *email2 = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;

    void accept() override;

private:
    TGeoFence &m_p;
    TDialogFields *m_fields = nullptr;
};

// True when the dialog closed with OK; `p` is then updated.
bool ShowAddLocation(TGeoFence &p);
bool ShowModifyLocation(TGeoFence &p);
