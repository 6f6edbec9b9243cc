/*
 * Stores a tree of keys as nested JSON objects and reads the whole file again for each query, with
 * no copy kept in memory. Queries go through load and find; changes go through update, which
 * locks, loads, applies a callback and saves only if the callback answers true. Most of the
 * callbacks use editAt to walk down to a key and put the edited copies back on the way up. load
 * checks the whole tree first, so the other functions can convert JSON values without testing
 * their types.
 */
#include "platform/com/Registry.h"

#include "platform/com/PrivateFile.h"
#include "platform/variant/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace folio::com {

namespace {

const QString FormatName = QStringLiteral("folio-registry");
constexpr int FormatVersion = 1;
constexpr int LockTimeoutMs = 10000;

const QString Values = QStringLiteral("values");
const QString Keys = QStringLiteral("keys");

[[noreturn]] void damaged(const QString& what) {
    throw Error(QStringLiteral("The registry is damaged: %1").arg(what), Registry::Damaged);
}

// An empty key gives no parts and means the root. "CLSID\{id}\LocalServer32" gives three; a
// leading, trailing or doubled backslash gives an empty part and is refused.
QStringList partsOf(const QString& key) {
    if (key.isEmpty()) {
        return {};
    }
    QStringList parts = key.split(QLatin1Char('\\'));
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            throw Error(QStringLiteral("Invalid registry key \"%1\"").arg(key), Registry::Damaged);
        }
    }
    return parts;
}

// The stored spelling of name among the members of object, or a null string.
QString memberName(const QJsonObject& object, const QString& name) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        // JSON lookup is case-sensitive, so the members are scanned. Callers go on with the
        // spelling returned here, which keeps "sockets" from being added beside "Sockets".
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            return it.key();
        }
    }
    return QString();
}

// Checks a key and everything below it. Without this, a wrongly typed member would later convert
// to an empty object or text, and the next save would lose what it held.
void checkKey(const QJsonValue& node, int depth) {
    // The root has depth 0, so depth 256 is still accepted and 257 is refused, which bounds the
    // recursion. A file without a "root" member also fails here, as an undefined value is not an
    // object.
    if (!node.isObject() || depth > 256) {
        damaged(QStringLiteral("a key is not an object"));
    }
    const QJsonObject key = node.toObject();
    for (auto it = key.begin(); it != key.end(); ++it) {
        if (it.key() == Values && it.value().isObject()) {
            const QJsonObject values = it.value().toObject();
            for (auto value = values.begin(); value != values.end(); ++value) {
                if (!value.value().isString()) {
                    damaged(QStringLiteral("the value \"%1\" is not text").arg(value.key()));
                }
            }
        } else if (it.key() == Keys && it.value().isObject()) {
            const QJsonObject keys = it.value().toObject();
            for (auto child = keys.begin(); child != keys.end(); ++child) {
                checkKey(child.value(), depth + 1);
            }
        } else {
            // Also reached when "values" or "keys" is present but is not an object.
            damaged(QStringLiteral("unexpected member \"%1\"").arg(it.key()));
        }
    }
}

// The key at parts below root, or nothing.
std::optional<QJsonObject> find(const QJsonObject& root, const QStringList& parts) {
    // With no parts the loop is skipped and the root itself is the answer.
    QJsonObject node = root;
    for (const QString& part : parts) {
        const QJsonObject keys = node.value(Keys).toObject();
        const QString name = memberName(keys, part);
        if (name.isNull()) {
            return std::nullopt;
        }
        node = keys.value(name).toObject();
    }
    return node;
}

// Walks to the key at parts (creating missing keys when create is set) and
// lets change edit it; writes the edited keys back on the way up.
bool editAt(QJsonObject& node, const QStringList& parts, qsizetype index, bool create,
            const std::function<bool(QJsonObject&)>& change) {
    // All parts are used up, so node is the addressed key; for an empty path that is the root.
    if (index == parts.size()) {
        return change(node);
    }
    QJsonObject keys = node.value(Keys).toObject();
    QString name = memberName(keys, parts[index]);
    bool created = false;
    if (name.isNull()) {
        // Deletions come with create unset: a missing key on the way means nothing to delete, and
        // nothing is added.
        if (!create) {
            return false;
        }
        name = parts[index];
        created = true;
    }
    // A JSON object is a value, so child is a copy and edits to it are lost unless it is inserted
    // into keys, and keys into node.
    QJsonObject child = keys.value(name).toObject();
    bool changed = editAt(child, parts, index + 1, create, change);
    // A new key counts as a change even if change answers false. Creating A\B when only A exists
    // reports true from B's level up, so the file is saved; when both exist, false comes back and
    // nothing is written.
    if (changed || created) {
        keys.insert(name, child);
        node.insert(Keys, keys);
    }
    return changed || created;
}

} // namespace

QString Registry::defaultPath() {
    const QString overridden = qEnvironmentVariable("FOLIO_REGISTRY");
    // A variable that is set but empty counts as not set.
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/folio/registry.json");
}

Registry::Registry(QString path) : path_(std::move(path)) {}

QJsonObject Registry::load() const {
    QFile file(path_);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(
            QStringLiteral("Cannot read the registry %1: %2").arg(path_, file.errorString()),
            Unreachable);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        damaged(QStringLiteral("%1 is not a registry file").arg(path_));
    }
    const QJsonObject top = document.object();
    // A missing or non-numeric version converts to 0 and so fails this test too.
    if (top.value(QStringLiteral("format")).toString() != FormatName ||
        top.value(QStringLiteral("version")).toInt() != FormatVersion) {
        damaged(QStringLiteral("%1 is not a registry file of this version").arg(path_));
    }
    // Must precede the return, since callers rely on the shape that checkKey establishes.
    checkKey(top.value(QStringLiteral("root")), 0);
    return top.value(QStringLiteral("root")).toObject();
}

void Registry::save(const QJsonObject& root) {
    QJsonObject top;
    top.insert(QStringLiteral("format"), FormatName);
    top.insert(QStringLiteral("version"), FormatVersion);
    top.insert(QStringLiteral("root"), root);
    // QSaveFile writes to a temporary file and replaces the old one at commit. The chain stops at
    // the first failure, and without a commit the old file stays. Permissions are set before any
    // content is written.
    QSaveFile file(path_);
    // Readable and writable by its owner only, whatever the umask: the
    // registry names the programs that are started.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QJsonDocument(top).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        throw Error(
            QStringLiteral("Cannot write the registry %1: %2").arg(path_, file.errorString()),
            Unreachable);
    }
}

bool Registry::update(const std::function<bool(QJsonObject& root)>& change) {
    const QString folder = QFileInfo(path_).absolutePath();
    try {
        // The folder has to exist before the lock, because the lock file is placed in it.
        privateFolder(folder);
    } catch (const Error& error) {
        // Rethrown so that callers get the Unreachable code for a folder problem as well.
        throw Error(QStringLiteral("The registry's folder: %1").arg(error.message()), Unreachable);
    }
    QLockFile lock(path_ + QStringLiteral(".lock"));
    // Waits up to 10000 ms, that is ten seconds, for another writer to finish.
    if (!lock.tryLock(LockTimeoutMs)) {
        throw Error(QStringLiteral("The registry %1 is locked by another program").arg(path_),
                    Unreachable);
    }
    // Read only once the lock is held; a tree loaded earlier could miss another writer's change,
    // and saving it would undo that change. The lock is held until this function returns, after
    // the save.
    QJsonObject root = load();
    if (!change(root)) {
        return false;
    }
    save(root);
    return true;
}

void Registry::requirePrivate() const {
    const QString folder = QFileInfo(path_).absolutePath();
    // The folder matters as much as the file: whoever can write the folder can put another file in
    // this one's place.
    for (const QString& path : {folder, path_}) {
        const QString why = writableByOthers(path);
        if (!why.isEmpty()) {
            throw Error(QStringLiteral("The registry %1 is refused: %2").arg(path_, why), Unsafe);
        }
    }
}

bool Registry::hasKey(const QString& key) const {
    return find(load(), partsOf(key)).has_value();
}

// Nothing is returned when either the key or the value is missing; a value that exists with empty
// text comes back as an empty string.
std::optional<QString> Registry::value(const QString& key, const QString& name) const {
    const std::optional<QJsonObject> node = find(load(), partsOf(key));
    if (!node) {
        return std::nullopt;
    }
    const QJsonObject values = node->value(Values).toObject();
    const QString stored = memberName(values, name);
    if (stored.isNull()) {
        return std::nullopt;
    }
    return values.value(stored).toString();
}

QStringList Registry::subKeys(const QString& key) const {
    const std::optional<QJsonObject> node = find(load(), partsOf(key));
    // A missing key and a key without children both give an empty list; hasKey tells them apart.
    return node ? node->value(Keys).toObject().keys() : QStringList();
}

QStringList Registry::valueNames(const QString& key) const {
    const std::optional<QJsonObject> node = find(load(), partsOf(key));
    return node ? node->value(Values).toObject().keys() : QStringList();
}

void Registry::createKey(const QString& key) {
    const QStringList parts = partsOf(key);
    update([&](QJsonObject& root) {
        // The callback changes nothing, so it is editAt's report of created keys that decides
        // whether the file is written.
        return editAt(root, parts, 0, true, [](QJsonObject&) { return false; });
    });
}

void Registry::setValue(const QString& key, const QString& name, const QString& data) {
    // Parsed before update, so a malformed key throws without touching the folder or the lock.
    const QStringList parts = partsOf(key);
    update([&](QJsonObject& root) {
        return editAt(root, parts, 0, true, [&](QJsonObject& node) {
            QJsonObject values = node.value(Values).toObject();
            QString stored = memberName(values, name);
            if (stored.isNull()) {
                stored = name;
            } else if (values.value(stored).toString() == data) {
                // Same text as stored: the file is not rewritten.
                return false;
            }
            values.insert(stored, data);
            node.insert(Values, values);
            return true;
        });
    });
}

bool Registry::deleteValue(const QString& key, const QString& name) {
    const QStringList parts = partsOf(key);
    return update([&](QJsonObject& root) {
        // The false forbids creating keys, so a deletion on an unknown path leaves the file alone.
        return editAt(root, parts, 0, false, [&](QJsonObject& node) {
            QJsonObject values = node.value(Values).toObject();
            const QString stored = memberName(values, name);
            if (stored.isNull()) {
                return false;
            }
            values.remove(stored);
            node.insert(Values, values);
            return true;
        });
    });
}

bool Registry::deleteKey(const QString& key) {
    QStringList parts = partsOf(key);
    // Tested before takeLast, which needs a non-empty list.
    if (parts.isEmpty()) {
        throw Error(QStringLiteral("The root of the registry cannot be deleted"), Damaged);
    }
    // A key can be removed only from its parent's "keys". For "A\B\C" the walk goes to A\B and C
    // is removed there, along with its whole subtree.
    const QString last = parts.takeLast();
    return update([&](QJsonObject& root) {
        return editAt(root, parts, 0, false, [&](QJsonObject& node) {
            QJsonObject keys = node.value(Keys).toObject();
            const QString stored = memberName(keys, last);
            if (stored.isNull()) {
                return false;
            }
            keys.remove(stored);
            node.insert(Keys, keys);
            return true;
        });
    });
}

} // namespace folio::com
