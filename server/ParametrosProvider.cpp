#include "server/ParametrosProvider.h"

#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoEstados.h"
#include "schema/ContratoReservas.h"
#include "server/ChangedFields.h"

namespace folio::server {

using data::UpdateKind;

namespace {

struct Bound {
    const char* column;
    const char* caption; // as the form "Parâmetros" names it
    int most;
    int least = 0;
};

const Bound Numbers[] = {
    {"DIAS_EMPRESTIMO", "Dias de empréstimo", schema::MaxRuleDays},
    {"DIAS_RENOVACAO", "Dias de renovação", schema::MaxRuleDays},
    {"MAX_RENOVACOES", "Máximo de renovações", schema::MaxRuleCount},
    {"MAX_EXEMPLARES", "Máximo de exemplares", schema::MaxRuleCount},
    {"DIAS_RETIRADA", "Dias para retirar reserva", schema::MaxPickUpDays, schema::MinPickUpDays},
    {"MESES_CARTAO", "Meses de validade do cartão", schema::MaxCardMonths},
};

} // namespace

ParametrosProvider::ParametrosProvider(db::Connection* connection)
    : sqlParametros(connection, QStringLiteral("sqlParametros")),
      dspParametros(QString::fromLatin1(schema::dspParametros), &sqlParametros) {
    sqlParametros.setCommandText(schema::sqlParametrosText());
    sqlParametros.setDeclaredFields(schema::parametrosLayout());
    dspParametros.setOptions(provider::poIncFieldProps | provider::poUseQuoteChar);
    dspParametros.setUpdateMode(provider::UpdateMode::WhereAll);
    dspParametros.setRecordChangedMessage(RecordChangedElsewhere);
    dspParametros.setBeforeUpdateRecord(
        [this](provider::DataSetProvider* sender, db::SqlDataset* source,
               provider::DeltaDataSet& delta, UpdateKind kind, bool& applied) {
            dspParametrosBeforeUpdateRecord(sender, source, delta, kind, applied);
        });
}

void ParametrosProvider::dspParametrosBeforeUpdateRecord(provider::DataSetProvider*,
                                                         db::SqlDataset*,
                                                         provider::DeltaDataSet& DeltaDS,
                                                         UpdateKind UpdateKind, bool&) {
    if (UpdateKind != UpdateKind::Modify) {
        throw Error(QStringLiteral("As regras de circulação são uma só linha: ela só é alterada"));
    }
    if (!DeltaDS.fieldByName(QStringLiteral("IDPARAMETROS")).newValue().isEmpty()) {
        throw Error(QStringLiteral("A linha das regras de circulação não muda de código"));
    }
    for (const Bound& bound : Numbers) {
        const Variant value = DeltaDS.fieldByName(QLatin1String(bound.column)).newValue();
        if (value.isEmpty()) {
            continue; // unchanged
        }
        bool whole = value.isInteger();
        const qint64 number = whole ? value.toInt64() : 0;
        if (!whole || number < bound.least || number > bound.most) {
            throw Error(QStringLiteral("%1 deve ser um número inteiro de %2 a %3")
                            .arg(QString::fromUtf8(bound.caption))
                            .arg(bound.least)
                            .arg(bound.most));
        }
    }
    const Variant block = DeltaDS.fieldByName(QStringLiteral("BLOQUEAR_ATRASO")).newValue();
    if (!block.isEmpty()) {
        const QString text = block.isNull() ? QString() : block.toString().trimmed();
        if (text != QLatin1String("S") && text != QLatin1String("N")) {
            throw Error(QStringLiteral("Bloquear em atraso deve ser S ou N"));
        }
    }
    const Variant release = DeltaDS.fieldByName(QStringLiteral("LIBERAR_ATRASO")).newValue();
    if (!release.isEmpty()) {
        const QString text = release.isNull() ? QString() : release.toString().trimmed();
        if (text != QLatin1String("BALCAO") && text != QLatin1String("ADMIN")) {
            throw Error(QStringLiteral("Quem pode emprestar a quem está em atraso deve ser BALCAO "
                                       "ou ADMIN"));
        }
    }
}

} // namespace folio::server
