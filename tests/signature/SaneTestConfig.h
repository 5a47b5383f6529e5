#pragma once
// A private SANE configuration for tests: SANE_CONFIG_DIR names a folder of
// the test program's own whose dll.conf loads only the "test" backend (or no
// backend at all), so scans never reach a real device; each object writes
// the configuration its test reads.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <gtest/gtest.h>

// The test backend's lines for small colour devices (20 x 20 mm, the colour
// pattern); `extra` lines are added.
inline QByteArray SaneColourConf(int devices = 1, int depth = 8, const QByteArray &extra = QByteArray())
{
    return "number_of_devices " + QByteArray::number(devices) + "\nmode Gray\ndepth " + QByteArray::number(depth) +
           "\nresolution 50.0\ntest-picture \"Color pattern\"\nthree-pass false\nbr_x 20.0\nbr_y 20.0\n" + extra;
}

class SaneTestConfig
{
public:
    // `testConf`: lines of the test backend's test.conf; withBackend false:
    // no test backend (with no `otherBackends`, no device anywhere);
    // `otherBackends`: lines of dll.conf before the test backend's (real
    // drivers that find no device here).
    explicit SaneTestConfig(const QByteArray &testConf = SaneColourConf(), bool withBackend = true,
                            const QByteArray &otherBackends = QByteArray())
    {
        Write("dll.conf", otherBackends + (withBackend ? QByteArray("test\n") : QByteArray()));
        Write("test.conf", testConf);
    }

    // A dll.conf naming other backends (one a line), for a test of how the
    // scanner layer treats drivers of the system's SANE.
    static void Backends(const QByteArray &dllConf) { Write("dll.conf", dllConf); }
    // Whether the system's SANE has the driver of that name.
    static bool SystemDriver(const QString &name)
    {
        QDirIterator it(QStringLiteral("/usr/lib"), {QStringLiteral("libsane-%1.so.1").arg(name)}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext();
    }

    static QByteArray Colour(int devices = 1, int depth = 8, const QByteArray &extra = QByteArray())
    {
        return SaneColourConf(devices, depth, extra);
    }

private:
    // SANE reads SANE_CONFIG_DIR once per process: one folder for every
    // configuration of the run, its files written afresh by each.
    static QTemporaryDir &Folder()
    {
        static QTemporaryDir dir;
        static const bool named = [] {
            qputenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit());
            // The test driver stays loaded after SANE ends, so that the leak
            // checks still know the page buffer it never frees by its library.
            dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
            return true;
        }();
        Q_UNUSED(named);
        return dir;
    }
    static void Write(const char *name, const QByteArray &text)
    {
        QFile f(Folder().filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};
