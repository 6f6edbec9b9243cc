/*
 * Puts an event filter on a window so that a close request is held back while the COM server still
 * counts live objects.
 */
#include "server/CloseGuard.h"

#include "platform/com/ComServer.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QWidget>

namespace folio::server {

// The window is also the QObject parent, so Qt deletes the guard with it; server is held by
// reference and must outlive both.
CloseGuard::CloseGuard(com::ComServer& server, QWidget* window)
    : QObject(window), server_(server), window_(window) {
    window_->installEventFilter(this);
}

QString CloseGuard::questionText() {
    return QStringLiteral("COM objects of this server are still active: client programs hold them "
                          "and may fail when the server goes away.\n\n"
                          "Close the server anyway?");
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && server_.objectCount() > 0) {
        const QMessageBox::StandardButton choice =
            QMessageBox::warning(window_, window_->windowTitle(), questionText(),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (choice != QMessageBox::Yes) {
            // A close event starts out accepted, so returning true without ignore() would still
            // let Qt close the window.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace folio::server
