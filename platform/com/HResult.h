#pragma once

#include <QString>

namespace folio::com {

// The result of a call through a virtual-table form that does not throw: it
// succeeded, or it failed with an error message for the caller to raise.
class HResult {
public:
    static HResult ok() { return HResult(); }
    static HResult failure(QString message) { return HResult(std::move(message)); }

    bool succeeded() const { return !failed_; }
    bool failed() const { return failed_; }
    const QString& message() const { return message_; }

private:
    HResult() = default;
    explicit HResult(QString message) : failed_(true), message_(std::move(message)) {}

    bool failed_ = false;
    QString message_;
};

} // namespace folio::com
