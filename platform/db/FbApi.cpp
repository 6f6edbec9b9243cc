#include "platform/db/FbApi.h"

#include "platform/db/Win1252.h"

#include <QStringDecoder>

namespace folio::db::fb {

Firebird::IMaster* master() {
    static Firebird::IMaster* instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util() {
    static Firebird::IUtil* instance = master()->getUtilInterface();
    return instance;
}

Status::Status() : status_(master()->getStatus()), wrapper_(status_) {}

Status::~Status() {
    status_->dispose();
}

QString messageOf(const Firebird::IStatus* status) {
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
    // Messages carry values in the connection's character set; system texts are ASCII.
    QByteArray bytes(buffer);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        text = fromWin1252(bytes);
    }
    return text.trimmed();
}

qint64 codeOf(const Firebird::IStatus* status) {
    const intptr_t* errors = const_cast<Firebird::IStatus*>(status)->getErrors();
    if (errors && errors[0] == isc_arg_gds) {
        return qint64(errors[1]);
    }
    return 0;
}

void rethrow(const Firebird::FbException& error, const QString& context) {
    QString message = messageOf(error.getStatus());
    if (!context.isEmpty()) {
        message = context + QStringLiteral(": ") + message;
    }
    throw Error(message, codeOf(error.getStatus()));
}

} // namespace folio::db::fb
