#pragma once
// Points the registry stand-in at a fresh temporary folder for the lifetime of
// the object, so a test starts with empty HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER roots and never touches the real settings files.
#include "platform/Registry.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

class TempRegistry {
public:
    TempRegistry()
    {
        previous_ = qgetenv("DESPATCH_REGISTRY_DIR");
        hadPrevious_ = qEnvironmentVariableIsSet("DESPATCH_REGISTRY_DIR");
        qputenv("DESPATCH_REGISTRY_DIR", dir_.path().toLocal8Bit());
        SetRegistryReadOnly(HKEY_LOCAL_MACHINE, false);
        SetRegistryReadOnly(HKEY_CURRENT_USER, false);
    }
    ~TempRegistry()
    {
        SetRegistryReadOnly(HKEY_LOCAL_MACHINE, false);
        SetRegistryReadOnly(HKEY_CURRENT_USER, false);
        if (hadPrevious_)
            qputenv("DESPATCH_REGISTRY_DIR", previous_);
        else
            qunsetenv("DESPATCH_REGISTRY_DIR");
    }
    TempRegistry(const TempRegistry &) = delete;
    TempRegistry &operator=(const TempRegistry &) = delete;

    QString path() const { return dir_.path(); }
    // Makes the machine-wide root read-only, as for a normal user.
    void machineReadOnly(bool readOnly = true) { SetRegistryReadOnly(HKEY_LOCAL_MACHINE, readOnly); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};
