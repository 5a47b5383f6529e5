/*
 * Hands out the faults, web faults and section actions that tests have scripted, as matching
 * requests and sections come in. The reply and section functions name the kinds they want and
 * leave the matching and counting to take(), which walks m_faults in the order added. Asking uses
 * up what is returned, so a second call for the same reply or section would spend another count.
 */
#include "TestControl.h"

namespace {

bool ControlMatches(const QString &pattern, const QString &value)
{
    return pattern.isEmpty() || pattern.compare(value, Qt::CaseInsensitive) == 0;
}

} // namespace

// The first fault that matches and has its turn wins. With nth 3 and count 2, the first two
// matches only lower nth to 1, the third and fourth take the fault, and the fourth removes it.
// Faults behind the one taken do not count this request.
std::optional<Fault> TestControl::take(const QString &module, const QList<Fault::Kind> &kinds,
                                       const QString &element, const QString &command, int position,
                                       const std::function<bool(const Fault &)> &applies)
{
    // A fault for any module must not hit the requests that do the scripting.
    if (module.compare(QLatin1String("testcontrol"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    for (int i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        if (!kinds.contains(f.kind) || !ControlMatches(f.module, module))
            continue;
        // Other kinds ignore element and command here; a Drip's element is checked by the
        // `applies` of takeDrip().
        if ((f.kind == Fault::Refuse || f.kind == Fault::Annotate || f.kind == Fault::NoStatus)
            && (!ControlMatches(f.element, element) || !ControlMatches(f.command, command)))
            continue;
        if (f.kind == Fault::Refuse && f.position > 0 && f.position != position)
            continue;
        // Asked before nth is lowered, so that a section it turns down does not use up a turn.
        if (applies && !applies(f))
            continue;
        // The earlier matching requests (or sections) go through; the nth
        // takes the fault.
        if (f.nth > 1) {
            --f.nth;
            continue;
        }
        // Copied first, since removeAt() leaves f dangling.
        Fault taken = f;
        if (--f.count <= 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

void TestControl::clear()
{
    m_faults.clear();
    m_webFaults.clear();
    m_sectionActions.clear();
    // A reply still held sends its rest.
    ++m_releases;
    // The hooks run once the lists are empty and stay registered for later clears.
    for (const auto &hook : m_clearHooks)
        hook();
}

void TestControl::addSectionAction(const QString &module, const QString &element, const QString &command, int nth,
                                   std::function<void()> action)
{
    // A start of 0 would step to -1 and never meet the test for 0 in runSectionActions().
    m_sectionActions.append({module, element, command, qMax(1, nth), std::move(action)});
}

void TestControl::runSectionActions(const QString &module, const QString &element, const QString &command)
{
    if (module.compare(QLatin1String("testcontrol"), Qt::CaseInsensitive) == 0)
        return;
    // Taken out first: an action may script further ones.
    std::vector<std::function<void()>> due;
    for (qsizetype i = 0; i < m_sectionActions.size();) {
        SectionAction &a = m_sectionActions[i];
        // The countdown stands last, so only a section matching all three names lowers it.
        if (ControlMatches(a.module, module) && ControlMatches(a.element, element) && ControlMatches(a.command, command) && --a.remaining == 0) {
            due.push_back(std::move(a.action));
            // The next action moves into place i, so i stays.
            m_sectionActions.removeAt(i);
        } else {
            ++i;
        }
    }
    for (const auto &action : due)
        action();
}

double TestControl::takeDelay(const QString &module)
{
    const auto f = take(module, {Fault::Late});
    return f ? f->seconds : 0;
}

std::optional<Fault> TestControl::takeReplyFault(const QString &module)
{
    return take(module, {Fault::NonXml, Fault::CloseBefore, Fault::CloseMiddle, Fault::Reply, Fault::Raw});
}

std::optional<Fault> TestControl::takeTwice(const QString &module)
{
    return take(module, {Fault::Twice});
}

std::optional<Fault> TestControl::takeDrip(const QString &module, const QStringList &sections)
{
    return take(module, {Fault::Drip}, {}, {}, 1, [&sections](const Fault &f) {
        return f.element.isEmpty() || sections.contains(f.element, Qt::CaseInsensitive);
    });
}

std::optional<Fault> TestControl::takeRefusal(const QString &module, const QString &element,
                                              const QString &command, int position)
{
    return take(module, {Fault::Refuse}, element, command, position);
}

std::optional<Fault> TestControl::takeAnnotation(const QString &module, const QString &element,
                                                 const QString &command,
                                                 const std::function<bool(const Fault &)> &succeeded)
{
    return take(module, {Fault::Annotate}, element, command, 0, succeeded);
}

std::optional<Fault> TestControl::takeNoStatus(const QString &module, const QString &element,
                                               const QString &command)
{
    return take(module, {Fault::NoStatus}, element, command);
}

// Here the path must be equal apart from case: an empty one is no wildcard, and there is no nth.
std::optional<WebFault> TestControl::takeWebFault(const QString &path)
{
    for (qsizetype i = 0; i < m_webFaults.size(); ++i) {
        WebFault &f = m_webFaults[i];
        if (f.path.compare(path, Qt::CaseInsensitive) != 0)
            continue;
        WebFault taken = f;
        if (--f.count <= 0)
            m_webFaults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}
