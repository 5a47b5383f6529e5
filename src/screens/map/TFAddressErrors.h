#pragma once
// "Driver Address Errors": the drivers whose home could not be placed on the
// live map, in roster order.
#include <QDialog>

class QPushButton;
class QTreeWidget;

class TFAddressErrors : public QDialog
{
public:
    explicit TFAddressErrors(QWidget *owner);
    QTreeWidget *ListView = nullptr;
    QPushButton *Close = nullptr;
};
