/*
 * Turns exceptions into a modal message at the boundary with the event loop. onClick wraps a
 * handler in handled, which catches whatever it throws, gets the text from exceptionMessage and
 * passes it to showException.
 */
#include "platform/ui/ErrorBox.h"

#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace folio::ui {

void showException(const QString& message) {
    messageBox(message, QCoreApplication::applicationName(), MessageIcon::Error,
               MessageButtons::Ok);
}

QString exceptionMessage(const std::exception_ptr& error) {
    try {
        // Rethrowing lets the catch clauses sort the error by type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool handled(const std::function<void()>& action) {
    QString message;
    try {
        action();
        return true;
    } catch (...) {
        message = exceptionMessage(std::current_exception());
    }
    // Shown once the error is gone: the box runs an event loop of its own.
    showException(message);
    return false;
}

void onClick(QAbstractButton* button, std::function<void()> handler) {
    // The button is also the connection's context, so the stored handler goes when the button is
    // destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [handler = std::move(handler)] { handled(handler); });
}

} // namespace folio::ui
