#pragma once
// Faults scripted by tests through the "testcontrol" module (present only when
// the server runs with --test). Each fault applies to the next request that
// matches it (module, and for refusals element and command), then is gone.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "WebServer.h"

struct Fault
{
    enum Kind {
        Late,        // answer after `seconds`
        NonXml,      // answer with `body` that is not XML
        CloseBefore, // close the connection instead of answering
        CloseMiddle, // send the header and half the body, then close
        Refuse,      // refuse the command with `reason` (STATUS "ERROR")
        Reply,       // answer with the XML `body` exactly as given
        Raw,         // write `body` as the whole reply, header included
        Annotate,    // add attribute `name` = `value` to the next matching successful section
        NoStatus,    // do the work, but answer the matching sections without their STATUS
        Twice,       // send the reply again: `seconds` later (0: at once), or before the next reply (`next`)
        Drip,        // send the header and the body's first `first` bytes, then `rate` bytes a second (0: held until released)
    };
    Kind kind = Late;
    QString module;  // empty: any module except "testcontrol"
    QString element; // refusals, annotations, NoStatus and Drip only; empty: any
    QString command; // refusals, annotations and NoStatus only; empty: any
    double seconds = 0;
    QByteArray body;
    QString reason;
    // Refusals: the `ERROR` attribute's own text when it is not the reason
    // (`hasError`; empty: no ERROR at all), so that a test tells the two
    // apart.
    QString error;
    bool hasError = false;
    QString status = QStringLiteral("ERROR"); // refusals: the STATUS word
    // Refusals: how the refused section comes back: "status" (STATUS
    // `status` with the reason), "nostatus" (the reason, no STATUS),
    // "nosection" (left out of the reply), "commanderror" (command "ERROR"
    // with the reason, no STATUS), and two forms of conflicting signals:
    // "twostatus" (STATUS "SUCCESS", then `status` `status` with the reason)
    // and "secondcopy" (the section with STATUS "SUCCESS", or with `word`
    // other than "SUCCESS" in its lower-case `status`, then a copy of it
    // refused in the "status" form); "ownword" gives the module's own
    // success word `word` in the lower-case `status`, then the refusal's
    // STATUS beside it. A refused section is never carried out.
    QString form = QStringLiteral("status");
    // Refusals of form "ownword" and "secondcopy": the module's own success
    // word; annotations: the word that says the section succeeded (beside
    // "SUCCESS"), in either spelling of its status.
    QString word = QStringLiteral("SUCCESS");
    int nth = 1;      // the nth matching request (section, for refusals, annotations and NoStatus) from now takes it
    int position = 0; // refusals: only the section at this place of its request (1 = first); 0: any
    QString name;    // annotations: attribute name
    QString value;   // annotations: attribute value
    bool next = false; // Twice: the copy goes just before the connection's next reply
    qint64 first = 0;  // Drip: the body's bytes sent with the header
    qint64 rate = 0;   // Drip: the rest's bytes a second; 0: the rest held until a release
    int count = 1; // how many matching requests it applies to
};

class TestControl
{
public:
    void add(const Fault &fault) { m_faults.append(fault); }
    // Forgets every fault and runs the reset hooks (scripts other parts keep).
    void clear();
    // Registers a hook that clear() runs, for scripted behaviour kept elsewhere.
    void onClear(std::function<void()> hook) { m_clearHooks.push_back(std::move(hook)); }
    // The delay to apply to a reply of module (0 when none is scripted).
    double takeDelay(const QString &module);
    // A fault that replaces or breaks the reply of module (NonXml, Close*, Reply, Raw).
    std::optional<Fault> takeReplyFault(const QString &module);
    // A reply of module to be sent twice (Twice).
    std::optional<Fault> takeTwice(const QString &module);
    // A reply of module to be sent slowly (Drip); a drip naming an element
    // takes only a request that holds a section of that element (`sections`:
    // the elements of the request's root).
    std::optional<Fault> takeDrip(const QString &module, const QStringList &sections = {});
    // Lets every reply held by a Drip of rate 0 send its rest: a reply held
    // sends it once the count has moved on from where it was when it began.
    void release() { ++m_releases; }
    int releases() const { return m_releases; }
    // Closes every connection whose reply is held or dripping (Drip), as a
    // server gone mid-reply: a reply that began before the count moved on
    // from where it was when it began is cut where it stands.
    void drop() { ++m_drops; }
    int drops() const { return m_drops; }
    // A scripted refusal of one section (element with command) of module;
    // `position` is the section's place in its request (1 = first).
    std::optional<Fault> takeRefusal(const QString &module, const QString &element, const QString &command,
                                     int position = 1);
    // A scripted attribute for a successful section (element with command) of
    // module: `succeeded` tells, for each annotation that matches, whether
    // the section succeeded by its terms (its `word`).
    std::optional<Fault> takeAnnotation(const QString &module, const QString &element, const QString &command,
                                        const std::function<bool(const Fault &)> &succeeded);
    // A scripted "done, without STATUS" answer of a section (element with
    // command) of module.
    std::optional<Fault> takeNoStatus(const QString &module, const QString &element, const QString &command);
    // Runs `action` just before the server handles the `nth` section from
    // now that matches module, element and command (empty: any).
    void addSectionAction(const QString &module, const QString &element, const QString &command, int nth,
                          std::function<void()> action);
    // Counts a section about to be handled and runs the actions now due.
    void runSectionActions(const QString &module, const QString &element, const QString &command);
    // Web port: a scripted outcome of the next request of a path.
    void addWeb(const WebFault &fault) { m_webFaults.append(fault); }
    std::optional<WebFault> takeWebFault(const QString &path);

private:
    // The next fault of `kinds` that matches (and that `applies` accepts,
    // when given).
    std::optional<Fault> take(const QString &module, const QList<Fault::Kind> &kinds,
                              const QString &element = {}, const QString &command = {}, int position = 1,
                              const std::function<bool(const Fault &)> &applies = {});
    struct SectionAction
    {
        QString module, element, command;
        int remaining = 1;
        std::function<void()> action;
    };
    QList<Fault> m_faults;
    QList<SectionAction> m_sectionActions;
    QList<WebFault> m_webFaults;
    std::vector<std::function<void()>> m_clearHooks;
    int m_releases = 0;
    int m_drops = 0;
};
