#pragma once
// What a despatcher's action on one or more jobs could not do, said once
// when the action ends: the jobs the server did not take, each with the
// server's reason (or that the link was busy or no reply came).
//
//     TActionRefusals refusals(QStringLiteral("picked up"));
//     for (...) {
//         QString why;
//         refusals.Note(DCPickup(copy, 0, &why), copy->book, why);
//     }
//     // said here, once: "Job 1001 was not picked up." and the reason, or
//     // "These jobs were not picked up:" and one line per job
//
// A command that returned false with no reason sent nothing (the despatcher
// declined, or there was nothing to do): nothing is said for it.
#include <QList>
#include <QString>

class TActionRefusals
{
public:
    // `notDone`: the action's past participle ("picked up", "completed").
    explicit TActionRefusals(QString notDone);
    ~TActionRefusals();
    TActionRefusals(const TActionRefusals &) = delete;
    TActionRefusals &operator=(const TActionRefusals &) = delete;

    // Records one job's result; returns `ok`.
    bool Note(bool ok, int book, const QString &why);
    // Says what was not done (once; the destructor says it otherwise).
    void Say();
    // The message that would be said (empty when every job was done).
    QString Text() const;
    bool Failed() const { return !m_failed.isEmpty(); }

private:
    struct Failure {
        int book;
        QString why;
    };
    QString m_notDone;
    QList<Failure> m_failed;
    bool m_said = false;
};

// One job's action: says "Job N was not <notDone>." with the reason when
// `ok` is false and a reason was given; returns `ok`.
bool SayIfRefused(bool ok, int book, const QString &notDone, const QString &why);
