#pragma once
// One environment variable put back as it was (its value, or unset) when
// the scope ends, whatever a test set it to meanwhile.
//
//     EnvironmentScope limit("DESPATCH_TESTSERVER_START_MS");
//     limit.set("500");
#include <QByteArray>
#include <QtGlobal>

class EnvironmentScope
{
public:
    explicit EnvironmentScope(const char *name)
        : m_name(name), m_previous(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
    }
    ~EnvironmentScope()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

    void set(const QByteArray &value) const { qputenv(m_name, value); }
    void unset() const { qunsetenv(m_name); }

private:
    const char *m_name;
    QByteArray m_previous;
    bool m_wasSet;
};
