/*
 * Builds the parameters and change logs that a client sends, passes them through IAppServer and
 * turns the answers into bytes, field definitions or exceptions. The definitions from fieldsOf go
 * into newLoan, whose encoded log goes to save; bookParams makes what openBook sends. No state is
 * kept here between calls.
 */
#include "bench/ModuleCalls.h"

#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

namespace folio::bench {

using data::Change;
using data::UpdateKind;

int firebirdDate(const QDate& date) {
    // The difference of two Julian day numbers: 1858-11-17 gives 0, the day after gives 1, and
    // earlier dates go negative.
    return int(date.toJulianDay() - QDate(1858, 11, 17).toJulianDay());
}

data::FieldDefs fieldsOf(provider::IAppServer& module, const char* provider) {
    Variant params;
    Variant owner;
    int records = 0;
    Variant packet = module.AS_GetRecords(QString::fromLatin1(provider), 0, records, 0, QString(),
                                          params, owner);
    return data::DataPacket::decode(packet.toBytes()).fields;
}

void save(provider::IAppServer& module, const char* provider, const QByteArray& delta) {
    Variant owner;
    int errors = 0;
    Variant answer =
        module.AS_ApplyUpdates(QString::fromLatin1(provider), Variant(delta), 0, errors, owner);
    if (errors != 0) {
        data::ApplyResult result = data::ApplyResult::decode(answer.toBytes());
        throw Error(
            QStringLiteral("the batch was refused: %1").arg(result.errors.value(0).message));
    }
}

QByteArray newLoan(const data::FieldDefs& fields, int firstCopy, int lines, int person) {
    // Read once, so the loan date and the due dates agree even when midnight passes during the
    // loop.
    const QDate today = QDate::currentDate();
    Change loan{UpdateKind::Insert, {}, {0, person, today, QStringLiteral("ANA"), Variant()}, {{}}};
    for (int i = 0; i < lines; ++i) {
        // With firstCopy 10 and 3 lines, the lines are numbered 1, 2, 3 and carry copies 10, 11,
        // 12.
        loan.details[0].append(Change{UpdateKind::Insert,
                                      {},
                                      {i + 1, 0, firstCopy + i, today.addDays(14), Variant::null(),
                                       QStringLiteral("DOM CASMURRO")},
                                      {}});
    }
    return data::Delta{fields, {loan}}.encode();
}

Variant bookParams(int book) {
    return data::packParams({data::Param{QStringLiteral("IDLIVRO"), data::FieldType::Integer,
                                         data::ParamType::Input, Variant(book)}});
}

QByteArray openBook(provider::IAppServer& module, const Variant& params) {
    // The call works on a copy, so the caller can pass the same params again.
    Variant given = params;
    Variant owner;
    int records = 0;
    const Variant packet = module.AS_GetRecords(QString::fromLatin1(schema::dspLivro), -1, records,
                                                0, QString(), given, owner);
    // The copies travel nested in the book's row, so the count is 1 however many there are.
    if (records != 1) {
        throw Error(QStringLiteral("the book was not fetched"));
    }
    return packet.toBytes();
}

} // namespace folio::bench
