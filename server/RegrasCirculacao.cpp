/*
 * Answers the questions a loan or a hold asks about the circulation rules: what they are, whose
 * loan it is, how many copies a person has out and which are late. It can also record that a desk
 * went past a block. Each method binds its parameters to a statement kept by the object and reads
 * it through eachRow, which leaves it closed for the next call. No transaction is opened here, so
 * the answers belong to the one the caller has open.
 */
#include "server/RegrasCirculacao.h"

#include "platform/variant/Error.h"
#include "schema/KeyFormat.h"

namespace folio::server {

namespace {

// The columns are read by position in ler, so a column added or moved here must be moved there
// too.
const QString Rules = QStringLiteral(
    "SELECT PARAMETROS.DIAS_EMPRESTIMO, PARAMETROS.DIAS_RENOVACAO, PARAMETROS.MAX_RENOVACOES, "
    "PARAMETROS.MAX_EXEMPLARES, PARAMETROS.BLOQUEAR_ATRASO, PARAMETROS.LIBERAR_ATRASO "
    "FROM PARAMETROS "
    "WHERE PARAMETROS.IDPARAMETROS = 1");
const QString PersonOfLoan = QStringLiteral(
    "SELECT EMPRESTIMO.IDPESSOA FROM EMPRESTIMO WHERE EMPRESTIMO.IDEMPRESTIMO = :IDEMPRESTIMO");
// Both go from the person's loans to their open lines, each through its
// index, whatever the index statistics say: left to the optimizer, a
// database whose statistics were never computed walks every open line of the
// library (IX_EMPRESTIMO_ITEM_ATRASO) for the return date's IS NULL.
const QString OpenCopies = QStringLiteral(
    "SELECT COUNT(*) FROM EMPRESTIMO "
    "JOIN EMPRESTIMO_ITEM ON EMPRESTIMO_ITEM.IDEMPRESTIMO = EMPRESTIMO.IDEMPRESTIMO "
    "WHERE EMPRESTIMO.IDPESSOA = :IDPESSOA AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
    "PLAN JOIN (EMPRESTIMO INDEX (IX_EMPRESTIMO_IDPESSOA), "
    "EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_ABERTO))");
// A copy due on the day asked about is not late yet, since the comparison is strict. The plan
// names its indexes, and Firebird refuses a statement whose plan names an index that does not
// exist, so dropping or renaming one of them breaks this query.
const QString Overdue = QStringLiteral(
    "SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, EMPRESTIMO_ITEM.IDLIVRO_ITEM, "
    "EMPRESTIMO_ITEM.DATA_PREVISTA FROM EMPRESTIMO "
    "JOIN EMPRESTIMO_ITEM ON EMPRESTIMO_ITEM.IDEMPRESTIMO = EMPRESTIMO.IDEMPRESTIMO "
    "WHERE EMPRESTIMO.IDPESSOA = :IDPESSOA AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
    "AND EMPRESTIMO_ITEM.DATA_PREVISTA < CAST(:DIA AS DATE) "
    "PLAN SORT (JOIN (EMPRESTIMO INDEX (IX_EMPRESTIMO_IDPESSOA), "
    "EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_ABERTO))) "
    "ORDER BY EMPRESTIMO_ITEM.DATA_PREVISTA, EMPRESTIMO_ITEM.IDLIVRO_ITEM");
// The key comes from a generator, which Firebird does not roll back: a batch that fails leaves a
// gap in the numbers.
const QString Release = QStringLiteral(
    "INSERT INTO LIBERACAO (IDLIBERACAO, IDEMPRESTIMO, IDPESSOA, ESTACAO, ATRASOS) "
    "VALUES (GEN_ID(GEN_IDLIBERACAO, 1), :IDEMPRESTIMO, :IDPESSOA, :ESTACAO, :ATRASOS)");

void setInteger(db::SqlDataset& statement, const QString& name, qint32 value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = Variant(value);
}

void setText(db::SqlDataset& statement, const QString& name, const QString& value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::String;
    param.value = Variant(value);
}

} // namespace

void eachRow(db::SqlDataset& statement, const std::function<void(const VariantList&)>& each) {
    // Closed first, so the statement runs again with the parameters just bound and does not go on
    // with an earlier result. If each throws, the statement is closed before the error goes on.
    // The function called must not run the same statement again, as the rows are still being read.
    statement.close();
    try {
        statement.open();
        while (statement.next()) {
            each(statement.currentRow());
        }
    } catch (...) {
        statement.close();
        throw;
    }
    statement.close();
}

RegrasCirculacao::RegrasCirculacao(db::Connection* connection)
    : rules_(connection, QStringLiteral("regras")),
      personOfLoan_(connection, QStringLiteral("pessoaDoEmprestimo")),
      openCopies_(connection, QStringLiteral("exemplaresEmAberto")),
      overdue_(connection, QStringLiteral("atrasosDaPessoa")),
      release_(connection, QStringLiteral("liberacao")) {
    rules_.setCommandText(Rules);
    personOfLoan_.setCommandText(PersonOfLoan);
    openCopies_.setCommandText(OpenCopies);
    overdue_.setCommandText(Overdue);
    release_.setCommandText(Release);
}

Regras RegrasCirculacao::ler() {
    Regras regras;
    // With no row the function is not called and the defaults of Regras stand. The trim removes
    // the blanks Firebird adds to fixed-length text, which would make the comparison fail.
    eachRow(rules_, [&](const VariantList& row) {
        regras.diasEmprestimo = row[0].toInt();
        regras.diasRenovacao = row[1].toInt();
        regras.maxRenovacoes = row[2].toInt();
        regras.maxExemplares = row[3].toInt();
        regras.bloquearAtraso = row[4].toString().trimmed() == QLatin1String("S");
        regras.liberarSoAdmin = row[5].toString().trimmed() == QLatin1String("ADMIN");
    });
    return regras;
}

qint32 RegrasCirculacao::pessoaDoEmprestimo(qint32 loan) {
    setInteger(personOfLoan_, QStringLiteral("IDEMPRESTIMO"), loan);
    // Stays -1 when the query finds no loan.
    qint32 person = -1;
    eachRow(personOfLoan_, [&](const VariantList& row) { person = row[0].toInt(); });
    return person;
}

int RegrasCirculacao::exemplaresEmAberto(qint32 person) {
    setInteger(openCopies_, QStringLiteral("IDPESSOA"), person);
    int count = 0;
    eachRow(openCopies_, [&](const VariantList& row) { count = row[0].toInt(); });
    return count;
}

QList<Atraso> RegrasCirculacao::atrasos(qint32 person, const QDate& day) {
    setInteger(overdue_, QStringLiteral("IDPESSOA"), person);
    data::Param& dia = overdue_.paramByName(QStringLiteral("DIA"));
    dia.type = data::FieldType::Date;
    dia.value = Variant(day);
    QList<Atraso> late;
    eachRow(overdue_, [&](const VariantList& row) {
        // The query keeps only dates before day, so the count is at least 1: expected on the 10th
        // and asked on the 15th gives 5.
        const QDate expected = row[2].toDate();
        late.append({row[0].toInt(), row[1].toInt(), expected, int(expected.daysTo(day))});
    });
    return late;
}

void RegrasCirculacao::registrarLiberacao(qint32 loan, qint32 person, const QString& host,
                                          const QString& what) {
    release_.close();
    setInteger(release_, QStringLiteral("IDEMPRESTIMO"), loan);
    setInteger(release_, QStringLiteral("IDPESSOA"), person);
    // The station and the text are cut to 100 and 1000 characters, so a long list of late copies
    // shortens the record instead of growing without limit.
    setText(release_, QStringLiteral("ESTACAO"), host.left(100));
    setText(release_, QStringLiteral("ATRASOS"), what.left(1000));
    release_.execSql();
}

QString RegrasCirculacao::describe(const QList<Atraso>& late) {
    // The order of the list is kept, so what atrasos returns is told with the most overdue copy
    // first. An empty list gives an empty text.
    QStringList parts;
    for (const Atraso& atraso : late) {
        parts << QStringLiteral("%1 (%2)").arg(
            QStringLiteral("%1").arg(schema::keyText(atraso.copy)),
            atraso.days == 1 ? QStringLiteral("1 dia")
                             : QStringLiteral("%1 dias").arg(atraso.days));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace folio::server
