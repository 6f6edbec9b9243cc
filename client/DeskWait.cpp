/*
 * Shows the busy cursor and keeps windows painting during a call. Qt stacks override cursors, so
 * each begin needs its end; held-back input is delivered later, not lost.
 */
#include "client/DeskWait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>

namespace folio::client {

void DeskWait::begin() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DeskWait::idle() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DeskWait::end() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace folio::client
