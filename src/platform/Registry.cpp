/*
 * Maps backslash key paths and typed values onto the groups and text entries of an INI file, one
 * file per root. Opening a key resolves its path to the stored spelling and keeps the segments in
 * path_; the value methods then join path_ with "/" and work under that group. Reads go through
 * rawValue and writes through writeRaw, which see only text, so the type of a value lives in a
 * prefix of that text. Writes and deletions first ask RegistryRootFileWritable, so marking a root
 * read-only takes effect at once, even on keys already open.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <atomic>

namespace {

// Marks a key that exists without values of its own.
const QString kKeyMarker = QStringLiteral(".key");
const QString kDwordPrefix = QStringLiteral("dword:");
const QString kStringPrefix = QStringLiteral("sz:");

// Index 0 is the user root, 1 the machine root.
std::atomic<bool> readOnlyOverride[2] = {false, false};

// Splits on commas and ignores case: "Machine,USER" marks both roots. The variable is read anew on
// each call.
bool envReadOnly(RegistryRootKey root)
{
    const QStringList parts = qEnvironmentVariable("DESPATCH_REGISTRY_READONLY")
                                  .toLower()
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    return parts.contains(root == HKEY_LOCAL_MACHINE ? QStringLiteral("machine")
                                                     : QStringLiteral("user"));
}

// Empty parts are dropped, so leading, trailing and doubled backslashes do not matter:
// "\Software\\Zenk\" gives Software, Zenk.
QStringList splitPath(const QString &key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Returns the stored spelling, not the wanted one; an empty result means no match, and callers
// test for that.
QString findNoCase(const QStringList &names, const QString &wanted)
{
    for (const QString &n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

} // namespace

QString RegistryFilePath(RegistryRootKey root)
{
    const QString file = root == HKEY_LOCAL_MACHINE ? QStringLiteral("machine.ini")
                                                    : QStringLiteral("user.ini");
    const QString base = qEnvironmentVariable("DESPATCH_REGISTRY_DIR");
    if (!base.isEmpty())
        return QDir(base).filePath(file);
    // The standard locations begin with the user's own folder, so only a list of two or more holds
    // a system one; the last is taken. With ~/.config and /etc/xdg that is /etc/xdg.
    if (root == HKEY_LOCAL_MACHINE) {
        const QStringList system = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        const QString dir = system.size() > 1 ? system.last() : QStringLiteral("/etc/xdg");
        return dir + QStringLiteral("/despatch/") + file;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/despatch/") + file;
}

void SetRegistryReadOnly(RegistryRootKey root, bool readOnly)
{
    readOnlyOverride[root == HKEY_LOCAL_MACHINE ? 1 : 0] = readOnly;
}

// Tries the real file instead of trusting its permission bits alone. Asking about a missing file
// has a side effect: its folder is created.
bool RegistryRootFileWritable(RegistryRootKey root)
{
    if (readOnlyOverride[root == HKEY_LOCAL_MACHINE ? 1 : 0] || envReadOnly(root))
        return false;
    const QString path = RegistryFilePath(root);
    QFileInfo info(path);
    if (info.exists()) {
        QFile f(path);
        // Append keeps the open from truncating the settings already in the file.
        return info.isWritable() && f.open(QIODevice::ReadWrite | QIODevice::Append);
    }
    // A missing file is writable when its folder can be made and written.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    return QFileInfo(info.absolutePath()).isWritable();
}

TRegistry::TRegistry(RegistryRootKey root) : root_(root) {}

TRegistry::~TRegistry()
{
    CloseKey();
}

// The QSettings object belongs to the old root's file, so the key is closed, and that file synced,
// before the object is dropped.
void TRegistry::SetRootKey(RegistryRootKey root)
{
    CloseKey();
    root_ = root;
    settings_.reset();
}

QSettings &TRegistry::settings() const
{
    // The path is worked out on each call, so a changed DESPATCH_REGISTRY_DIR leads to a new
    // QSettings object on the new file.
    const QString path = RegistryFilePath(root_);
    // Every QSettings object of the process on the same file shares its
    // contents, so what another object wrote is seen at once; the file itself
    // is written when the key closes, the object goes or the event loop syncs.
    if (!settings_ || settings_->fileName() != path)
        settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return *settings_;
}

// Resolves a key path against the stored spelling; names not yet stored keep
// the given spelling. *exists tells whether every segment is stored.
QStringList TRegistry::resolve(const QString &key, bool *exists) const
{
    QStringList out = key.startsWith(QLatin1Char('\\')) || !open_ ? QStringList() : path_;
    QSettings &s = settings();
    bool found = true;
    for (const QString &segment : splitPath(key)) {
        // Once one segment is missing, nothing below it can be stored, so the rest is copied as
        // given. With only "Software" stored, "\software\ZENK" resolves to Software, ZENK and
        // *exists is false.
        if (found) {
            s.beginGroup(out.join(QLatin1Char('/')));
            const QString stored = findNoCase(s.childGroups(), segment);
            s.endGroup();
            if (stored.isEmpty())
                found = false;
            out << (stored.isEmpty() ? segment : stored);
        } else {
            out << segment;
        }
    }
    if (exists)
        *exists = found;
    return out;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    bool exists = false;
    const QStringList target = resolve(key, &exists);
    if (!exists) {
        // Writability matters only when the key must be created: an existing key also opens on a
        // root that cannot be written, and its writes then fail in writeRaw.
        if (!canCreate || target.isEmpty() || !RegistryRootFileWritable(root_))
            return false;
        QSettings &s = settings();
        // QSettings knows a group only through the entries in it, so a new key needs the marker to
        // exist at all. Creating "\Software\Zenk" stores "Software/Zenk/.key", which makes the
        // parent Software exist too.
        s.setValue(target.join(QLatin1Char('/')) + QLatin1Char('/') + kKeyMarker, QString());
    }
    path_ = target;
    open_ = true;
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    bool exists = false;
    const QStringList target = resolve(key, &exists);
    if (!exists)
        return false;
    path_ = target;
    open_ = true;
    readOnly_ = true;
    return true;
}

// Also works with no key open. The QSettings object is kept for the next key.
void TRegistry::CloseKey()
{
    if (settings_)
        settings_->sync();
    open_ = false;
    readOnly_ = false;
    path_.clear();
}

QString TRegistry::CurrentPath() const
{
    return open_ ? QLatin1Char('\\') + path_.join(QLatin1Char('\\')) : QString();
}

bool TRegistry::KeyExists(const QString &key) const
{
    bool exists = false;
    const QStringList target = resolve(key, &exists);
    // The root itself resolves to no segments and does not count as a key.
    return exists && !target.isEmpty();
}

bool TRegistry::DeleteKey(const QString &key)
{
    bool exists = false;
    const QStringList target = resolve(key, &exists);
    // An empty target must be refused: QSettings::remove with an empty name would wipe the whole
    // root.
    if (!exists || target.isEmpty() || !RegistryRootFileWritable(root_))
        return false;
    QSettings &s = settings();
    s.remove(target.join(QLatin1Char('/')));
    s.sync();
    return s.status() == QSettings::NoError;
}

QString TRegistry::resolveValue(const QString &name) const
{
    if (!open_)
        return QString();
    QSettings &s = settings();
    s.beginGroup(path_.join(QLatin1Char('/')));
    QStringList keys = s.childKeys();
    s.endGroup();
    // The marker is hidden here, so it can be neither read nor deleted as a value.
    keys.removeAll(kKeyMarker);
    return findNoCase(keys, name);
}

// No result means the value is missing; a value that is stored but empty comes back as an empty
// string.
std::optional<QString> TRegistry::rawValue(const QString &name) const
{
    const QString stored = resolveValue(name);
    if (stored.isEmpty())
        return std::nullopt;
    const QVariant v = settings().value(path_.join(QLatin1Char('/')) + QLatin1Char('/') + stored);
    // QSettings splits unquoted text at commas into a list; joining it again gives one string.
    if (v.typeId() == QMetaType::QStringList)   // hand-edited text with commas
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool TRegistry::ValueExists(const QString &name) const
{
    return !resolveValue(name).isEmpty();
}

bool TRegistry::DeleteValue(const QString &name)
{
    const QString stored = resolveValue(name);
    if (stored.isEmpty() || readOnly_ || !RegistryRootFileWritable(root_))
        return false;
    QSettings &s = settings();
    s.remove(path_.join(QLatin1Char('/')) + QLatin1Char('/') + stored);
    // Keep the key itself after its last value goes.
    s.setValue(path_.join(QLatin1Char('/')) + QLatin1Char('/') + kKeyMarker, QString());
    return s.status() == QSettings::NoError;
}

QStringList TRegistry::GetValueNames() const
{
    if (!open_)
        return {};
    QSettings &s = settings();
    s.beginGroup(path_.join(QLatin1Char('/')));
    QStringList keys = s.childKeys();
    s.endGroup();
    keys.removeAll(kKeyMarker);
    return keys;
}

QStringList TRegistry::GetKeyNames() const
{
    if (!open_)
        return {};
    QSettings &s = settings();
    s.beginGroup(path_.join(QLatin1Char('/')));
    // The marker needs no filtering here, as it is an entry and not a group.
    const QStringList groups = s.childGroups();
    s.endGroup();
    return groups;
}

std::optional<QString> TRegistry::TryReadString(const QString &name) const
{
    const std::optional<QString> raw = rawValue(name);
    if (!raw || raw->startsWith(kDwordPrefix))
        return std::nullopt;
    // Only one prefix is removed, which undoes exactly what WriteString added.
    if (raw->startsWith(kStringPrefix))
        return raw->mid(kStringPrefix.size());
    return raw;
}

std::optional<int> TRegistry::TryReadInteger(const QString &name) const
{
    const std::optional<QString> raw = rawValue(name);
    if (!raw)
        return std::nullopt;
    bool ok = false;
    // Integers are stored as "dword:<number>"; a plain number typed into the
    // file by hand is accepted too.
    const QString text = raw->startsWith(kDwordPrefix) ? raw->mid(kDwordPrefix.size()) : *raw;
    const int v = text.trimmed().toInt(&ok);
    // Text that is no number, or one outside the range of int, counts as unreadable, so
    // ReadInteger falls back to its default.
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<bool> TRegistry::TryReadBool(const QString &name) const
{
    const std::optional<int> v = TryReadInteger(name);
    if (!v)
        return std::nullopt;
    return *v != 0;
}

QString TRegistry::ReadString(const QString &name) const
{
    return TryReadString(name).value_or(QString());
}

int TRegistry::ReadInteger(const QString &name, int defaultValue) const
{
    return TryReadInteger(name).value_or(defaultValue);
}

bool TRegistry::ReadBool(const QString &name, bool defaultValue) const
{
    return TryReadBool(name).value_or(defaultValue);
}

bool TRegistry::writeRaw(const QString &name, const QString &stored)
{
    if (!open_ || readOnly_ || name.isEmpty() || !RegistryRootFileWritable(root_))
        return false;
    // Writing under the stored spelling keeps one entry per name: after "Path", a write to "PATH"
    // changes "Path" instead of adding a second entry that differs only in case.
    QString existing = resolveValue(name);
    if (existing.isEmpty())
        existing = name;
    QSettings &s = settings();
    s.setValue(path_.join(QLatin1Char('/')) + QLatin1Char('/') + existing, stored);
    return s.status() == QSettings::NoError;
}

bool TRegistry::WriteString(const QString &name, const QString &value)
{
    // Text that itself looks prefixed is escaped, or it would read back as another type or lose
    // its start. "dword:5" is stored as "sz:dword:5" and reads back as "dword:5"; other text is
    // stored as it is.
    const bool needsPrefix = value.startsWith(kDwordPrefix) || value.startsWith(kStringPrefix);
    return writeRaw(name, needsPrefix ? kStringPrefix + value : value);
}

bool TRegistry::WriteInteger(const QString &name, int value)
{
    return writeRaw(name, kDwordPrefix + QString::number(value));
}

bool TRegistry::WriteBool(const QString &name, bool value)
{
    return WriteInteger(name, value ? 1 : 0);
}
