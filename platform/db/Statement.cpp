/*
 * Prepares SQL on a Firebird attachment, converts values between Variant and the engine's message
 * buffers, and reads rows through cursors. Statement::prepared() is the gate to each use: it
 * returns the cached Prepared, or builds a new one when the connection's generation has moved on.
 * Prepared::bind then writes the input message, the engine runs it in a WorkTransaction, and
 * Prepared::read decodes what Cursor::fetch brings back. A Cursor shares the Prepared and keeps
 * its transaction until it is closed, whereas execute finishes its own before it returns.
 */
#include "platform/db/Statement.h"

#include "platform/db/FbApi.h"
#include "platform/db/SqlText.h"
#include "platform/db/Win1252.h"

#include <cstring>
#include <limits>
#include <vector>

using namespace Firebird;

namespace folio::db {

namespace {

// Firebird dates count days from 1858-11-17.
const qint64 FirebirdEpochJulianDay = QDate(1858, 11, 17).toJulianDay();

constexpr unsigned CharSetUtf8 = 4;
constexpr unsigned CharSetUnicodeFss = 3;

// The most bytes one character can take. The engine gives lengths in bytes, so a UTF-8 column of
// 80 bytes has 80 / 4 = 20 characters.
unsigned bytesPerCharacter(unsigned charSet) {
    switch (charSet) {
    case CharSetUtf8:
        return 4;
    case CharSetUnicodeFss:
        return 3;
    default:
        return 1;
    }
}

// How to place one value in a message buffer.
struct Slot {
    // The type without its nullable bit, so that it compares equal to the SQL_ constants.
    unsigned sqlType = 0;
    unsigned offset = 0;
    // Where the two-byte null indicator stands: 0 for a value, -1 for NULL.
    unsigned nullOffset = 0;
    // In bytes, not characters; for SQL_VARYING without the two bytes of its length prefix.
    unsigned length = 0;
    // The power of ten of a scaled integer: -2 means that a stored 1250 stands for 12.50.
    int scale = 0;
    unsigned charSet = 0;
};

// The offsets hold for this one metadata object only. A message built from other metadata has to
// be described afresh, as bind does after changing a length.
QList<Slot> describe(IMessageMetadata* meta) {
    QList<Slot> entries;
    fb::Status status;
    unsigned count = meta->getCount(&status);
    for (unsigned i = 0; i < count; ++i) {
        Slot slot;
        // The lowest bit says whether the item may be null: 497 is a nullable SQL_LONG, 496.
        slot.sqlType = meta->getType(&status, i) & ~1u;
        slot.offset = meta->getOffset(&status, i);
        slot.nullOffset = meta->getNullOffset(&status, i);
        slot.length = meta->getLength(&status, i);
        slot.scale = meta->getScale(&status, i);
        // The low byte is the character set; the collation sits above it and would spoil the
        // comparison with the constants.
        slot.charSet = meta->getCharSet(&status, i) & 0xffu;
        entries.append(slot);
    }
    return entries;
}

// Copies bytes rather than casting the pointer, so alignment does not matter. Callers name T,
// because its size decides how many bytes are written: put<short> with -1 must write two.
template <typename T> void put(std::vector<unsigned char>& buffer, unsigned offset, T value) {
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

template <typename T> T get(const unsigned char* buffer, unsigned offset) {
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

// The counterpart of decodeText: both must choose the encoding by the same test, or text would not
// come back as it was written.
QByteArray encodeText(const Variant& value, unsigned charSet) {
    QString text = value.toString();
    return charSet == CharSetUtf8 ? text.toUtf8() : toWin1252(text);
}

QString decodeText(const unsigned char* bytes, unsigned length, unsigned charSet) {
    const char* chars = reinterpret_cast<const char*>(bytes);
    return charSet == CharSetUtf8 ? QString::fromUtf8(chars, length) : fromWin1252(chars, length);
}

[[noreturn]] void unsupported(const QString& what, unsigned sqlType) {
    throw Error(QStringLiteral("%1 has an SQL type (%2) that the lending desk does not read")
                    .arg(what)
                    .arg(sqlType));
}

data::FieldType fieldTypeOf(const Slot& slot, const QString& name) {
    // A scaled integer is refused rather than returned without its decimal point, which would turn
    // 12.50 into 1250. Since prepared() calls this for its columns, such a query fails before it
    // runs.
    if ((slot.sqlType == SQL_SHORT || slot.sqlType == SQL_LONG || slot.sqlType == SQL_INT64) &&
        slot.scale != 0) {
        unsupported(QStringLiteral("Column %1").arg(name), slot.sqlType);
    }
    switch (slot.sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
        return data::FieldType::Integer;
    case SQL_INT64:
        return data::FieldType::LargeInt;
    case SQL_TEXT:
        return data::FieldType::FixedString;
    case SQL_VARYING:
        return data::FieldType::String;
    case SQL_TYPE_DATE:
        return data::FieldType::Date;
    case SQL_BOOLEAN:
        return data::FieldType::Boolean;
    case SQL_NULL:
        return data::FieldType::Integer;
    default:
        unsupported(QStringLiteral("Column %1").arg(name), slot.sqlType);
    }
}

// The transaction a piece of work runs in: the connection's current one, or,
// when none is active, a short one of its own, committed by finish() and
// rolled back when the work is abandoned.
class WorkTransaction {
public:
    explicit WorkTransaction(Connection& connection)
        : connection_(connection), current_(connection.currentTransaction()) {
        if (!current_) {
            own_ = connection.startImplicitTransaction();
            // Noted so that the destructor can tell whether the link this transaction was started
            // on still stands.
            generation_ = connection.generation();
        }
    }
    ~WorkTransaction() {
        // One of a lost link is let go without a word to the server.
        if (own_ && connection_.generation() == generation_) {
            // Reached when finish() was not called or its commit failed; after a successful commit
            // own_ is empty. A transaction of the connection is left alone.
            fb::endQuietly(own_, &fb::rollback);
        }
    }
    WorkTransaction(const WorkTransaction&) = delete;
    WorkTransaction& operator=(const WorkTransaction&) = delete;

    ITransaction* get() const { return own_ ? own_.get() : current_; }
    // Commits only a transaction started here. Work done in the connection's current transaction
    // stays open for whoever started that one.
    void finish() {
        if (own_) {
            fb::call(connection_, [&] { fb::commit(own_); });
        }
    }

private:
    Connection& connection_;
    ITransaction* current_; // the connection keeps it
    fb::Ref<ITransaction> own_;
    quint64 generation_ = 0;
};

// An input message for one execution.
struct Input {
    fb::Ref<IMessageMetadata> ownMeta; // set when the statement's own would not hold the values
    // Points at ownMeta or at the statement's own metadata, so an Input must not outlive the
    // Prepared that made it. Null when the statement has no parameters.
    IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> buffer;
};

} // namespace

// A statement as prepared on one attachment, shared by the Statement and the
// cursors opened on it, so that a cursor never outlives what it reads with.
struct Statement::Prepared {
    explicit Prepared(const Connection& connection) : connection(connection) {}
    ~Prepared() {
        // A statement of an earlier attachment died with it: it is let go
        // without a word to the server.
        if (statement && connection.isOpen() && connection.generation() == generation) {
            fb::endQuietly(statement, &fb::free);
        }
    }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    const Connection& connection;
    // The connection's generation at the time of preparing; a different one now means that the
    // handles below belong to an earlier attachment.
    quint64 generation = 0;
    fb::Ref<IStatement> statement;
    // Stays null for a text without '?'.
    fb::Ref<IMessageMetadata> inMeta;
    fb::Ref<IMessageMetadata> outMeta;
    // One entry per '?' marker, in order, so a name used twice in the original text needs two
    // values.
    QList<Slot> inputs;
    QList<Slot> outputs;
    QList<Column> columns;
    unsigned outLength = 0;
    unsigned type = 0;

    Input bind(const VariantList& values) const;
    Variant read(const unsigned char* buffer, int index) const;
};

// Works in two passes: the first encodes texts and settles the layout of the message, the second
// writes null indicators and values into a buffer of that layout. A wrong number of values, a
// number out of range or an unsupported type throws before anything is sent.
Input Statement::Prepared::bind(const VariantList& values) const {
    if (values.size() != inputs.size()) {
        throw Error(QStringLiteral("the statement has %1 parameters, %2 values were given")
                        .arg(inputs.size())
                        .arg(values.size()));
    }
    Input input;
    input.meta = inMeta.get();
    QList<Slot> entries = inputs;

    // Text longer than the parameter's described length goes as VARCHAR of
    // its own length, so that Firebird judges it (and reports a truncation
    // in its own words) rather than this layer cutting it.
    QList<QByteArray> texts(values.size());
    fb::Ref<IMetadataBuilder> builder;
    fb::call([&] {
        fb::Status status;
        for (int i = 0; i < values.size(); ++i) {
            const Slot& slot = entries[i];
            if ((slot.sqlType == SQL_TEXT || slot.sqlType == SQL_VARYING) && !values[i].isBlank()) {
                texts[i] = encodeText(values[i], slot.charSet);
                // Compares encoded bytes with described bytes: a text of 12 bytes for a parameter
                // of 10 is redescribed as VARCHAR of 12.
                if (unsigned(texts[i].size()) > slot.length) {
                    if (!builder) {
                        // Made for the first text that is too long and reused for later ones;
                        // without any, the statement's own metadata serves.
                        builder.reset(inMeta->getBuilder(&status));
                    }
                    builder->setType(&status, unsigned(i), SQL_VARYING);
                    builder->setLength(&status, unsigned(i), unsigned(texts[i].size()));
                }
            }
        }
        if (builder) {
            input.ownMeta.reset(builder->getMetadata(&status));
            input.meta = input.ownMeta.get();
            // A changed length shifts the offsets of the items, so the slots are read again; the
            // old ones would place values wrongly.
            entries = describe(input.meta);
        }
        // Without parameters there is no metadata, and the buffer stays empty.
        if (input.meta) {
            input.buffer.assign(input.meta->getMessageLength(&status), 0);
        }
    });

    for (int i = 0; i < values.size(); ++i) {
        const Slot& slot = entries[i];
        const Variant& value = values[i];
        // Blank values go as NULL whatever the parameter's type; their data bytes stay zero.
        if (value.isBlank() || slot.sqlType == SQL_NULL) {
            put<short>(input.buffer, slot.nullOffset, -1);
            continue;
        }
        put<short>(input.buffer, slot.nullOffset, 0);
        switch (slot.sqlType) {
        case SQL_SHORT: {
            qint64 number = value.toInt64();
            // Checked before narrowing: 40000 is above the SMALLINT limit of 32767 and would
            // otherwise wrap to -25536. A scaled parameter is refused here too, as the number
            // would be taken for a multiple of its smallest unit.
            if (slot.scale != 0 || number < std::numeric_limits<qint16>::min() ||
                number > std::numeric_limits<qint16>::max()) {
                throw Error(
                    QStringLiteral("value %1 does not fit parameter %2").arg(number).arg(i + 1));
            }
            put<qint16>(input.buffer, slot.offset, qint16(number));
            break;
        }
        case SQL_LONG: {
            qint64 number = value.toInt64();
            if (slot.scale != 0 || number < std::numeric_limits<qint32>::min() ||
                number > std::numeric_limits<qint32>::max()) {
                throw Error(
                    QStringLiteral("value %1 does not fit parameter %2").arg(number).arg(i + 1));
            }
            put<qint32>(input.buffer, slot.offset, qint32(number));
            break;
        }
        case SQL_INT64:
            if (slot.scale != 0) {
                unsupported(QStringLiteral("Parameter %1").arg(i + 1), slot.sqlType);
            }
            put<qint64>(input.buffer, slot.offset, value.toInt64());
            break;
        case SQL_TEXT: {
            const QByteArray& bytes = texts[i];
            // CHAR is padded with spaces to its described length: "AB" in 5 bytes becomes "AB" and
            // three spaces. The copy fits, because a longer text has become SQL_VARYING above.
            std::memset(input.buffer.data() + slot.offset, ' ', slot.length);
            std::memcpy(input.buffer.data() + slot.offset, bytes.constData(), size_t(bytes.size()));
            break;
        }
        case SQL_VARYING: {
            const QByteArray& bytes = texts[i];
            // A VARCHAR item starts with its length in two bytes; the characters follow at offset
            // + 2.
            put<quint16>(input.buffer, slot.offset, quint16(bytes.size()));
            std::memcpy(input.buffer.data() + slot.offset + 2, bytes.constData(),
                        size_t(bytes.size()));
            break;
        }
        case SQL_TYPE_DATE: {
            QDate date = value.toDate();
            // Days from Firebird's first day: 2000-01-01 has Julian day 2451545, less 2400001
            // gives 51544. read() adds the same number back.
            put<ISC_DATE>(input.buffer, slot.offset,
                          ISC_DATE(date.toJulianDay() - FirebirdEpochJulianDay));
            break;
        }
        case SQL_TIMESTAMP: {
            QDate date = value.toDate();
            // Only the date is carried over; the time part is zero, which is midnight.
            ISC_TIMESTAMP stamp{ISC_DATE(date.toJulianDay() - FirebirdEpochJulianDay), 0};
            put<ISC_TIMESTAMP>(input.buffer, slot.offset, stamp);
            break;
        }
        case SQL_BOOLEAN:
            put<FB_BOOLEAN>(input.buffer, slot.offset, value.toBool() ? FB_TRUE : FB_FALSE);
            break;
        default:
            unsupported(QStringLiteral("Parameter %1").arg(i + 1), slot.sqlType);
        }
    }
    return input;
}

// The index counts output columns from zero, and buffer must hold a message laid out by outMeta.
// The null indicator is looked at first, since the data bytes of a NULL mean nothing.
Variant Statement::Prepared::read(const unsigned char* buffer, int index) const {
    const Slot& slot = outputs[index];
    if (get<short>(buffer, slot.nullOffset) != 0 || slot.sqlType == SQL_NULL) {
        return Variant::null();
    }
    switch (slot.sqlType) {
    case SQL_SHORT:
        return Variant(int(get<qint16>(buffer, slot.offset)));
    case SQL_LONG:
        return Variant(int(get<qint32>(buffer, slot.offset)));
    case SQL_INT64:
        return Variant(get<qint64>(buffer, slot.offset));
    case SQL_TEXT:
        // The full described length is decoded, so the padding of a CHAR stays in the value.
        return Variant(decodeText(buffer + slot.offset, slot.length, slot.charSet));
    case SQL_VARYING:
        return Variant(
            decodeText(buffer + slot.offset + 2, get<quint16>(buffer, slot.offset), slot.charSet));
    case SQL_TYPE_DATE:
        return Variant(
            QDate::fromJulianDay(get<ISC_DATE>(buffer, slot.offset) + FirebirdEpochJulianDay));
    case SQL_BOOLEAN:
        return Variant(get<FB_BOOLEAN>(buffer, slot.offset) != FB_FALSE);
    default:
        unsupported(QStringLiteral("Column %1").arg(columns[index].def.name), slot.sqlType);
    }
}

Statement::Statement(Connection& connection, const QString& sql)
    : connection_(connection), sql_(sql) {}

Statement::~Statement() = default;

Statement::Prepared& Statement::prepared() {
    // All three must hold: something was prepared, it belongs to the current generation, and the
    // connection is open. Otherwise the text is prepared anew.
    if (prepared_ && prepared_->generation == connection_.generation() && connection_.isOpen()) {
        return *prepared_;
    }
    // Gives up this object's share only; a cursor still open on the old one keeps it alive.
    prepared_.reset();

    QByteArray text = toWin1252(sql_);
    // Kept local until the end, so that a failure leaves prepared_ empty and the next use tries
    // again.
    auto prepared = std::make_shared<Prepared>(connection_);
    IAttachment* attachment = connection_.attachment();
    // Read after attachment() has been asked for, so that it names the attachment the statement is
    // really prepared on.
    prepared->generation = connection_.generation();
    WorkTransaction work(connection_);
    fb::call(connection_, [&] {
        fb::Status status;
        prepared->statement.reset(attachment->prepare(
            &status, work.get(), unsigned(text.size()), text.constData(),
            unsigned(connection_.settings().sqlDialect), IStatement::PREPARE_PREFETCH_METADATA));
        prepared->type = prepared->statement->getType(&status);
        // Parameters are '?' markers, so a text without any has none, and the
        // engine call that describes them is saved: a one-off query such as a
        // key draw would pay it every time.
        if (text.contains('?')) {
            // A '?' inside a literal or comment passes the test as well; that costs the extra
            // call, and the engine then describes no parameter for it.
            prepared->inMeta.reset(prepared->statement->getInputMetadata(&status));
            prepared->inputs = describe(prepared->inMeta.get());
        }
        prepared->outMeta.reset(prepared->statement->getOutputMetadata(&status));
        prepared->outputs = describe(prepared->outMeta.get());
        prepared->outLength = prepared->outMeta->getMessageLength(&status);
        for (int i = 0; i < prepared->outputs.size(); ++i) {
            const Slot& slot = prepared->outputs[i];
            Column column;
            // The alias is the name given with AS, and the one that datasets match their fields
            // to.
            column.def.name = QString::fromUtf8(prepared->outMeta->getAlias(&status, unsigned(i)));
            column.def.type = fieldTypeOf(slot, column.def.name);
            if (slot.sqlType == SQL_TEXT || slot.sqlType == SQL_VARYING) {
                column.def.size = int(slot.length / bytesPerCharacter(slot.charSet));
            }
            column.def.required = !prepared->outMeta->isNullable(&status, unsigned(i));
            column.sqlType = slot.sqlType;
            column.offset = slot.offset;
            column.nullOffset = slot.nullOffset;
            column.length = slot.length;
            prepared->columns.append(column);
        }
    });
    work.finish();
    prepared_ = std::move(prepared);
    return *prepared_;
}

void Statement::prepare() {
    prepared();
}

bool Statement::isSelect() {
    // True for a plain SELECT. SELECT FOR UPDATE has a type of its own, which open() accepts but
    // this does not.
    return prepared().type == isc_info_sql_stmt_select;
}

int Statement::parameterCount() {
    return int(prepared().inputs.size());
}

// The reference leads into the Prepared and must not be kept past the point where the statement is
// prepared again.
const QList<Column>& Statement::columns() {
    return prepared().columns;
}

qint64 Statement::execute(const VariantList& values) {
    return execute(values, true);
}

void Statement::run(const VariantList& values) {
    execute(values, false);
}

qint64 Statement::execute(const VariantList& values, bool countRows) {
    Prepared& p = prepared();
    // Binding comes before the transaction, so a value that does not fit fails without starting
    // one.
    Input input = p.bind(values);
    WorkTransaction work(connection_);
    qint64 affected = fb::call(connection_, [&] {
        fb::Status status;
        // A statement such as INSERT with RETURNING answers one row, and the engine needs room for
        // it; the row is then dropped. At least one byte is allocated, though without output
        // columns null pointers are passed instead.
        std::vector<unsigned char> output(p.outLength ? p.outLength : 1);
        p.statement->execute(&status, work.get(), input.meta, input.buffer.data(),
                             p.outLength ? p.outMeta.get() : nullptr,
                             p.outLength ? output.data() : nullptr);
        // Asked before the commit below, while the execution is still at hand. The -1 stands for a
        // count not taken, and run() ignores it.
        return countRows ? qint64(p.statement->getAffectedRecords(&status)) : qint64(-1);
    });
    work.finish();
    return affected;
}

// What an open cursor holds, in the order it lets go of it: the result set
// first, then its own transaction, then the prepared statement.
struct Cursor::Handles {
    Handles(Connection& connection, std::shared_ptr<const Statement::Prepared> prepared)
        : connection(connection), prepared(std::move(prepared)) {}
    ~Handles() {
        if (resultSet && linkStands()) {
            // An abandoned cursor ends here: the result set is closed, then the WorkTransaction
            // rolls back if it is the cursor's own. Cursor::close() commits instead.
            fb::endQuietly(resultSet, &fb::close);
        }
    }
    // Whether the attachment the cursor was opened on is still the connection's.
    bool linkStands() const {
        return connection.isOpen() && connection.generation() == prepared->generation;
    }

    Connection& connection;
    // Shared ownership lets the Statement prepare anew or be destroyed while this cursor still
    // reads.
    std::shared_ptr<const Statement::Prepared> prepared;
    // Declared after prepared and before resultSet on purpose: members are destroyed in reverse
    // order, which gives the order described above.
    std::unique_ptr<WorkTransaction> work;
    fb::Ref<IResultSet> resultSet;
    std::vector<unsigned char> buffer;
    fb::Status fetchStatus; // one for every row, rather than one made and freed per row
};

std::unique_ptr<Cursor> Statement::open(const VariantList& values) {
    Prepared& p = prepared();
    // Other statements go through execute(), also those that return a single row with RETURNING.
    if (p.type != isc_info_sql_stmt_select && p.type != isc_info_sql_stmt_select_for_upd) {
        throw Error(QStringLiteral("the statement returns no rows"));
    }
    Input input = p.bind(values);
    auto handles = std::make_unique<Cursor::Handles>(connection_, prepared_);
    // Rows are fetched inside this transaction, so it lives as long as the cursor, not just for
    // this call.
    handles->work = std::make_unique<WorkTransaction>(connection_);
    handles->buffer.assign(p.outLength, 0);
    // If opening fails, handles is destroyed on the way out, and a transaction of its own is
    // rolled back.
    fb::call(connection_, [&] {
        fb::Status status;
        handles->resultSet.reset(p.statement->openCursor(&status, handles->work->get(), input.meta,
                                                         input.buffer.data(), p.outMeta.get(), 0));
    });
    return std::unique_ptr<Cursor>(new Cursor(p.columns, std::move(handles)));
}

Cursor::Cursor(QList<Column> columns, std::unique_ptr<Handles> handles)
    : columns_(std::move(columns)), handles_(std::move(handles)) {}

Cursor::~Cursor() = default;

bool Cursor::fetch(VariantList& row) {
    // A closed cursor answers false like one at its end, rather than throwing.
    if (!handles_ || !handles_->resultSet) {
        return false;
    }
    int result = fb::call(handles_->connection, [&] {
        return handles_->resultSet->fetchNext(&handles_->fetchStatus, handles_->buffer.data());
    });
    // Failures have been thrown by the status wrapper, so what is left here is the end of the
    // rows. The result set stays open until close().
    if (result != IStatus::RESULT_OK) {
        return false;
    }
    const unsigned char* buffer = handles_->buffer.data();
    const qsizetype count = columns_.size();
    // A list of the right size that nobody else shares is overwritten in place, which saves an
    // allocation per row.
    if (row.size() == count && row.isDetached()) {
        for (int i = 0; i < count; ++i) {
            row[i] = handles_->prepared->read(buffer, i);
        }
    } else {
        // The caller keeps the previous row (a dataset does): start a new list
        // rather than copy values that are about to be replaced.
        VariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i) {
            values.append(handles_->prepared->read(buffer, i));
        }
        row = std::move(values);
    }
    return true;
}

void Cursor::close() {
    if (!handles_) {
        return;
    }
    // Whatever fails, the cursor is closed afterwards. After a lost link
    // there is nothing left to close or to commit.
    std::unique_ptr<Handles> handles = std::move(handles_);
    // Returning destroys handles, whose destructors make the same test and send nothing to the
    // server.
    if (!handles->linkStands()) {
        return;
    }
    if (handles->resultSet) {
        // The result set must be closed before the transaction it reads in is committed. If this
        // throws, the commit is not reached and the cursor's own transaction is rolled back.
        fb::call(handles->connection, [&] { fb::close(handles->resultSet); });
    }
    handles->work->finish();
}

// Replaces each :NAME by '?' and, when names is given, appends the name for each marker, repeats
// included, so the list lines up with the values to bind. "A = :ID AND B = ':X'" becomes "A = ?
// AND B = ':X'" with the single name ID.
QString convertNamedParameters(const QString& sql, QStringList* names) {
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isNamePart = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    };
    while (i < n) {
        const qsizetype skipped = skipLiteralOrComment(sql, i);
        // Literals, quoted identifiers and comments are copied whole, so a colon inside them is
        // not taken for a parameter.
        if (skipped != i) {
            out += sql.mid(i, skipped - i);
            i = skipped;
            continue;
        }
        QChar c = sql.at(i);
        // A colon without a letter or underscore after it, as in ":1", is copied as it stands.
        // Digits and '$' count only after the first character of a name.
        if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < n && isNamePart(sql.at(end))) {
                ++end;
            }
            if (names) {
                names->append(sql.mid(i + 1, end - i - 1));
            }
            out += QLatin1Char('?');
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace folio::db
