#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>

namespace folio {

// Overwrites the characters of a secret (a password) where they lie, in
// every copy that shares them, then empties it. Text that lies in the
// program's read-only data (a literal) is only emptied.
inline void wipe(QString& secret) {
    auto& data = secret.data_ptr();
    if (data.isMutable() && data.data() != nullptr) {
        ::explicit_bzero(data.data(), size_t(data.size) * sizeof(char16_t));
    }
    secret = QString();
}

inline void wipe(QByteArray& secret) {
    auto& data = secret.data_ptr();
    if (data.isMutable() && data.data() != nullptr) {
        ::explicit_bzero(data.data(), size_t(data.size));
    }
    secret = QByteArray();
}

} // namespace folio
