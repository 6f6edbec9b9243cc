#pragma once

#include <QString>

#include <stdexcept>

namespace folio {

// The one error type that crosses the layers of both programs. It carries the
// message that a caller shows or sends on, in UTF-8, and an optional numeric code
// (a Firebird error code, an errno value) for callers that tell errors apart.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, qint64 code = 0);

    QString message() const { return message_; }
    qint64 code() const { return code_; }

private:
    QString message_;
    qint64 code_;
};

} // namespace folio
