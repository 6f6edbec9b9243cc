#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

class QTimer;

namespace folio::socket {

// Has the class objects of a class announced: when nobody announces them in
// the runtime folder, it starts the class's local server program with
// "-Embedding" and waits until they are. One start per class at a time, for
// however many callers ask meanwhile.
//
// It starts only the programs it was given (full paths, fixed when the
// socket server was installed), never another that a registry entry names,
// and it uses the runtime folder only while no other user can write it: a
// program or an announcement planted by another local user is refused.
class ClassActivator : public QObject {
    Q_OBJECT

public:
    // An empty error: the class objects are announced.
    using Done = std::function<void(const QString& error)>;

    static constexpr int StartTimeoutMs = 30000;

    // programs: the only local servers it starts; none when empty.
    explicit ClassActivator(QString runtimeFolder, QStringList programs = {},
                            QObject* parent = nullptr);
    ~ClassActivator() override;

    // Calls done on this thread, later, unless context is gone by then.
    // progId names the class in error texts.
    void activate(const QUuid& classId, const QString& program, const QString& progId,
                  QObject* context, Done done);

    // Whether a living process answers at the class's announcement.
    bool isAnnounced(const QUuid& classId) const;

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };
    struct Start {
        QString program;
        QString progId;
        qint64 pid = 0;
        QElapsedTimer elapsed;
        QTimer* timer = nullptr;
        QList<Waiter> waiters;
    };

    void poll(const QUuid& classId);
    void finish(const QUuid& classId, const QString& error);

    QString folder_;
    QStringList programs_;
    QHash<QUuid, Start*> starts_;
};

} // namespace folio::socket
