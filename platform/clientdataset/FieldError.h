#pragma once

#include "platform/variant/Error.h"

namespace folio::clientdataset {

// An error about one field, such as a required field left empty. It names the
// field (its column), so that a form can put the focus on the control that
// shows it.
class FieldError : public Error {
public:
    FieldError(const QString& message, QString fieldName)
        : Error(message), fieldName_(std::move(fieldName)) {}

    const QString& fieldName() const { return fieldName_; }

private:
    QString fieldName_;
};

} // namespace folio::clientdataset
