#pragma once
// Workstation settings store with the shape of the Windows registry: two roots,
// keys written as backslash paths ("\Software\Zenk" + suffix, sub-keys), and
// typed values (string, integer, Boolean). Each root is one QSettings INI file
// under a base folder:
//   DESPATCH_REGISTRY_DIR set:  <dir>/machine.ini and <dir>/user.ini
//   otherwise:                  <system config>/despatch/machine.ini (normally
//                               /etc/xdg) and <user config>/despatch/user.ini
// Key and value names compare without regard to letter case; a new name keeps
// the spelling it was first written with. The machine-wide root is writable only
// when its file really can be written (a normal user cannot write /etc), or when
// a test marks it read-only (DESPATCH_REGISTRY_READONLY=machine, or
// SetRegistryReadOnly) so the fallback can be tested even when running as root.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

enum RegistryRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// Path of the INI file that holds a root.
QString RegistryFilePath(RegistryRootKey root);
// True when values can be written under the root (file and folder writable,
// not marked read-only).
bool RegistryRootFileWritable(RegistryRootKey root);
// Marks a root read-only (or not) for this process; tests use it.
void SetRegistryReadOnly(RegistryRootKey root, bool readOnly);

class TRegistry {
public:
    explicit TRegistry(RegistryRootKey root = HKEY_CURRENT_USER);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    RegistryRootKey RootKey() const { return root_; }
    void SetRootKey(RegistryRootKey root);   // closes any open key

    // Opens a key; a leading "\" makes the path absolute, otherwise it is relative
    // to the key already open. With canCreate the missing keys are created
    // (fails when the root cannot be written); without it a missing key fails.
    bool OpenKey(const QString &key, bool canCreate);
    // Opens an existing key for reading only; writes through it fail.
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    bool HasCurrentKey() const { return open_; }
    QString CurrentPath() const;   // "\Software\Zenk" form, as stored

    bool KeyExists(const QString &key) const;
    // Deletes a key with all its sub-keys and values.
    bool DeleteKey(const QString &key);

    bool ValueExists(const QString &name) const;
    bool DeleteValue(const QString &name);
    QStringList GetValueNames() const;
    QStringList GetKeyNames() const;

    // Reads: a missing value, or one of another type, gives no result.
    std::optional<QString> TryReadString(const QString &name) const;
    std::optional<int> TryReadInteger(const QString &name) const;
    std::optional<bool> TryReadBool(const QString &name) const;   // integer, non-zero is true
    QString ReadString(const QString &name) const;                 // empty when unreadable
    int ReadInteger(const QString &name, int defaultValue = 0) const;
    bool ReadBool(const QString &name, bool defaultValue = false) const;

    // Writes answer false when no key is open, the key was opened read-only or
    // the root's file cannot be written.
    bool WriteString(const QString &name, const QString &value);
    bool WriteInteger(const QString &name, int value);
    bool WriteBool(const QString &name, bool value);

private:
    QStringList resolve(const QString &key, bool *exists) const;
    QString resolveValue(const QString &name) const;
    std::optional<QString> rawValue(const QString &name) const;
    bool writeRaw(const QString &name, const QString &stored);
    QSettings &settings() const;

    RegistryRootKey root_;
    bool open_ = false;
    bool readOnly_ = false;
    QStringList path_;   // group segments as stored
    mutable std::unique_ptr<QSettings> settings_;
};
