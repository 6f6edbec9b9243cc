#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace folio::com {

// The registry of the object model: a tree of keys, each holding a default
// value and named text values, kept in one file. A key is addressed by its
// path from the root, parts separated by backslashes
// ("CLSID\{A8C0BD99-D424-44CB-B81C-6DBFCFA701D0}\LocalServer32"). Names of
// keys and values compare without regard to letter case and keep the case
// they were created with; the default value of a key has the empty name.
//
// Every change is one update of the whole file: under a lock file beside it
// (the file's name plus ".lock"), which keeps other writers out, the file is
// read, changed, written to a new file and put in the old one's place. An
// interrupted change leaves the file as it was, and readers always see it as
// it was before or after a change. A missing file is an empty registry.
//
// File form (JSON): {"format": "folio-registry", "version": 1, "root": key}
//   key: {"values": {name: text, ...}, "keys": {name: key, ...}}
//   (either member may be left out when it is empty)
//
// Failures throw folio::Error with the code Unreachable (the file or its lock
// cannot be read or written) or Damaged (the file is not a registry, or a key
// path is malformed). A damaged file is never overwritten. The file is
// written readable and writable by its owner only, and a folder it creates
// is its owner's alone, whatever the umask.
class Registry {
public:
    static constexpr qint64 Unreachable = 1;
    static constexpr qint64 Damaged = 2;
    static constexpr qint64 Unsafe = 3;

    // The file named by FOLIO_REGISTRY, else folio/registry.json in the
    // user's configuration folder.
    static QString defaultPath();

    explicit Registry(QString path = defaultPath());
    const QString& path() const { return path_; }

    // Throws folio::Error with the code Unsafe when another user could
    // change the file or its folder (see PrivateFile.h): a program that
    // starts what the registry names reads it only after this.
    void requirePrivate() const;

    bool hasKey(const QString& key) const;
    std::optional<QString> value(const QString& key, const QString& name = QString()) const;
    // The names of the keys right under key ("" is the root), in sorted order.
    QStringList subKeys(const QString& key) const;
    QStringList valueNames(const QString& key) const;

    // Creates the key, and every key above it that is missing.
    void createKey(const QString& key);
    // Sets a value, creating its key as createKey does.
    void setValue(const QString& key, const QString& name, const QString& data);
    // Each answers false when there was nothing to delete. A key goes with
    // everything under it.
    bool deleteValue(const QString& key, const QString& name);
    bool deleteKey(const QString& key);

private:
    QJsonObject load() const;
    // Locks the file, reads it, lets change edit the root and writes it back
    // when change answers true.
    bool update(const std::function<bool(QJsonObject& root)>& change);
    void save(const QJsonObject& root);

    QString path_;
};

} // namespace folio::com
