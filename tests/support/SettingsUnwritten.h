#pragma once
// The workstation settings files as they stand now, to check that what a
// test does next writes nothing to them (a window that only reads its
// stored layout as it opens):
//
//     TSettingsFiles before;
//     OpenTheWindow();
//     EXPECT_EQ(before.Changed(), "");
#include "platform/Registry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <string>

class TSettingsFiles
{
public:
    TSettingsFiles()
    {
        for (int i = 0; i < 2; ++i)
            m_files[i] = Read(RegistryFilePath(i == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE));
    }
    // The files written since (made, removed, other bytes or another
    // modification time), named one per line; empty when none was.
    std::string Changed() const
    {
        std::string out;
        for (int i = 0; i < 2; ++i) {
            const TFile now = Read(m_files[i].path);
            if (now.exists != m_files[i].exists || now.bytes != m_files[i].bytes
                || now.modified != m_files[i].modified)
                out += m_files[i].path.toStdString() + "\n";
        }
        return out;
    }

private:
    struct TFile {
        QString path;
        bool exists = false;
        QByteArray bytes;
        QDateTime modified;
    };
    static TFile Read(const QString &path)
    {
        TFile f;
        f.path = path;
        QFile file(path);
        f.exists = file.exists();
        if (f.exists && file.open(QIODevice::ReadOnly))
            f.bytes = file.readAll();
        f.modified = f.exists ? QFileInfo(path).lastModified() : QDateTime();
        return f;
    }
    TFile m_files[2];
};
