/*
 * Starts a class's server program on demand and tells the waiting callers once its class objects
 * answer, which a timer polls for. An entry in starts_ lives from the first request for a class
 * until finish() takes it out, and requests made meanwhile join it. Even an immediate refusal
 * reaches finish() through a timer, so no callback runs inside activate(), and the thread needs a
 * running event loop.
 */
#include "platform/socket/ClassActivator.h"

#include "platform/com/LocalServer.h"
#include "platform/com/PrivateFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <csignal>

namespace folio::socket {

namespace {

constexpr int PollIntervalMs = 20;

bool processGone(qint64 pid) {
    // Signal 0 delivers nothing and only tests for the process. A failure other than ESRCH, such
    // as EPERM, means that it exists. Zero and negative ids would address process groups, hence
    // the first test.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

ClassActivator::ClassActivator(QString runtimeFolder, QStringList programs, QObject* parent)
    : QObject(parent), folder_(std::move(runtimeFolder)) {
    for (const QString& program : programs) {
        programs_.append(QFileInfo(program).absoluteFilePath());
    }
}

ClassActivator::~ClassActivator() {
    // Waiters still pending are dropped without a call.
    qDeleteAll(starts_);
}

bool ClassActivator::isAnnounced(const QUuid& classId) const {
    return com::LocalServer::answers(com::LocalServer::classObjectPath(folder_, classId));
}

void ClassActivator::activate(const QUuid& classId, const QString& program, const QString& progId,
                              QObject* context, Done done) {
    if (Start* start = starts_.value(classId)) {
        // The first request's program and progId stand; those of a joining request are not looked
        // at.
        start->waiters.append({context, std::move(done)});
        return;
    }
    // The folder first: what answers there is taken for the class's objects.
    QString refusal = com::writableByOthers(folder_);
    if (refusal.isEmpty() && !programs_.contains(QFileInfo(program).absoluteFilePath())) {
        refusal = QStringLiteral("%1 is not a program this socket server starts").arg(program);
    }
    auto* start = new Start;
    start->program = program;
    start->progId = progId;
    start->waiters.append({context, std::move(done)});
    // Entered before the outcome is known, because finish() finds the waiters by class. A request
    // arriving before the zero timer fires shares the same answer.
    starts_.insert(classId, start);
    if (!refusal.isEmpty()) {
        const QString error =
            QStringLiteral("Server execution failed: %1 is refused: %2").arg(progId, refusal);
        QTimer::singleShot(0, this, [this, classId, error] { finish(classId, error); });
        return;
    }
    if (isAnnounced(classId)) {
        QTimer::singleShot(0, this, [this, classId] { finish(classId, QString()); });
        return;
    }
    if (!QProcess::startDetached(program, {QStringLiteral("-Embedding")},
                                 QFileInfo(program).absolutePath(), &start->pid)) {
        const QString error =
            QStringLiteral("Server execution failed: %1 could not be started for %2")
                .arg(program, progId);
        QTimer::singleShot(0, this, [this, classId, error] { finish(classId, error); });
        return;
    }
    start->elapsed.start();
    start->timer = new QTimer(this);
    start->timer->setInterval(PollIntervalMs);
    connect(start->timer, &QTimer::timeout, this, [this, classId] { poll(classId); });
    start->timer->start();
}

void ClassActivator::poll(const QUuid& classId) {
    Start* start = starts_.value(classId);
    if (!start) {
        return;
    }
    // Tested before the process, so an announcement counts even when another process answers it
    // and the started one has ended.
    if (isAnnounced(classId)) {
        finish(classId, QString());
    } else if (processGone(start->pid)) {
        finish(classId, QStringLiteral("Server execution failed: %1 ended before it announced %2")
                            .arg(start->program, start->progId));
    } else if (start->elapsed.elapsed() > StartTimeoutMs) {
        // Reached at the first poll after more than 30000 ms, which the text gives as 30 seconds.
        finish(classId,
               QStringLiteral("Server execution failed: %1 did not announce %2 within %3 seconds")
                   .arg(start->program, start->progId)
                   .arg(StartTimeoutMs / 1000));
    }
}

void ClassActivator::finish(const QUuid& classId, const QString& error) {
    // Taken out before the callbacks run, so that one of them may call activate() for the same
    // class and begin a new start.
    Start* start = starts_.take(classId);
    if (!start) {
        return;
    }
    if (start->timer) {
        start->timer->stop();
        // This may be running inside the timer's own timeout signal, so the deletion waits for the
        // event loop.
        start->timer->deleteLater();
    }
    const QList<Waiter> waiters = start->waiters;
    delete start;
    for (const Waiter& waiter : waiters) {
        // Looked at just before each call, since an earlier callback may have destroyed this
        // context.
        if (waiter.context) {
            waiter.done(error);
        }
    }
}

} // namespace folio::socket
