/*
 * Runs SQL straight through Firebird's OO API, as a baseline to compare with work done through
 * higher layers. A statement is prepared in a short transaction of its own, its parameters are
 * written into a raw message buffer at offsets taken from the metadata, and it then runs in the
 * transaction the caller passes. Fetched rows share one output buffer, each overwriting the one
 * before. Firebird failures in the work arrive as FbException and leave as Error with the
 * formatted status text.
 */
#include "bench/RawFirebird.h"

#include "platform/variant/Error.h"
#include "schema/Contract.h"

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
    // Lets calls be written with &status; the wrapper throws FbException when a call fails, so the
    // code here tests no status afterwards.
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
        // A failed rollback leaves the handle with us, so its reference is dropped here. The
        // exception goes no further, since abandon also runs in a destructor and before the first
        // error is reported.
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
        // A successful close gives up the cursor's reference, so the pointer is cleared at once;
        // otherwise a later failure, say in commit, would release it again in the catch block. The
        // same holds for metadata and transaction below.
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

Transaction::Transaction(IAttachment* attachment) {
    try {
        Status status;
        transaction_ = start(status, attachment);
    } catch (const FbException& error) {
        fail(error);
    }
}

Transaction::~Transaction() {
    abandon(transaction_);
}

void Transaction::commit() {
    try {
        Status status;
        transaction_->commit(&status);
        // Cleared only after commit succeeds: if it throws, the destructor still finds the
        // transaction and rolls it back.
        transaction_ = nullptr;
    } catch (const FbException& error) {
        fail(error);
    }
}

// The message layouts are read once here, so later runs need no metadata calls. The transaction
// serves the preparing only and is not kept.
Prepared::Prepared(IAttachment* attachment, ITransaction* transaction, const char* sql) {
    try {
        Status status;
        statement_ = attachment->prepare(&status, transaction, 0, sql, SQL_DIALECT_V6,
                                         IStatement::PREPARE_PREFETCH_METADATA);
        input_ = statement_->getInputMetadata(&status);
        output_ = statement_->getOutputMetadata(&status);
        // Zeroed null flags mean not null, so a parameter never set goes out as zero bytes. Values
        // stay from run to run until a setter overwrites them.
        inBuffer_.assign(input_->getMessageLength(&status), 0);
        for (unsigned i = 0; i < input_->getCount(&status); ++i) {
            offsets_.push_back(input_->getOffset(&status, i));
            nullOffsets_.push_back(input_->getNullOffset(&status, i));
            // The low bit of an SQL type code marks nullable; clearing it turns 449 into 448,
            // SQL_VARYING, so setText needs one comparison.
            types_.push_back(input_->getType(&status, i) & ~1u);
            lengths_.push_back(input_->getLength(&status, i));
        }
        outBuffer_.assign(std::max(1u, output_->getMessageLength(&status)), 0);
        if (output_->getCount(&status) > 0) {
            firstOutOffset_ = output_->getOffset(&status, 0);
            firstOutNullOffset_ = output_->getNullOffset(&status, 0);
        }
    } catch (const FbException& error) {
        fail(error);
    }
}

Prepared::~Prepared() {
    if (input_) {
        input_->release();
    }
    if (output_) {
        output_->release();
    }
    if (statement_) {
        try {
            Status status;
            statement_->free(&status);
        } catch (const FbException&) {
            // A successful free gives up the reference itself; only after a failure is it dropped
            // by hand.
            statement_->release();
        }
    }
}

// Copies the int's bytes without conversion, so the parameter must be an INTEGER in the message.
// The null flag is cleared because an earlier setNull would otherwise still hold.
void Prepared::setInt(unsigned index, int value) {
    short notNull = 0;
    std::memcpy(inBuffer_.data() + nullOffsets_[index], &notNull, sizeof notNull);
    std::memcpy(inBuffer_.data() + offsets_[index], &value, sizeof value);
}

void Prepared::setText(unsigned index, const char* text) {
    short notNull = 0;
    std::memcpy(inBuffer_.data() + nullOffsets_[index], &notNull, sizeof notNull);
    unsigned char* at = inBuffer_.data() + offsets_[index];
    auto length = static_cast<unsigned short>(std::strlen(text));
    // A VARCHAR is a two-byte length followed by the text. A CHAR carries no length: it is first
    // filled with spaces, so "AB" in five bytes becomes AB and three spaces, and longer text is
    // cut.
    if (types_[index] == SQL_VARYING) {
        std::memcpy(at, &length, sizeof length);
        std::memcpy(at + sizeof length, text, length);
    } else {
        unsigned size = lengths_[index];
        std::memset(at, ' ', size);
        std::memcpy(at, text, std::min<unsigned>(size, length));
    }
}

void Prepared::setDate(unsigned index, int firebirdDate) {
    short notNull = 0;
    ISC_DATE date = firebirdDate;
    std::memcpy(inBuffer_.data() + nullOffsets_[index], &notNull, sizeof notNull);
    std::memcpy(inBuffer_.data() + offsets_[index], &date, sizeof date);
}

void Prepared::setNull(unsigned index) {
    short null = -1;
    std::memcpy(inBuffer_.data() + nullOffsets_[index], &null, sizeof null);
}

unsigned long long Prepared::execute(ITransaction* transaction) {
    try {
        Status status;
        statement_->execute(&status, transaction, input_, inBuffer_.data(), nullptr, nullptr);
        return statement_->getAffectedRecords(&status);
    } catch (const FbException& error) {
        fail(error);
    }
}

qint64 Prepared::selectInt64(ITransaction* transaction) {
    try {
        Status status;
        statement_->execute(&status, transaction, input_, inBuffer_.data(), output_,
                            outBuffer_.data());
    } catch (const FbException& error) {
        fail(error);
    }
    if (*reinterpret_cast<const short*>(outBuffer_.data() + firstOutNullOffset_)) {
        throw Error(QStringLiteral("the raw select answered null"));
    }
    ISC_INT64 value = 0;
    std::memcpy(&value, outBuffer_.data() + firstOutOffset_, sizeof value);
    return value;
}

// The statement outlives the transaction it was prepared in, which is why each run is given one.
// If preparing throws, the Transaction rolls back as it is destroyed.
std::unique_ptr<Prepared> prepareOnce(IAttachment* attachment, const char* sql) {
    Transaction preparing(attachment);
    auto statement = std::make_unique<Prepared>(attachment, preparing.get(), sql);
    preparing.commit();
    return statement;
}

KeyDraw::KeyDraw(IAttachment* attachment, const char* sql)
    : attachment_(attachment), select_(prepareOnce(attachment, sql)) {}

// A rollback does not undo a generator's step, so a key drawn here is spent even if the caller's
// own work fails later.
qint64 KeyDraw::draw() {
    Transaction own(attachment_);
    const qint64 key = select_->selectInt64(own.get());
    own.commit();
    return key;
}

namespace {

// A statement of the book provider with its :IDLIVRO parameter as "?".
QByteArray withPlaceholder(QString sql) {
    return sql.replace(QStringLiteral(":IDLIVRO"), QStringLiteral("?")).toLatin1();
}

} // namespace

BookOpen::BookOpen(IAttachment* attachment)
    : attachment_(attachment),
      book_(prepareOnce(attachment, withPlaceholder(schema::sqlLivroText()).constData())),
      copies_(prepareOnce(attachment, withPlaceholder(schema::sqlLivro_ItemText()).constData())) {}

void BookOpen::open(int book, int copies) {
    Transaction read(attachment_);
    book_->setInt(0, book);
    copies_->setInt(0, book);
    // The copies are read only if exactly one book row came, and their number must match exactly.
    // On a throw, read is still active and its destructor rolls it back.
    if (book_->fetchAll(read.get()) != 1 || copies_->fetchAll(read.get()) != copies) {
        throw Error(QStringLiteral("the raw book open missed rows"));
    }
    read.commit();
}

// Reads what the last fetch left without looking at the null flag, so the answer has meaning only
// after fetchAll found a row and its first column was not null.
qint64 Prepared::fetchedInt64() const {
    ISC_INT64 value = 0;
    std::memcpy(&value, outBuffer_.data() + firstOutOffset_, sizeof value);
    return value;
}

int Prepared::fetchAll(ITransaction* transaction) {
    IResultSet* cursor = nullptr;
    try {
        Status status;
        cursor = statement_->openCursor(&status, transaction, input_, inBuffer_.data(), output_, 0);
        int rows = 0;
        // Each fetch writes over the same buffer: after three rows the count is 3 and only the
        // third is left for fetchedInt64. The end of the data ends the loop, while an error
        // throws.
        while (cursor->fetchNext(&status, outBuffer_.data()) == IStatus::RESULT_OK) {
            ++rows;
        }
        cursor->close(&status);
        return rows;
    } catch (const FbException& error) {
        if (cursor) {
            cursor->release();
        }
        fail(error);
    }
}

} // namespace folio::bench::raw
