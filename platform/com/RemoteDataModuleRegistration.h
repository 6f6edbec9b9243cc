#pragma once

#include <QString>

namespace folio::com {

// The registry entries of a remote data module class, for the registration
// steps of the module classes. Each works on the default registry, takes the
// class ID in its braced text form, and passes over what is missing.

// The component category of DataSnap application servers.
inline constexpr const char* DataSnapCategory = "{13E85B3C-9508-11D2-AB63-00C04FA35CFA}";

// Membership in the DataSnap category, and the class's AppID: the key
// AppID\{class ID} with the class's description, and the value "AppID" of
// the class key.
void registerRemoteDataModule(const QString& classId, const QString& progId);
// Removes the category membership and the AppID key.
void unregisterRemoteDataModule(const QString& classId, const QString& progId);

// The value "Sockets" = "1" under the class key marks the class for the
// socket transport; "Web" = "1" for the web transport. Disabling deletes
// the value.
void enableSocketTransport(const QString& classId, bool enable);
void enableWebTransport(const QString& classId, bool enable);

// The registration step of a module class reachable over sockets and the
// web. Registering: the module's own entries, then "Sockets", then "Web".
// Unregistering: "Sockets", then "Web", then the module's own entries.
void updateSocketModuleRegistry(bool doRegister, const QString& classId, const QString& progId);

} // namespace folio::com
