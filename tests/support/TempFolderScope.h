#pragma once
// The system's temporary folder (QDir::tempPath, TMPDIR) moved to a fresh
// folder for the scope's life, so that a test sees every temporary file the
// code under test makes or leaves behind.
//
//     TempFolderScope temp;
//     LoadDistanceGrid();
//     EXPECT_EQ(temp.Names(), QStringList());
#include "EnvironmentScope.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

class TempFolderScope
{
public:
    TempFolderScope() { m_tmpdir.set(m_dir.path().toLocal8Bit()); }
    TempFolderScope(const TempFolderScope &) = delete;
    TempFolderScope &operator=(const TempFolderScope &) = delete;

    bool isValid() const { return m_dir.isValid() && QDir::tempPath() == QDir(m_dir.path()).canonicalPath(); }
    QString path() const { return m_dir.path(); }
    // The names in the folder whose name begins with `prefix` (files and
    // folders, hidden ones too).
    QStringList Names(const QString &prefix = QString()) const
    {
        QStringList out;
        for (const QString &name :
             QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            if (name.startsWith(prefix))
                out << name;
        return out;
    }

private:
    // Made before the variable moves: in the temporary folder in force.
    QTemporaryDir m_dir;
    // Put back before the folder goes.
    EnvironmentScope m_tmpdir{"TMPDIR"};
};
