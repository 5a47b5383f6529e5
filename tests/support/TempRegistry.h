#pragma once
// Points the registry stand-in at a fresh temporary folder for the lifetime of
// the object, so a test starts with empty HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER roots and never touches the real settings files.
#include "EnvironmentScope.h"
#include "platform/Registry.h"

#include <QTemporaryDir>

class TempRegistry {
public:
    TempRegistry()
    {
        registryDir_.set(dir_.path().toLocal8Bit());
        SetRegistryReadOnly(HKEY_LOCAL_MACHINE, false);
        SetRegistryReadOnly(HKEY_CURRENT_USER, false);
    }
    ~TempRegistry()
    {
        SetRegistryReadOnly(HKEY_LOCAL_MACHINE, false);
        SetRegistryReadOnly(HKEY_CURRENT_USER, false);
    }
    TempRegistry(const TempRegistry &) = delete;
    TempRegistry &operator=(const TempRegistry &) = delete;

    QString path() const { return dir_.path(); }
    // Makes the machine-wide root read-only, as for a normal user.
    void machineReadOnly(bool readOnly = true) { SetRegistryReadOnly(HKEY_LOCAL_MACHINE, readOnly); }

private:
    QTemporaryDir dir_;
    // Put back after the destructor's body, once the roots are writable again.
    EnvironmentScope registryDir_{"DESPATCH_REGISTRY_DIR"};
};
