/*
 * Serves the audit trail read-only, one day at a time, through a dataset and the provider built on
 * it. A request reaches dspAuditoriaDataRequest, which decodes it and passes it to select; select
 * replaces the dataset's statement and fills its parameters. That dataset is the shared state, so
 * each request overwrites the selection of the one before.
 */
#include "server/AuditoriaProvider.h"

#include "platform/variant/Error.h"

namespace folio::server {

namespace {

// Two digits of a part of FOLIO_AUDITORIA.MOMENTO, with a leading zero.
QString twoDigits(const QString& part) {
    // EXTRACT gives a number, so July comes as 7, is cast to '7' and padded to '07'.
    return QStringLiteral("LPAD(CAST(EXTRACT(%1 FROM FOLIO_AUDITORIA.MOMENTO) AS VARCHAR(2)), 2, "
                          "'0')")
        .arg(part);
}

// The moment as the desk shows it: dd/mm/yyyy hh:nn:ss (the seconds cut,
// never rounded up).
QString momentShown() {
    // EXTRACT(SECOND) carries fractions, and a cast to INTEGER alone would round: 59.9 would show
    // as 60, where FLOOR gives 59.
    return twoDigits(QStringLiteral("DAY")) + QStringLiteral(" || '/' || ") +
           twoDigits(QStringLiteral("MONTH")) +
           QStringLiteral(" || '/' || CAST(EXTRACT(YEAR FROM FOLIO_AUDITORIA.MOMENTO) AS "
                          "VARCHAR(4)) || ' ' || ") +
           twoDigits(QStringLiteral("HOUR")) + QStringLiteral(" || ':' || ") +
           twoDigits(QStringLiteral("MINUTE")) +
           QStringLiteral(" || ':' || LPAD(CAST(CAST(FLOOR(EXTRACT(SECOND FROM "
                          "FOLIO_AUDITORIA.MOMENTO)) AS INTEGER) AS VARCHAR(2)), 2, '0')");
}

// The rows of the day :DIA; the MOMENTO index finds them.
QString rowsOfDay() {
    // The range is half open: for 5 March it takes midnight of the 5th up to, but not including,
    // midnight of the 6th, so fractions of the last second are kept.
    return QStringLiteral("SELECT FIRST %1 ").arg(schema::AuditMost + 1) + momentShown() +
           QStringLiteral(" AS MOMENTO, FOLIO_AUDITORIA.USUARIO, FOLIO_AUDITORIA.PAPEL, "
                          "FOLIO_AUDITORIA.ACAO, FOLIO_AUDITORIA.TABELA, FOLIO_AUDITORIA.CHAVE, "
                          "FOLIO_AUDITORIA.DETALHE FROM FOLIO_AUDITORIA "
                          "WHERE FOLIO_AUDITORIA.MOMENTO >= CAST(:DIA AS DATE) "
                          "AND FOLIO_AUDITORIA.MOMENTO < DATEADD(DAY, 1, CAST(:DIA AS DATE))");
}

// Rows written in the same instant keep an order of their own.
const QString OldestFirst =
    QStringLiteral(" ORDER BY FOLIO_AUDITORIA.MOMENTO, FOLIO_AUDITORIA.TABELA, "
                   "FOLIO_AUDITORIA.CHAVE, FOLIO_AUDITORIA.ACAO");

} // namespace

AuditoriaProvider::AuditoriaProvider(db::Connection* connection)
    : sqlAuditoria(connection, QStringLiteral("sqlAuditoria")),
      dspAuditoria(QString::fromLatin1(schema::dspAuditoria), &sqlAuditoria) {
    sqlAuditoria.setDeclaredFields(schema::auditoriaLayout());
    dspAuditoria.setOptions(provider::poIncFieldProps);
    // The handler holds this, so the object must stay at its address while the provider can call
    // it.
    dspAuditoria.setOnDataRequest([this](provider::DataSetProvider* sender, const Variant& input) {
        return dspAuditoriaDataRequest(sender, input);
    });
    // Throws without looking at the kind of update, so insertions, changes and deletions are
    // refused alike.
    dspAuditoria.setBeforeUpdateRecord([](provider::DataSetProvider*, db::SqlDataset*,
                                          provider::DeltaDataSet&, data::UpdateKind, bool&) {
        throw Error(QStringLiteral("A auditoria só é lida: nenhuma linha dela é alterada, "
                                   "incluída ou excluída pelo balcão"));
    });
    // Gives the dataset a complete statement before any request arrives: the current day at
    // construction, with no other filter.
    select(schema::AuditRequest{QDate::currentDate(), {}, {}, {}});
}

Variant AuditoriaProvider::dspAuditoriaDataRequest(provider::DataSetProvider*,
                                                   const Variant& Input) {
    // Decoding comes first: if it throws, the previous selection is left untouched.
    select(schema::readAuditRequest(Input));
    return {};
}

// User and table are trimmed and upper-cased, so blanks alone mean no filter. Request values
// travel as parameters; only fixed text is joined to the SQL.
void AuditoriaProvider::select(const schema::AuditRequest& request) {
    const QString user = request.user.trimmed().toUpper();
    const QString table = request.table.trimmed().toUpper();
    QString sql = rowsOfDay();
    if (!user.isEmpty()) {
        sql += QStringLiteral(" AND UPPER(FOLIO_AUDITORIA.USUARIO) = :USUARIO");
    }
    if (!table.isEmpty()) {
        sql += QStringLiteral(" AND FOLIO_AUDITORIA.TABELA = :TABELA");
    }
    // Tests whether a key is present, not its value, so key 0 still filters.
    if (request.key) {
        sql += QStringLiteral(" AND FOLIO_AUDITORIA.CHAVE = :CHAVE");
    }
    // The order names the table's column rather than the text shown under the same name, so
    // fractions of a second still count.
    sqlAuditoria.setCommandText(sql + OldestFirst);

    // Parameters are set after the new text that names them. The conditions below must match those
    // above, since an omitted filter leaves no parameter of that name.
    data::Param& day = sqlAuditoria.paramByName(QStringLiteral("DIA"));
    day.type = data::FieldType::Date;
    day.value = Variant(request.day);
    auto text = [this](const QString& name, const QString& value) {
        data::Param& param = sqlAuditoria.paramByName(name);
        param.type = data::FieldType::String;
        param.value = Variant(value);
    };
    if (!user.isEmpty()) {
        text(QStringLiteral("USUARIO"), user);
    }
    if (!table.isEmpty()) {
        text(QStringLiteral("TABELA"), table);
    }
    if (request.key) {
        data::Param& key = sqlAuditoria.paramByName(QStringLiteral("CHAVE"));
        key.type = data::FieldType::Integer;
        key.value = Variant(*request.key);
    }
}

} // namespace folio::server
