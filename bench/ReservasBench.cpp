// A return whose title has readers waiting (the copy is set aside for the
// first hold in the queue, the hold and the copy updated and audited, the
// reader named in the answer) against a return of a title nobody waits for,
// both through AS_ApplyUpdates of dspEmprestimo on the same module.

#include "bench/Bench.h"
#include "bench/ModuleCalls.h"

#include "platform/data/Delta.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"

using namespace folio;
using namespace folio::bench;
using data::Change;
using data::UpdateKind;

namespace {

// Values of fields by name: Null where not named (Empty for a modification's
// untouched new values).
VariantList valuesOf(const data::FieldDefs& fields, const QMap<QString, Variant>& named,
                     const Variant& unnamed) {
    VariantList values;
    for (const data::FieldDef& field : fields) {
        values.append(named.value(field.name, unnamed));
    }
    return values;
}

// The change log that returns today the one line of loan `loan` (line and
// copy of the same key), as Devolução sends it.
QByteArray returnOf(const data::FieldDefs& fields, int loan, const QDate& expected) {
    const data::FieldDefs* lineFields = nullptr;
    for (const data::FieldDef& field : fields) {
        if (field.type == data::FieldType::Nested) {
            lineFields = &field.fields;
        }
    }
    if (!lineFields) {
        throw Error(QStringLiteral("dspEmprestimo has no nested lines"));
    }
    Change master{
        UpdateKind::Unmodified,
        valuesOf(fields, {{QStringLiteral("IDEMPRESTIMO"), loan}, {QStringLiteral("IDPESSOA"), 1}},
                 Variant::null()),
        {},
        {{}}};
    const QMap<QString, Variant> old = {{QStringLiteral("IDEMPRESTIMO_ITEM"), loan},
                                        {QStringLiteral("IDEMPRESTIMO"), loan},
                                        {QStringLiteral("IDLIVRO_ITEM"), loan},
                                        {QStringLiteral("DATA_PREVISTA"), expected},
                                        {QStringLiteral("RENOVACOES"), 0}};
    master.details[0].append(
        Change{UpdateKind::Modify,
               valuesOf(*lineFields, old, Variant::null()),
               valuesOf(*lineFields, {{QStringLiteral("DATA_DEVOLUCAO"), QDate::currentDate()}},
                        Variant()),
               {}});
    return data::Delta{fields, {master}}.encode();
}

} // namespace

FOLIO_BENCHMARK(return_held, 1.3) {
    Rounds rounds;
    rounds.samples = 15;
    rounds.repeat = 10;
    rounds.unit = QStringLiteral("return");
    // Every repetition returns a copy of a title of its own, as a desk's
    // returns come: titles 1..each have their one copy out and two readers
    // waiting for it; titles each+1..2*each have their copy out and nobody
    // waiting.
    const int each = (rounds.samples + rounds.warmups) * rounds.repeat;
    const QDate expected = QDate::currentDate().addDays(3);
    scratch.exec(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
            "VALUES (:I, 'LEITOR ' || :I, 'R', 'B', 'C', 'SP', '1399'); "
            "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (:I, 1, 'LIVRO ' || "
            ":I, 1); "
            "INSERT INTO LIVRO_ITEM VALUES (:I, :I, 1, 'E', CURRENT_DATE); "
            "INSERT INTO EMPRESTIMO VALUES (:I, 1, CURRENT_DATE - 10); "
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (:I, :I, :I, CURRENT_DATE + 3); "
            "IF (:I <= %2) THEN BEGIN "
            "INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) VALUES (2 * :I, :I, "
            "MOD(:I, 50) + 2, 2 * :I); "
            "INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) VALUES (2 * :I + 1, :I, "
            "MOD(:I, 50) + 3, 2 * :I + 1); END I = I + 1; END END")
            .arg(2 * each)
            .arg(each));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDRESERVA TO %1").arg(4 * each));
    scratch.connection().close();

    server::TfrmServidor window(scratch.settings());
    server::LinkContext link(window);
    server::TRDMEmprestimo module(link);
    const data::FieldDefs fields = fieldsOf(module, schema::dspEmprestimo);
    QList<QByteArray> held;
    QList<QByteArray> nobody;
    for (int i = 1; i <= each; ++i) {
        held.append(returnOf(fields, i, expected));
        nobody.append(returnOf(fields, each + i, expected));
    }
    int nextHeld = 0;
    int nextFree = 0;
    Comparison comparison = compare(
        rounds, [&] { save(module, schema::dspEmprestimo, held.at(nextHeld++)); },
        [&] { save(module, schema::dspEmprestimo, nobody.at(nextFree++)); });
    const Variant aside =
        scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE STATUS = 'R'"));
    if (aside.toInt() != nextHeld) {
        throw Error(QStringLiteral("expected %1 copies set aside, found %2")
                        .arg(nextHeld)
                        .arg(aside.toInt()));
    }
    return comparison.figure(QStringLiteral("a return with a reader waiting"),
                             QStringLiteral("a return with nobody waiting"));
}
