#include "platform/db/Connection.h"

#include "platform/db/FbApi.h"
#include "platform/db/Statement.h"
#include "platform/db/Win1252.h"
#include "platform/variant/Wipe.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

using namespace Firebird;

namespace folio::db {

// A transaction started under an id. After the link was lost it has no
// handle and carries the reason instead, until its owner ends it.
struct Connection::Active {
    quint32 id;
    fb::Ref<ITransaction> transaction;
    QString lost;
};

namespace {

fb::XpbRef buildDpb(const ConnectionSettings& settings, fb::Status& status) {
    fb::XpbRef dpb(fb::util()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&status, isc_dpb_user_name, toWin1252(settings.userName).constData());
    if (!settings.password.isEmpty()) {
        QByteArray password = settings.password.toUtf8();
        dpb->insertString(&status, isc_dpb_password, password.constData());
        wipe(password);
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

Error lostError(quint32 id, const QString& reason) {
    return Error(withDetails(fb::linkLostSentence(),
                             QStringLiteral("The database link was lost while transaction %1 was "
                                            "active; nothing of it was stored: %2")
                                 .arg(id)
                                 .arg(detailsOf(reason).isEmpty() ? reason : detailsOf(reason))));
}

} // namespace

namespace {

// The settings with a password of their own, which forgetPassword may
// overwrite without touching the copies others hold of the same text.
ConnectionSettings ownPassword(ConnectionSettings settings) {
    settings.password = QString(settings.password.constData(), settings.password.size());
    return settings;
}

} // namespace

Connection::Connection(ConnectionSettings settings) : settings_(ownPassword(std::move(settings))) {}

Connection::~Connection() {
    try {
        close();
    } catch (const Error&) {
        // A failing detach at the end has nobody left to tell.
    }
}

void Connection::forgetPassword() {
    wipe(settings_.password);
}

void Connection::setSettings(const ConnectionSettings& settings) {
    if (isOpen()) {
        throw Error(QStringLiteral("the connection settings cannot change while it is open"));
    }
    // The old password is overwritten unless a copy of the settings taken
    // from here still shares it (it goes with that copy then).
    if (!settings_.password.data_ptr().isShared()) {
        wipe(settings_.password);
    }
    settings_ = ownPassword(settings);
}

bool Connection::isOpen() const {
    return attachment_ != nullptr;
}

namespace {

// The attachments this process holds, by database as named. Firebird keeps
// an attachment that comes while it is opening a database (one that nobody
// had open) waiting a whole second; so the first attachment of this process
// to a database opens it alone, and those that come meanwhile wait for it,
// a tenth of that, then attach side by side. No lock is held while
// Firebird is asked anything: a first attachment that stalls holds the
// others back a little while only, and never a detach.
struct Attached {
    std::mutex mutex;
    std::condition_variable opened;
    std::map<QString, int> count; // only databases with at least one
    std::set<QString> opening;    // a first attachment under way
};

// How long the attachments that come while a database is being opened by
// this process wait for that first one, at most.
constexpr std::chrono::milliseconds LongestWaitForOpening{2000};

Attached& attached() {
    static Attached all;
    return all;
}

} // namespace

void Connection::open() {
    if (attachment_) {
        return;
    }
    auto attachOnce = [&] {
        fb::call(
            [&] {
                fb::Status status;
                fb::XpbRef dpb = buildDpb(settings_, status);
                // The parameters carry the password: overwritten once used.
                struct Wipe {
                    IXpbBuilder* dpb;
                    ~Wipe() {
                        fb::Status quiet;
                        auto* buffer = const_cast<unsigned char*>(dpb->getBuffer(&quiet));
                        if (buffer) {
                            ::explicit_bzero(buffer, dpb->getBufferLength(&quiet));
                        }
                    }
                } wipeAfter{dpb.get()};
                QByteArray name = toWin1252(settings_.database);
                attachment_.reset(dispatcher()->attachDatabase(&status, name.constData(),
                                                               dpb->getBufferLength(&status),
                                                               dpb->getBuffer(&status)));
            },
            QStringLiteral("Cannot open the database \"%1\"").arg(settings_.database));
    };
    // With a few hundred attachments being made at once, Firebird now and
    // then refuses one as "Invalid clumplet buffer structure" (the login's
    // parameters garbled on the way): nothing was attached, and the same
    // attachment made again is taken.
    auto attach = [&] {
        for (int attempt = 1;; ++attempt) {
            try {
                attachOnce();
                return;
            } catch (const Error& error) {
                if (attempt == 3 || error.code() != isc_random ||
                    !error.message().contains(QLatin1String("Invalid clumplet buffer structure"))) {
                    // A refusal that has no sentence of its own still reaches
                    // the desk in its words, Firebird's kept as the details.
                    if (detailsOf(error.message()).isEmpty()) {
                        throw Error(withDetails(fb::openFailedSentence(), error.message()),
                                    error.code());
                    }
                    throw;
                }
            }
        }
    };
    Attached& all = attached();
    std::unique_lock lock(all.mutex);
    const QString database = settings_.database;
    // A database this process holds an attachment to is open already.
    if (all.count.contains(database)) {
        lock.unlock();
        attach();
        lock.lock();
    } else if (all.opening.contains(database)) {
        all.opened.wait_for(lock, LongestWaitForOpening,
                            [&] { return !all.opening.contains(database); });
        lock.unlock();
        attach();
        lock.lock();
    } else {
        // Alone: those that come meanwhile wait for this one.
        all.opening.insert(database);
        lock.unlock();
        try {
            attach();
        } catch (...) {
            lock.lock();
            all.opening.erase(database);
            all.opened.notify_all();
            throw;
        }
        lock.lock();
        all.opening.erase(database);
        all.opened.notify_all();
    }
    ++all.count[settings_.database];
    countedAs_ = settings_.database;
    ++generation_;
    lock.unlock();
    if (!settings_.userSession.empty()) {
        try {
            Statement set(*this, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', ?, ?) "
                                                "FROM RDB$DATABASE"));
            for (const auto& [name, value] : settings_.userSession) {
                std::unique_ptr<Cursor> cursor = set.open({Variant(name), Variant(value)});
                VariantList row;
                cursor->fetch(row);
                cursor->close();
            }
        } catch (const Error&) {
            // An attachment that does not say whom it works for is not used.
            try {
                close();
            } catch (const Error&) {
            }
            throw;
        }
    }
}

void Connection::forgetAttachment() {
    Attached& all = attached();
    std::lock_guard lock(all.mutex);
    if (--all.count[countedAs_] <= 0) {
        all.count.erase(countedAs_);
    }
    countedAs_.clear();
}

void Connection::close() {
    // Roll back newest first, then detach; every handle is let go even when
    // Firebird refuses, so that a later open starts clean.
    QString failure;
    while (!active_.empty()) {
        Active active = std::move(active_.back());
        active_.pop_back();
        if (!active.transaction) {
            continue; // lost with its link: nothing is left to end
        }
        try {
            fb::rollback(active.transaction);
        } catch (const FbException& error) {
            if (failure.isEmpty()) {
                failure = fb::messageOf(error.getStatus());
            }
        }
    }
    if (attachment_) {
        ++generation_;
        forgetAttachment();
        fb::Ref<IAttachment> attachment = std::move(attachment_);
        try {
            fb::detach(attachment);
        } catch (const FbException& error) {
            if (failure.isEmpty()) {
                failure = fb::messageOf(error.getStatus());
            }
        }
    }
    if (!failure.isEmpty()) {
        throw Error(failure);
    }
}

void Connection::dropLink(const QString& reason) {
    if (!attachment_) {
        return;
    }
    ++generation_;
    // First the client's side of the link is closed, so that letting the
    // handles go sends nothing more: a release would otherwise try to end its
    // work on the server and may wait for an answer that never comes. The
    // server has already let go of that work. An engine without a network
    // link may refuse the abort; there is nothing to wait for then.
    try {
        fb::Status status;
        attachment_->cancelOperation(&status, fb_cancel_abort);
    } catch (const FbException&) {
    }
    for (Active& active : active_) {
        if (active.transaction) {
            active.transaction.reset();
            active.lost = reason;
        }
    }
    attachment_.reset();
    forgetAttachment();
}

Connection::Active* Connection::find(quint32 id) {
    for (Active& active : active_) {
        if (active.id == id) {
            return &active;
        }
    }
    return nullptr;
}

const Connection::Active* Connection::find(quint32 id) const {
    return const_cast<Connection*>(this)->find(id);
}

void Connection::remove(const Active* active) {
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [&](const Active& a) { return &a == active; }),
                  active_.end());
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
    if (settings_.waitOnLocks) {
        tpb.append(char(isc_tpb_wait));
        if (settings_.lockTimeout > 0) {
            // The value follows as a length and a little-endian integer.
            const quint32 seconds = quint32(settings_.lockTimeout);
            tpb.append(char(isc_tpb_lock_timeout));
            tpb.append(char(4));
            for (int shift = 0; shift < 32; shift += 8) {
                tpb.append(char((seconds >> shift) & 0xffu));
            }
        }
    } else {
        tpb.append(char(isc_tpb_nowait));
    }
    return tpb;
}

fb::Ref<ITransaction> Connection::begin(Isolation isolation) {
    open();
    QByteArray tpb = transactionParameters(isolation);
    return fb::call(*this, [&] {
        fb::Status status;
        return fb::Ref<ITransaction>(
            attachment_->startTransaction(&status, unsigned(tpb.size()),
                                          reinterpret_cast<const unsigned char*>(tpb.constData())));
    });
}

void Connection::startTransaction(const TransactionDesc& desc) {
    if (find(desc.id)) {
        throw Error(QStringLiteral("transaction %1 is already active").arg(desc.id));
    }
    fb::Ref<ITransaction> transaction = begin(desc.isolation);
    active_.push_back(Active{desc.id, std::move(transaction), QString()});
}

void Connection::commit(const TransactionDesc& desc) {
    Active* active = find(desc.id);
    if (!active) {
        throw Error(QStringLiteral("transaction %1 is not active").arg(desc.id));
    }
    if (!active->transaction) {
        Error lost = lostError(desc.id, active->lost);
        remove(active);
        throw lost;
    }
    fb::call(*this, [&] { fb::commit(active->transaction); });
    remove(find(desc.id));
}

void Connection::rollback(const TransactionDesc& desc) {
    Active* active = find(desc.id);
    if (!active) {
        throw Error(QStringLiteral("transaction %1 is not active").arg(desc.id));
    }
    fb::Ref<ITransaction> transaction = std::move(active->transaction);
    remove(active);
    if (!transaction) {
        return; // lost with its link: the server undid its work
    }
    try {
        fb::rollback(transaction);
    } catch (const FbException& error) {
        // The handle goes either way; without a link the work is undone all
        // the same, so only another refusal is worth telling.
        transaction.reset();
        if (fb::linkLost(error.getStatus())) {
            dropLink(fb::messageOf(error.getStatus()));
            return;
        }
        fb::rethrow(error);
    }
}

bool Connection::inTransaction() const {
    return !active_.empty();
}

bool Connection::isActive(quint32 id) const {
    return find(id) != nullptr;
}

int Connection::activeTransactionCount() const {
    return int(active_.size());
}

IAttachment* Connection::attachment() {
    open();
    return attachment_.get();
}

ITransaction* Connection::currentTransaction() const {
    if (active_.empty()) {
        return nullptr;
    }
    const Active& newest = active_.back();
    if (!newest.transaction) {
        throw lostError(newest.id, newest.lost);
    }
    return newest.transaction.get();
}

fb::Ref<ITransaction> Connection::startImplicitTransaction() {
    return begin(Isolation::ReadCommitted);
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
            fb::Ref<IAttachment> attachment(dispatcher()->createDatabase(
                &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
            fb::detach(attachment); // a failed detach still lets the attachment go
        },
        QStringLiteral("Cannot create the database \"%1\"").arg(settings.database));
}

void Connection::dropDatabase() {
    open();
    while (!active_.empty()) {
        rollback(TransactionDesc{active_.back().id});
    }
    fb::call(*this, [&] {
        fb::Status status;
        attachment_->dropDatabase(&status);
        // Like detach, a successful drop releases the attachment.
        (void)attachment_.release();
    });
    forgetAttachment();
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
