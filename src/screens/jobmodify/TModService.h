#pragma once
// One service line of the job-modify dialog: the code, description,
// quantity, amount ex and amount inc boxes, and the service they show.
#include <QString>

class QLineEdit;
class TCustomer;
class TService;

class TModService {
public:
    // What a line's look depends on besides its service.
    struct Context {
        bool overrideOn = false;   // "Manually Override Pricing" shown and ticked
        bool usa = false;
        const TCustomer *customer = nullptr;
        // Client sites: the last column is the driver pay (Wyt), or the ex
        // box is editable only for a typed amount (Daro, Jov).
        enum class Site { Standard, Wyt, DaroJov } site = Site::Standard;
        // Time quantities as hours and minutes ("1:30") instead of minutes.
        bool hoursAndMinutes = false;
    };

    QLineEdit *code = nullptr;
    QLineEdit *desc = nullptr;
    QLineEdit *qty = nullptr;
    QLineEdit *TEx = nullptr;
    QLineEdit *TInc = nullptr;
    TService *MyService = nullptr;   // not owned; none for an empty line

    // Shows the service (none: an empty line).
    void SetService(TService *svc, const Context &ctx);
    // Makes the amount boxes editable (in the tab order) or read-only.
    void SetAmountsEditable(bool ex, bool inc);
};
