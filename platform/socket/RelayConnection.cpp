#include "platform/socket/RelayConnection.h"

#include "platform/com/ComServer.h"
#include "platform/com/Guid.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Message.h"
#include "platform/com/Registry.h"
#include "platform/socket/ClassActivator.h"
#include "platform/variant/Error.h"

#include <QCborStreamReader>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTcpSocket>

namespace folio::socket {

using com::Message;

namespace {

constexpr int MaxAttempts = 2;

// The name of the message, read without reading the rest of it; empty when
// it cannot be read.
QString messageName(const QByteArray& message) {
    QCborStreamReader reader(message);
    if (!reader.isArray() || !reader.enterContainer() || !reader.isString()) {
        return QString();
    }
    const auto chunk = reader.readString();
    return chunk.status == QCborStreamReader::Ok ? chunk.data : QString();
}

bool isProgId(const QString& name) {
    // Letters, digits, underscores and full stops, beginning with a letter:
    // never a path into the registry.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z][A-Za-z0-9_.]{0,38}$"));
    return form.match(name).hasMatch();
}

} // namespace

RelayConnection::RelayConnection(QTcpSocket* client, ClassActivator& activator,
                                 QString runtimeFolder, QObject* parent)
    : QObject(parent), client_(client), activator_(activator),
      runtimeFolder_(std::move(runtimeFolder)) {
    client_->setParent(this);
    client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(client_, &QTcpSocket::readyRead, this, &RelayConnection::readClient);
    connect(client_, &QTcpSocket::disconnected, this, &RelayConnection::close);
    if (client_->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &RelayConnection::readClient, Qt::QueuedConnection);
    }
}

RelayConnection::~RelayConnection() = default;

void RelayConnection::readClient() {
    if (state_ == State::Closed) {
        return;
    }
    fromClient_.append(client_->readAll());
    QByteArray message;
    // While the object is being made, the client's next frames wait.
    while ((state_ == State::AwaitingCreate || state_ == State::Relaying) &&
           fromClient_.next(message)) {
        if (state_ == State::AwaitingCreate) {
            handleCreate(message);
        } else if (messageName(message) == QLatin1String("create")) {
            answerClient(
                Message::errorAnswer(QStringLiteral("This connection holds its object already; "
                                                    "it reaches further objects through it"))
                    .encode());
        } else {
            server_->write(com::frameOf(message));
        }
    }
    if (state_ == State::Relaying) {
        server_->flush();
    }
    if (fromClient_.failed()) {
        close();
    }
}

void RelayConnection::handleCreate(const QByteArray& bytes) {
    Message request;
    try {
        request = Message::decode(bytes);
    } catch (const Error&) {
        close();
        return;
    }
    if (!request.isRequest()) {
        close();
        return;
    }
    if (request.kind != Message::Kind::Create) {
        answerClient(
            Message::errorAnswer(
                QStringLiteral(
                    "This connection holds no object yet; its first request must create one"))
                .encode());
        return;
    }

    progId_ = request.name;
    try {
        com::Registry registry;
        classId_ = com::parseGuid(progId_);
        if (classId_.isNull()) {
            if (!isProgId(progId_)) {
                refuse(QStringLiteral("\"%1\" is not a valid ProgID").arg(progId_));
                return;
            }
            classId_ = com::parseGuid(
                registry.value(progId_ + QStringLiteral("\\Clsid")).value_or(QString()));
            if (classId_.isNull()) {
                refuse(QStringLiteral("Class not registered: no class has the ProgID \"%1\"")
                           .arg(progId_));
                return;
            }
        }
        const QString classKey = QStringLiteral("CLSID\\") + com::guidText(classId_);
        if (!registry.hasKey(classKey)) {
            refuse(QStringLiteral("Class not registered: %1 (%2)")
                       .arg(progId_, com::guidText(classId_)));
            return;
        }
        if (registry.value(classKey, QStringLiteral("Sockets")).value_or(QString()) !=
            QLatin1String("1")) {
            refuse(QStringLiteral("The class %1 is not enabled for socket connections "
                                  "(its \"Sockets\" value is not \"1\")")
                       .arg(progId_));
            return;
        }
        const std::optional<QString> server =
            registry.value(classKey + QStringLiteral("\\LocalServer32"));
        if (!server || server->trimmed().isEmpty()) {
            refuse(QStringLiteral("The class %1 has no local server registered").arg(progId_));
            return;
        }
        program_ = com::ComServer::programOfLocalServerValue(*server);
    } catch (const Error& error) {
        refuse(error.message());
        return;
    }
    state_ = State::Activating;
    attempts_ = 1;
    activator_.activate(classId_, program_, progId_, this,
                        [this](const QString& error) { activated(error); });
}

void RelayConnection::activated(const QString& error) {
    if (state_ != State::Activating) {
        return;
    }
    if (!error.isEmpty()) {
        refuse(error);
        return;
    }
    server_ = new QLocalSocket(this);
    server_->connectToServer(com::LocalServer::classObjectPath(runtimeFolder_, classId_));
    if (!server_->waitForConnected(2000)) {
        delete server_;
        server_ = nullptr;
        if (attempts_ < MaxAttempts) {
            ++attempts_;
            activator_.activate(classId_, program_, progId_, this,
                                [this](const QString& again) { activated(again); });
        } else {
            refuse(
                QStringLiteral("Server execution failed: the class objects of %1 cannot be reached")
                    .arg(progId_));
        }
        return;
    }
    connect(server_, &QLocalSocket::readyRead, this, &RelayConnection::readServer);
    connect(server_, &QLocalSocket::disconnected, this, &RelayConnection::serverClosed);
    state_ = State::Creating;
    server_->write(com::frameOf(Message::create(com::guidText(classId_)).encode()));
    server_->flush();
}

void RelayConnection::readServer() {
    if (state_ != State::Creating && state_ != State::Relaying) {
        return;
    }
    fromServer_.append(server_->readAll());
    QByteArray message;
    while (state_ == State::Relaying || state_ == State::Creating) {
        if (!fromServer_.next(message)) {
            break;
        }
        if (state_ == State::Relaying) {
            client_->write(com::frameOf(message));
            continue;
        }
        Message answer;
        try {
            answer = Message::decode(message);
        } catch (const Error&) {
            close();
            return;
        }
        if (answer.kind == Message::Kind::Object) {
            state_ = State::Relaying;
            answerClient(message);
            // Frames the client sent while the object was being made.
            QMetaObject::invokeMethod(this, &RelayConnection::readClient, Qt::QueuedConnection);
        } else {
            answerClient(message);
            server_->disconnect(this);
            server_->abort();
            server_->deleteLater();
            server_ = nullptr;
            fromServer_ = com::FrameReader();
            state_ = State::AwaitingCreate;
            QMetaObject::invokeMethod(this, &RelayConnection::readClient, Qt::QueuedConnection);
            return;
        }
    }
    client_->flush();
    if (fromServer_.failed()) {
        close();
    }
}

void RelayConnection::serverClosed() {
    if (state_ == State::Creating) {
        // The server went away before it answered: it was ending as the
        // connection came. Another start serves the creation.
        server_->disconnect(this);
        server_->deleteLater();
        server_ = nullptr;
        fromServer_ = com::FrameReader();
        if (attempts_ < MaxAttempts) {
            ++attempts_;
            state_ = State::Activating;
            activator_.activate(classId_, program_, progId_, this,
                                [this](const QString& error) { activated(error); });
        } else {
            refuse(QStringLiteral("Server execution failed: the server of %1 closed the link")
                       .arg(progId_));
        }
        return;
    }
    if (state_ == State::Relaying) {
        close();
    }
}

void RelayConnection::answerClient(const QByteArray& message) {
    client_->write(com::frameOf(message));
    client_->flush();
}

void RelayConnection::refuse(const QString& error) {
    answerClient(Message::errorAnswer(error).encode());
    state_ = State::AwaitingCreate;
    QMetaObject::invokeMethod(this, &RelayConnection::readClient, Qt::QueuedConnection);
}

void RelayConnection::close() {
    if (state_ == State::Closed) {
        return;
    }
    state_ = State::Closed;
    if (server_) {
        server_->disconnect(this);
        server_->abort();
    }
    client_->disconnect(this);
    client_->flush();
    client_->disconnectFromHost();
    emit closed();
    deleteLater();
}

} // namespace folio::socket
