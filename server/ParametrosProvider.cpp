/*
 * Guards the one row of circulation rules on its way back to the database: before a changed record
 * is written, a hook checks it and throws a message for the desk at the first rule it breaks. The
 * constructor ties the query, its declared layout and the provider together and hangs the hook on
 * the provider. The hook tests the kind of change, then the range of each number, then the fields
 * that take fixed words, and leaves the notices to a helper that counts on the ranges having been
 * tested.
 */
#include "server/ParametrosProvider.h"

#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoAvisos.h"
#include "schema/ContratoReservas.h"
#include "server/ChangedFields.h"

namespace folio::server {

using data::UpdateKind;

namespace {

// The range a numeric column may be saved in, both ends included. An entry that gives no least
// accepts 0, which for the three reminders means turned off.
struct Bound {
    const char* column;
    const char* caption; // as the form "Parâmetros" names it
    int most;
    int least = 0;
};

// The hook walks this table, so a numeric rule added to the row gets its range test by an entry
// here and by nothing else.
const Bound Numbers[] = {
    {"DIAS_EMPRESTIMO", "Dias de empréstimo", schema::MaxRuleDays},
    {"DIAS_RENOVACAO", "Dias de renovação", schema::MaxRuleDays},
    {"MAX_RENOVACOES", "Máximo de renovações", schema::MaxRuleCount},
    {"MAX_EXEMPLARES", "Máximo de exemplares", schema::MaxRuleCount},
    {"DIAS_RETIRADA", "Dias para retirar reserva", schema::MaxPickUpDays, schema::MinPickUpDays},
    {"DIAS_CORTESIA", "Aviso de cortesia (dias antes)", schema::MaxCourtesyDays},
    {"AVISO_ATRASO1", "1º aviso de atraso (dias depois)", schema::MaxReminderDay},
    {"AVISO_ATRASO2", "2º aviso de atraso (dias depois)", schema::MaxReminderDay},
    {"AVISO_ATRASO3", "3º aviso de atraso (dias depois)", schema::MaxReminderDay},
};

// The notices' rules as the row will hold them: the reminders in order (0
// turns one off, and those after it), the hold notice S or N, the library's
// name and a sender address that is one.
void checkNotices(provider::DeltaDataSet& delta) {
    // An empty new value marks a field the desk did not change, and the old value then stands in
    // for it. So a save that touches the second reminder alone is still compared with the first
    // and third as they were fetched.
    int days[3] = {0, 0, 0};
    bool known = true;
    for (int i = 0; i < 3; ++i) {
        provider::DeltaField field = delta.fieldByName(QStringLiteral("AVISO_ATRASO%1").arg(i + 1));
        Variant value = field.newValue();
        if (value.isEmpty()) {
            value = field.oldValue();
        }
        // A day that is not a whole number, such as a null in the fetched row, switches the order
        // test off. Taken as 0 it would count as a reminder turned off, and the later ones would
        // be refused for it.
        known = known && value.isInteger();
        days[i] = value.isInteger() ? value.toInt() : 0;
    }
    // Without every day at hand, the database's check still holds the order.
    for (int i = 1; known && i < 3; ++i) {
        // Days 3, 10, 20 pass, and so do 3, 0, 0. Days 3, 3, 0 are refused because the second does
        // not come later, and 3, 0, 10 because the third follows one that is off.
        if (days[i] != 0 && (days[i - 1] == 0 || days[i] <= days[i - 1])) {
            throw Error(QStringLiteral("O %1 aviso de atraso (%2 depois) deve vir depois do %3 "
                                       "(%4 depois); 0 desliga um aviso e os seguintes")
                            .arg(schema::ordinal(i + 1), schema::diasTexto(days[i]),
                                 schema::ordinal(i), schema::diasTexto(days[i - 1])));
        }
    }
    const Variant hold = delta.fieldByName(QStringLiteral("AVISO_RESERVA")).newValue();
    // Null is not the same as empty here: it is a change that clears the field. It becomes an
    // empty text and is refused with the other wrong values.
    if (!hold.isEmpty()) {
        const QString text = hold.isNull() ? QString() : hold.toString().trimmed();
        if (text != QLatin1String("S") && text != QLatin1String("N")) {
            throw Error(QStringLiteral("Avisar reserva separada deve ser S ou N"));
        }
    }
    const Variant name = delta.fieldByName(QStringLiteral("BIBLIOTECA")).newValue();
    if (!name.isEmpty() && (name.isNull() || name.toString().trimmed().isEmpty())) {
        throw Error(QStringLiteral("Nome da biblioteca não pode ficar vazio"));
    }
    provider::DeltaField email = delta.fieldByName(QStringLiteral("EMAIL_BIBLIOTECA"));
    const Variant address = email.newValue();
    // A null address skips this block, so the library may have none. An address of blanks is
    // turned into null, which keeps a single way of storing "no address".
    if (address.type() == Variant::Type::String) {
        const QString text = address.toString().trimmed();
        if (text.isEmpty()) {
            email.setNewValue(Variant::null());
        } else if (!schema::emailValido(text)) {
            throw Error(QStringLiteral("E-mail da biblioteca: \"%1\" não é um endereço de "
                                       "e-mail")
                            .arg(text));
        }
    }
}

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
        // Compared in 64 bits, so a number too large for an int is refused by the range and not
        // cut down to one that fits.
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
    // Runs after the loop above, so a reminder changed by this save is already known to be a whole
    // number in its range.
    checkNotices(DeltaDS);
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
