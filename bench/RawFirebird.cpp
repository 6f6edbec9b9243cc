#include "bench/RawFirebird.h"

#include "platform/variant/Error.h"

#include <firebird/Interface.h>

#include <cstring>
#include <vector>

using namespace Firebird;

namespace folio::bench::raw {

namespace {

IMaster* master() {
    static IMaster* instance = fb_get_master_interface();
    return instance;
}

// One status for a whole piece of raw work, as a program of the OO API
// keeps it; disposed at the end.
class Status {
public:
    Status() : status_(master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    IStatus* status_;
    ThrowStatusWrapper wrapper_;
};

[[noreturn]] void fail(const FbException& error) {
    char text[1024];
    master()->getUtilInterface()->formatStatus(text, sizeof text, error.getStatus());
    throw Error(QString::fromUtf8(text));
}

// Rolls back a transaction that is still held when the work fails.
void abandon(ITransaction* transaction) {
    if (!transaction) {
        return;
    }
    try {
        Status status;
        transaction->rollback(&status);
    } catch (const FbException&) {
        transaction->release();
    }
}

ITransaction* start(Status& status, IAttachment* attachment) {
    static const QByteArray tpb = readCommittedTpb();
    return attachment->startTransaction(&status, unsigned(tpb.size()),
                                        reinterpret_cast<const unsigned char*>(tpb.constData()));
}

} // namespace

QByteArray readCommittedTpb() {
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(isc_tpb_write));
    tpb.append(char(isc_tpb_read_committed));
    tpb.append(char(isc_tpb_rec_version));
    tpb.append(char(isc_tpb_wait));
    return tpb;
}

qint64 selectInt64InTransaction(IAttachment* attachment, const char* sql) {
    // The answer's message: one nullable BIGINT, as FB_MESSAGE would declare it.
    static IMessageMetadata* const layout = [] {
        Status status;
        IMetadataBuilder* builder = master()->getMetadataBuilder(&status, 1);
        builder->setType(&status, 0, SQL_INT64 + 1);
        builder->setLength(&status, 0, sizeof(ISC_INT64));
        builder->setScale(&status, 0, 0);
        IMessageMetadata* metadata = builder->getMetadata(&status);
        builder->release();
        return metadata;
    }();

    ITransaction* transaction = nullptr;
    try {
        Status status;
        alignas(8) unsigned char buffer[64];
        if (layout->getMessageLength(&status) > sizeof buffer) {
            throw Error(QStringLiteral("the raw message does not fit its buffer"));
        }
        transaction = start(status, attachment);
        attachment->execute(&status, transaction, 0, sql, SQL_DIALECT_V6, nullptr, nullptr, layout,
                            buffer);
        transaction->commit(&status);
        transaction = nullptr;
        const unsigned offset = layout->getOffset(&status, 0);
        const unsigned nullOffset = layout->getNullOffset(&status, 0);
        if (*reinterpret_cast<const short*>(buffer + nullOffset)) {
            throw Error(QStringLiteral("the raw select answered null"));
        }
        ISC_INT64 value = 0;
        std::memcpy(&value, buffer + offset, sizeof value);
        return value;
    } catch (const FbException& error) {
        abandon(transaction);
        fail(error);
    }
}

int fetchAllInTransaction(IAttachment* attachment, const char* sql) {
    ITransaction* transaction = nullptr;
    IResultSet* cursor = nullptr;
    IMessageMetadata* metadata = nullptr;
    try {
        Status status;
        transaction = start(status, attachment);
        cursor = attachment->openCursor(&status, transaction, 0, sql, SQL_DIALECT_V6, nullptr,
                                        nullptr, nullptr, nullptr, 0);
        metadata = cursor->getMetadata(&status);
        std::vector<unsigned char> buffer(metadata->getMessageLength(&status));
        int rows = 0;
        while (cursor->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
            ++rows;
        }
        cursor->close(&status);
        cursor = nullptr;
        metadata->release();
        metadata = nullptr;
        transaction->commit(&status);
        transaction = nullptr;
        return rows;
    } catch (const FbException& error) {
        if (cursor) {
            cursor->release();
        }
        if (metadata) {
            metadata->release();
        }
        abandon(transaction);
        fail(error);
    }
}

} // namespace folio::bench::raw
