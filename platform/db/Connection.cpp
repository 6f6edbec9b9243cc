#include "platform/db/Connection.h"

#include "platform/db/FbApi.h"
#include "platform/db/Win1252.h"

using namespace Firebird;

namespace folio::db {

struct Connection::Active {
    quint32 id;
    ITransaction* transaction;
};

namespace {

fb::XpbRef buildDpb(const ConnectionSettings& settings, fb::Status& status) {
    fb::XpbRef dpb(fb::util()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&status, isc_dpb_user_name, toWin1252(settings.userName).constData());
    if (!settings.password.isEmpty()) {
        dpb->insertString(&status, isc_dpb_password, settings.password.toUtf8().constData());
    }
    if (!settings.roleName.isEmpty()) {
        dpb->insertString(&status, isc_dpb_sql_role_name, toWin1252(settings.roleName).constData());
    }
    dpb->insertString(&status, isc_dpb_lc_ctype, settings.charSet.toLatin1().constData());
    dpb->insertInt(&status, isc_dpb_sql_dialect, settings.sqlDialect);
    return dpb;
}

fb::Ref<IProvider> dispatcher() {
    return fb::Ref<IProvider>(fb::master()->getDispatcher());
}

} // namespace

Connection::Connection(ConnectionSettings settings) : settings_(std::move(settings)) {}

Connection::~Connection() {
    try {
        close();
    } catch (const Error&) {
        // A failing detach at the end has nobody left to tell.
    }
}

void Connection::setSettings(const ConnectionSettings& settings) {
    if (isOpen()) {
        throw Error(QStringLiteral("the connection settings cannot change while it is open"));
    }
    settings_ = settings;
}

bool Connection::isOpen() const {
    return attachment_ != nullptr;
}

void Connection::open() {
    if (attachment_) {
        return;
    }
    fb::call(
        [&] {
            fb::Status status;
            fb::XpbRef dpb = buildDpb(settings_, status);
            QByteArray name = toWin1252(settings_.database);
            attachment_ = dispatcher()->attachDatabase(
                &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        },
        QStringLiteral("Cannot open the database \"%1\"").arg(settings_.database));
    ++generation_;
}

void Connection::close() {
    // Roll back newest first, then detach; every handle is let go even when
    // Firebird refuses, so that a later open starts clean.
    QString failure;
    while (!active_.isEmpty()) {
        auto active = active_.takeLast();
        try {
            fb::Status status;
            active->transaction->rollback(&status);
        } catch (const FbException& error) {
            active->transaction->release();
            failure = fb::messageOf(error.getStatus());
        }
    }
    if (attachment_) {
        ++generation_;
        IAttachment* attachment = std::exchange(attachment_, nullptr);
        try {
            fb::Status status;
            attachment->detach(&status);
        } catch (const FbException& error) {
            attachment->release();
            failure = fb::messageOf(error.getStatus());
        }
    }
    if (!failure.isEmpty()) {
        throw Error(failure);
    }
}

Connection::Active* Connection::find(quint32 id) const {
    for (const auto& active : active_) {
        if (active->id == id) {
            return active.get();
        }
    }
    return nullptr;
}

QByteArray Connection::transactionParameters(Isolation isolation) const {
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(isc_tpb_write));
    if (isolation == Isolation::Snapshot) {
        tpb.append(char(isc_tpb_concurrency));
    } else {
        tpb.append(char(isc_tpb_read_committed));
        tpb.append(char(isc_tpb_rec_version));
    }
    tpb.append(char(settings_.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait));
    return tpb;
}

void Connection::startTransaction(const TransactionDesc& desc) {
    if (find(desc.id)) {
        throw Error(QStringLiteral("transaction %1 is already active").arg(desc.id));
    }
    open();
    QByteArray tpb = transactionParameters(desc.isolation);
    ITransaction* transaction = fb::call([&] {
        fb::Status status;
        return attachment_->startTransaction(
            &status, unsigned(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
    });
    active_.append(std::make_shared<Active>(Active{desc.id, transaction}));
}

void Connection::commit(const TransactionDesc& desc) {
    Active* active = find(desc.id);
    if (!active) {
        throw Error(QStringLiteral("transaction %1 is not active").arg(desc.id));
    }
    fb::call([&] {
        fb::Status status;
        active->transaction->commit(&status);
    });
    active_.removeIf([&](const auto& a) { return a.get() == active; });
}

void Connection::rollback(const TransactionDesc& desc) {
    Active* active = find(desc.id);
    if (!active) {
        throw Error(QStringLiteral("transaction %1 is not active").arg(desc.id));
    }
    ITransaction* transaction = active->transaction;
    active_.removeIf([&](const auto& a) { return a.get() == active; });
    try {
        fb::Status status;
        transaction->rollback(&status);
    } catch (const FbException& error) {
        transaction->release();
        fb::rethrow(error);
    }
}

bool Connection::inTransaction() const {
    return !active_.isEmpty();
}

bool Connection::isActive(quint32 id) const {
    return find(id) != nullptr;
}

int Connection::activeTransactionCount() const {
    return int(active_.size());
}

IAttachment* Connection::attachment() {
    open();
    return attachment_;
}

ITransaction* Connection::currentTransaction() const {
    return active_.isEmpty() ? nullptr : active_.last()->transaction;
}

ITransaction* Connection::startImplicitTransaction() {
    open();
    QByteArray tpb = transactionParameters(Isolation::ReadCommitted);
    return fb::call([&] {
        fb::Status status;
        return attachment_->startTransaction(
            &status, unsigned(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
    });
}

void Connection::createDatabase(const ConnectionSettings& settings, const QString& defaultCharSet,
                                bool forcedWrites) {
    fb::call(
        [&] {
            fb::Status status;
            fb::XpbRef dpb = buildDpb(settings, status);
            dpb->insertString(&status, isc_dpb_set_db_charset,
                              defaultCharSet.toLatin1().constData());
            dpb->insertInt(&status, isc_dpb_page_size, 8192);
            dpb->insertInt(&status, isc_dpb_force_write, forcedWrites ? 1 : 0);
            QByteArray name = toWin1252(settings.database);
            IAttachment* attachment = dispatcher()->createDatabase(
                &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
            attachment->detach(&status);
        },
        QStringLiteral("Cannot create the database \"%1\"").arg(settings.database));
}

void Connection::dropDatabase() {
    open();
    while (!active_.isEmpty()) {
        rollback(TransactionDesc{active_.last()->id});
    }
    fb::call([&] {
        fb::Status status;
        attachment_->dropDatabase(&status);
    });
    attachment_ = nullptr;
    ++generation_;
}

TransactionGuard::TransactionGuard(Connection& connection, const TransactionDesc& desc)
    : connection_(connection), desc_(desc) {
    connection_.startTransaction(desc_);
}

TransactionGuard::~TransactionGuard() {
    if (connection_.isActive(desc_.id)) {
        try {
            connection_.rollback(desc_);
        } catch (const Error&) {
            // The transaction is let go either way.
        }
    }
}

void TransactionGuard::commit() {
    connection_.commit(desc_);
}

void TransactionGuard::rollback() {
    connection_.rollback(desc_);
}

} // namespace folio::db
