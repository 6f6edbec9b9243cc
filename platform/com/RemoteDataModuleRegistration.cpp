/*
 * Writes and removes the registry entries of a remote data module as a series of separate registry
 * updates, each of which locks and saves on its own. The helpers build the key paths, and
 * updateSocketModuleRegistry runs the public steps together, removing the transport marks before
 * the module's own entries.
 */
#include "platform/com/RemoteDataModuleRegistration.h"

#include "platform/com/Registry.h"

namespace folio::com {

namespace {

QString classKey(const QString& classId) {
    return QStringLiteral("CLSID\\") + classId;
}

QString categoriesKey(const QString& classId) {
    return classKey(classId) + QStringLiteral("\\Implemented Categories");
}

void enableTransport(const QString& classId, const QString& name, bool enable) {
    Registry registry;
    if (enable) {
        registry.setValue(classKey(classId), name, QStringLiteral("1"));
    } else {
        registry.deleteValue(classKey(classId), name);
    }
}

} // namespace

void registerRemoteDataModule(const QString& classId, const QString& /*progId*/) {
    Registry registry;
    // Creates the missing keys along the path too, the class key included.
    registry.createKey(categoriesKey(classId) + QLatin1Char('\\') +
                       QLatin1String(DataSnapCategory));
    // The description is the default value of the class key, or empty text if there is none, so it
    // has to be set before this call to be copied.
    const QString description = registry.value(classKey(classId)).value_or(QString());
    registry.setValue(QStringLiteral("AppID\\") + classId, QString(), description);
    registry.setValue(classKey(classId), QStringLiteral("AppID"), classId);
}

void unregisterRemoteDataModule(const QString& classId, const QString& /*progId*/) {
    Registry registry;
    registry.deleteKey(categoriesKey(classId) + QLatin1Char('\\') +
                       QLatin1String(DataSnapCategory));
    // The category list goes only once it is empty, so membership in other categories survives.
    // This must follow the deletion above, or the list would still hold this category.
    if (registry.hasKey(categoriesKey(classId)) &&
        registry.subKeys(categoriesKey(classId)).isEmpty()) {
        registry.deleteKey(categoriesKey(classId));
    }
    // The class key itself stays; only the AppID key goes.
    registry.deleteKey(QStringLiteral("AppID\\") + classId);
}

void enableSocketTransport(const QString& classId, bool enable) {
    enableTransport(classId, QStringLiteral("Sockets"), enable);
}

void enableWebTransport(const QString& classId, bool enable) {
    enableTransport(classId, QStringLiteral("Web"), enable);
}

void updateSocketModuleRegistry(bool doRegister, const QString& classId, const QString& progId) {
    if (doRegister) {
        registerRemoteDataModule(classId, progId);
        enableSocketTransport(classId, true);
        enableWebTransport(classId, true);
    } else {
        enableSocketTransport(classId, false);
        enableWebTransport(classId, false);
        unregisterRemoteDataModule(classId, progId);
    }
}

} // namespace folio::com
