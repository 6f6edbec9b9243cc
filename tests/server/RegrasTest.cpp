// The circulation rules enforced by the loan module in the batch's
// transaction: the borrower's limit of copies, the block of a borrower with
// an overdue copy and the desk's override of it, renewals and their limit,
// and the rules' own provider. Every refusal names its reason and leaves the
// database as it was.
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

#include <QSysInfo>

using namespace folio;
using namespace folio::data;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMEmprestimo;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::TestUser;
using folio::test::Values;

namespace {

// The loan module's three providers used here. Loans go in with their lines nested, renewals
// modify open lines, and the rules are a single row. Fetch and apply both address a provider by
// these names.
const QString Emprestimo = QStringLiteral("dspEmprestimo");
const QString Renovacao = QStringLiteral("dspRenovacao");
const QString Parametros = QStringLiteral("dspParametros");
// Read once at program start, so the dates put into the database and the dates expected back are
// counted from the same day.
const QDate Today = QDate::currentDate();
// Key of the borrower inserted by SetUp. Refusals print it padded to six digits, as 000012.
constexpr int Ana = 12;

// A copy the borrower holds before the batch: its key and how many days
// before today it was expected back (negative: not due yet).
struct Held {
    // One of the IDLIVRO_ITEM keys 1 to 9 that SetUp creates.
    int copy;
    // start() subtracts it from today: 5 means expected back five days ago, 0 today, and -3 in
    // three days.
    int daysLate;
    // Renewals the line already counts. Left out, it is 0, so {1, -3} is a copy never renewed.
    int renewals = 0;
};

// Keeps the rules under test and the stored loans in one database, reached by raw SQL on one side
// and by the module's providers on the other. The members depend on each other in declaration
// order: settings, server window, link, module, client, and then the field definitions fetched
// through that client. Moving one above what it uses would read an object not yet constructed.
class RegrasTest : public ::testing::Test {
protected:
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMEmprestimo module{link};
    ModuleClient client{module};
    // Fetched while the fixture is constructed, before SetUp inserts its rows. Only the
    // definitions are kept, and they describe the records of the deltas built in the tests.
    FieldDefs fields = client.fetch(Emprestimo).fields;
    // Definitions of the loan's nested lines, needed because a line is built as a detail change
    // with fields of its own.
    FieldDefs lineFields = test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item"));

    // Runs after the members are constructed. It stores what the cases share and start() never
    // deletes: the borrower, one title and its nine copies.
    void SetUp() override {
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (12, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 9)"));
        // New loans and lines take keys above the stored ones.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 50"));
        // start() stores loan 1 and lines from 101 up, at most 109 with nine copies, so generated
        // keys cannot collide with them. The first loan a test adds gets 51, a number that the
        // test of undated lines relies on.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 500"));
        // Copies 1 to 9 of title 1, all with status 'D', the status of a copy that is not on loan.
        // The insert names no columns, so its values must follow the table's column order.
        for (int copy = 1; copy <= 9; ++copy) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 1, ?, 'D', CURRENT_DATE)"),
                {copy, copy});
        }
    }

    // Whatever a case stored or refused, the copies follow their lines.
    void TearDown() override { EXPECT_EQ(test::loanInvariantBreaches(database), QStringList()); }

    // The rules, the borrower's copies held as given, no override recorded.
    void start(const QString& rules, const QList<Held>& held) {
        // Called once per case, so it has to undo the case before. Lines are not deleted by a
        // statement of their own: keys from 101 are used again below, and the tests count every
        // open line in the table, so lines must disappear with their loans.
        database.exec(QStringLiteral("DELETE FROM EMPRESTIMO"));
        database.exec(QStringLiteral("DELETE FROM LIBERACAO"));
        // Every copy goes back to 'D' first, and the loop below then marks the held ones 'E'. A
        // status left over from an earlier case would break the agreement of copies and lines that
        // TearDown checks.
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'"));
        // The starting rules: no limit of copies (0), no overdue block, and at most two renewals
        // of seven days. Columns not listed keep their value, LIBERAR_ATRASO among them, so a case
        // that depends on one must set it.
        database.exec(QStringLiteral("UPDATE PARAMETROS SET DIAS_EMPRESTIMO = 0, DIAS_RENOVACAO "
                                     "= 7, MAX_RENOVACOES = 2, MAX_EXEMPLARES = 0, "
                                     "BLOQUEAR_ATRASO = 'N'"));
        if (!rules.isEmpty()) {
            // The text is the tail of an UPDATE, so it may set several columns, as in
            // "BLOQUEAR_ATRASO = 'S', MAX_EXEMPLARES = 1". Columns it leaves out keep the values
            // set just above.
            database.exec(QStringLiteral("UPDATE PARAMETROS SET ") + rules);
        }
        // Dated sixty days back so that even an overdue line was expected after its loan was made.
        // It is stored even when the borrower holds nothing.
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, ?, ?)"),
                      {Ana, Today.addDays(-60)});
        // Incremented before use, so the first line is 101. Each line leaves DATA_DEVOLUCAO out
        // and is therefore open, and its copy is set to 'E' in the same pass to match.
        int line = 100;
        for (const Held& copy : held) {
            database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                         "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA, RENOVACOES) "
                                         "VALUES (?, 1, ?, ?, ?)"),
                          {++line, copy.copy, Today.addDays(-copy.daysLate), copy.renewals});
            database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE "
                                         "IDLIVRO_ITEM = ?"),
                          {copy.copy});
        }
    }

    // Everything a refused batch must leave as it was.
    QList<QList<VariantList>> snapshot() {
        // Rows are ordered by key so that two snapshots compare equal whatever order the database
        // returns. The override's timestamp is reduced to whether it is set. Generators and the
        // audit trail are not read, so a refused batch may use up a key unnoticed here, and the
        // renewal test counts audit rows separately.
        return {
            database.rows(QStringLiteral("SELECT * FROM EMPRESTIMO ORDER BY 1")),
            database.rows(QStringLiteral("SELECT * FROM EMPRESTIMO_ITEM ORDER BY 1")),
            database.rows(QStringLiteral("SELECT IDLIVRO_ITEM, STATUS FROM LIVRO_ITEM ORDER BY 1")),
            database.rows(
                QStringLiteral("SELECT IDLIBERACAO, IDEMPRESTIMO, IDPESSOA, ESTACAO, ATRASOS, "
                               "DATA_HORA IS NOT NULL FROM LIBERACAO ORDER BY 1")),
            database.rows(QStringLiteral("SELECT * FROM PARAMETROS")),
        };
    }

    // A new loan to the borrower of the given copies, with the OwnerData given.
    ApplyResult lend(const QList<int>& copies, Variant& owner, ModuleClient* through = nullptr) {
        // Key 0 is a placeholder that the lines repeat in IDEMPRESTIMO to point at this loan; the
        // stored key comes from the generator. The lines are numbered 1, 2 and so on only to
        // differ within the batch. They carry an expected date seven days ahead, so the library's
        // loan period plays no part.
        Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                              {QStringLiteral("IDPESSOA"), Ana},
                                              {QStringLiteral("DATA_EMPRESTIMO"), Today}});
        int key = 0;
        for (int copy : copies) {
            loan.details[0].append(
                test::insertOf(lineFields, {{QStringLiteral("IDEMPRESTIMO_ITEM"), ++key},
                                            {QStringLiteral("IDEMPRESTIMO"), 0},
                                            {QStringLiteral("IDLIVRO_ITEM"), copy},
                                            {QStringLiteral("DATA_PREVISTA"), Today.addDays(7)}}));
        }
        // One insert with its lines inside, so the loan and its copies are stored or refused
        // together. owner is passed by reference and the server's answer is read from it
        // afterwards. through sends the same loan from another user's session.
        return (through ? *through : client).apply(Emprestimo, Delta{fields, {loan}}, 0, owner);
    }

    // Renews the borrower's open lines of the given copies through dspRenovacao.
    ApplyResult renew(const QList<int>& copies) {
        // Fetched anew at each call, so the old values sent back are those stored at that moment.
        // A test that needs stale values has to build its own delta.
        DataPacket open = client.fetch(Renovacao, {{QStringLiteral("IDPESSOA"), Ana}});
        QList<Change> changes;
        for (const Row& row : open.rows) {
            Values old;
            for (int f = 0; f < open.fields.size(); ++f) {
                old[open.fields[f].name] = row.values[f];
            }
            // A copy without an open line for this borrower matches no row and is skipped without
            // an error. The changes follow the order of the fetched rows, not of the argument.
            if (copies.contains(old[QStringLiteral("IDLIVRO_ITEM")].toInt())) {
                // Only the counter changes, for example from 1 to 2. The new expected date is left
                // out because the server works it out.
                changes.append(test::modifyOf(open.fields, old,
                                              {{QStringLiteral("RENOVACOES"),
                                                old[QStringLiteral("RENOVACOES")].toInt() + 1}}));
            }
        }
        return client.apply(Renovacao, Delta{open.fields, changes});
    }

    // Gives an empty string when nothing was refused, so a case with an empty refusal compares
    // equal to a stored batch. With several errors only the first is looked at.
    static QString reasonOf(const ApplyResult& result) {
        return result.errors.isEmpty() ? QString() : result.errors[0].message;
    }
};

// Builds the OwnerData with which a desk asks to lend in spite of the overdue block. The desk's
// machine name travels as the option's value.
Variant liberar(const QString& host) {
    return packParams({Param{QString::fromLatin1(schema::optionLiberar), FieldType::String,
                             ParamType::Input, Variant(host)}});
}

} // namespace

// Each case resets the database, lends once and compares the reason. A refusal must leave the
// snapshot unchanged; a stored loan must add its lines and, if the block was overridden, exactly
// one LIBERACAO row.
TEST_F(RegrasTest, NewLinesObeyTheLimitAndTheOverdueBlock) {
    struct Case {
        const char* name;
        QString rules;
        QList<Held> held;
        QList<int> lent;
        QString host;    // empty: no override asked for
        QString refusal; // empty: stored
    };
    // The limit counts copies held plus copies asked for, and reaching it is allowed: 1 + 2 = 3 is
    // refused with a limit of 2 and stored with a limit of 3. A copy is overdue from the day after
    // its date, so copy 6, due today, is missing from the refusal that lists copies 1 and 4. The
    // override lifts only the block: with a limit of 1, 1 + 1 = 2 is still refused.
    const QList<Case> cases = {
        {"limit reached",
         QStringLiteral("MAX_EXEMPLARES = 2"),
         {{1, -3}},
         {2, 3},
         {},
         QStringLiteral("A pessoa 000012 ficaria com 3 exemplares emprestados; o limite é 2")},
        {"limit not reached", QStringLiteral("MAX_EXEMPLARES = 3"), {{1, -3}}, {2, 3}, {}, {}},
        {"no limit", {}, {{1, -3}, {2, -3}}, {3, 4, 5}, {}, {}},
        {"overdue, no block", {}, {{1, 5}}, {2}, {}, {}},
        {"overdue, blocked",
         QStringLiteral("BLOQUEAR_ATRASO = 'S'"),
         {{1, 5}, {4, 1}, {6, 0}},
         {2},
         {},
         QStringLiteral(
             "A pessoa 000012 tem exemplares em atraso: 000001 (5 dias), 000004 (1 dia); "
             "não pode levar outros enquanto não os devolver")},
        {"due today, blocked", QStringLiteral("BLOQUEAR_ATRASO = 'S'"), {{1, 0}}, {2}, {}, {}},
        {"overdue, override",
         QStringLiteral("BLOQUEAR_ATRASO = 'S'"),
         {{1, 5}},
         {2, 3},
         QStringLiteral("mesa-1"),
         {}},
        {"an override lifts no limit",
         QStringLiteral("BLOQUEAR_ATRASO = 'S', MAX_EXEMPLARES = 1"),
         {{1, 5}},
         {2},
         QStringLiteral("mesa-1"),
         QStringLiteral("A pessoa 000012 ficaria com 2 exemplares emprestados; o limite é 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.rules, c.held);
        // Taken after start(), so the comparison covers the batch alone and not the preparation of
        // the case.
        const auto before = snapshot();
        Variant owner = c.host.isEmpty() ? Variant() : liberar(c.host);
        const ApplyResult result = lend(c.lent, owner);
        EXPECT_EQ(reasonOf(result), c.refusal);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(snapshot(), before);
            // Among these refusals only the overdue one contains "atraso". For it the server also
            // fills optionAtraso in the OwnerData, which lets the desk tell it from a refusal by
            // the limit, where the option must stay empty.
            const bool blocked = c.refusal.contains(QStringLiteral("atraso"));
            EXPECT_EQ(optionOf(owner, QString::fromLatin1(schema::optionAtraso)).isEmpty(),
                      !blocked);
            continue;
        }
        // Counts open lines of the whole table, held and new: two held and three lent make 5.
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM "
                                                 "WHERE DATA_DEVOLUCAO IS NULL")),
                  Variant(int(c.held.size() + c.lent.size())));
        const QList<VariantList> overrides = database.rows(
            QStringLiteral("SELECT IDEMPRESTIMO, IDPESSOA, ESTACAO, ATRASOS FROM LIBERACAO"));
        // An override is recorded only if it was asked for and there was a block to lift.
        // Otherwise the table must stay empty.
        if (c.host.isEmpty() || !c.rules.contains(QStringLiteral("'S'"))) {
            EXPECT_TRUE(overrides.isEmpty());
        } else {
            // The new loan has the highest key, since start() stores loan 1 and the generator
            // begins above 50. Two copies are lent in this case and one row is still expected, as
            // the override belongs to the loan and not to its lines.
            const Variant loan = database.scalar(QStringLiteral("SELECT MAX(IDEMPRESTIMO) FROM "
                                                                "EMPRESTIMO"));
            // The machine the desk works on, whatever name the desk sent.
            EXPECT_EQ(overrides,
                      (QList<VariantList>{{loan, Variant(Ana), Variant(QSysInfo::machineHostName()),
                                           Variant(QStringLiteral("000001 (5 dias)"))}}));
        }
    }
}

// A renewal counts from the later of today and the due date. The refused cases check that the
// date, the counter and the audit trail all stay as they were.
TEST_F(RegrasTest, RenewalsMoveTheExpectedDateWithinTheirLimitAndTheBlock) {
    struct Case {
        const char* name;
        QString rules;
        QList<Held> held;
        QList<int> renewed;
        QString refusal;  // empty: stored
        // Stays an invalid date in the refused cases, which leave the loop before it is read.
        QDate expected{}; // of the first renewed copy, when stored
    };
    // Due tomorrow with ten days gives today + 1 + 10 = 11; due in 30 days with the usual seven
    // gives 37; four days late gives today + 7, the late days not being deducted. With a period of
    // 0 the date would stay the same, so the renewal is refused rather than counted. A line with 2
    // renewals has used up a limit of 2. The block looks at all the borrower's copies, including
    // the one being renewed.
    const QList<Case> cases = {
        {"renewed from its due date",
         QStringLiteral("DIAS_RENOVACAO = 10"),
         {{1, -1}},
         {1},
         {},
         Today.addDays(11)},
        {"due far ahead: from the due date still", {}, {{1, -30}}, {1}, {}, Today.addDays(37)},
        {"overdue, no block: from today", {}, {{1, 4}}, {1}, {}, Today.addDays(7)},
        {"due today", {}, {{1, 0}}, {1}, {}, Today.addDays(7)},
        {"both lines at once", {}, {{1, -1}, {2, -2, 1}}, {1, 2}, {}, Today.addDays(8)},
        {"a renewal that would not move the date",
         QStringLiteral("DIAS_RENOVACAO = 0"),
         {{1, -14}},
         {1},
         QStringLiteral(
             "O exemplar 000001 não foi renovado: a data prevista (%1) não mudaria, pois "
             "o prazo de renovação da biblioteca é de 0 dia(s)")
             .arg(Today.addDays(14).toString(QStringLiteral("dd/MM/yyyy")))},
        {"renewal limit",
         {},
         {{1, -1, 2}},
         {1},
         QStringLiteral("O exemplar 000001 já foi renovado 2 vez(es); o limite é 2")},
        {"no renewals at all",
         QStringLiteral("MAX_RENOVACOES = 0"),
         {{1, -1}},
         {1},
         QStringLiteral("O exemplar 000001 já foi renovado 0 vez(es); o limite é 0")},
        {"blocked by another copy",
         QStringLiteral("BLOQUEAR_ATRASO = 'S'"),
         {{1, -1}, {2, 3}},
         {1},
         QStringLiteral(
             "A pessoa 000012 tem exemplares em atraso: 000002 (3 dias); não pode renovar "
             "enquanto não os devolver")},
        {"blocked by itself",
         QStringLiteral("BLOQUEAR_ATRASO = 'S'"),
         {{1, 2}},
         {1},
         QStringLiteral(
             "A pessoa 000012 tem exemplares em atraso: 000001 (2 dias); não pode renovar "
             "enquanto não os devolver")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.rules, c.held);
        const auto before = snapshot();
        // Every renewal stored has its row in the audit trail, written by
        // the server in the renewal's transaction.
        const QString audited = QStringLiteral(
            "SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE ACAO = 'RENOVACAO' AND "
            "TABELA = 'EMPRESTIMO_ITEM' AND DETALHE LIKE '%renovação%devolver até%'");
        // start() does not clear the audit trail, so rows of earlier cases remain and only the
        // difference means anything.
        const int auditedBefore = database.scalar(audited).toInt();
        const ApplyResult result = renew(c.renewed);
        EXPECT_EQ(reasonOf(result), c.refusal);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(database.scalar(audited).toInt(), auditedBefore);
            continue;
        }
        // One audit row for each renewed line: two copies renewed in one batch add 2.
        EXPECT_EQ(database.scalar(audited).toInt(), auditedBefore + c.renewed.size());
        const QList<VariantList> lines = database.rows(
            QStringLiteral("SELECT IDLIVRO_ITEM, DATA_PREVISTA, RENOVACOES, DATA_DEVOLUCAO FROM "
                           "EMPRESTIMO_ITEM ORDER BY IDLIVRO_ITEM"));
        // Rows are ordered by copy, so row 0 is the lowest copy held. The stored cases all renew
        // copy 1, which makes it the one that expected refers to.
        EXPECT_EQ(lines[0][1], Variant(c.expected));
        // Pairs held[i] with lines[i], which works because the cases list held copies in ascending
        // order. A new case must keep that order.
        for (int i = 0; i < c.held.size(); ++i) {
            const bool renewed = c.renewed.contains(c.held[i].copy);
            EXPECT_EQ(lines[i][2], Variant(c.held[i].renewals + (renewed ? 1 : 0)));
            EXPECT_TRUE(lines[i][3].isNull());
        }
        // The server's values go back to the desk.
        EXPECT_EQ(test::valueSet(result, {0}, QStringLiteral("DATA_PREVISTA")),
                  Variant(c.expected));
    }
}

TEST_F(RegrasTest, ARenewalOfALineChangedMeanwhileIsRefused) {
    start({}, {{1, -1}});
    // The rows fetched here are kept and sent later, after the line has changed in the database.
    // The helper renew() would fetch again and find no stale values to send.
    DataPacket open = client.fetch(Renovacao, {{QStringLiteral("IDPESSOA"), Ana}});
    ASSERT_EQ(open.rows.size(), 1);
    // Another desk returns the copy after this one fetched the line.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE"));
    // The copy is set to 'D' along with the returned line, as a real return would leave it;
    // otherwise TearDown would report the mismatch.
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'"));
    Values old;
    for (int f = 0; f < open.fields.size(); ++f) {
        old[open.fields[f].name] = open.rows[0].values[f];
    }
    const auto before = snapshot();
    // The old values still describe an open line with 0 renewals, while the stored one now has a
    // return date. The server must notice the difference and not renew a returned copy.
    const ApplyResult result = client.apply(
        Renovacao, Delta{open.fields,
                         {test::modifyOf(open.fields, old, {{QStringLiteral("RENOVACOES"), 1}})}});
    EXPECT_EQ(result.errorCount, 1);
    EXPECT_EQ(snapshot(), before);
    // And the renewal provider takes renewals only.
    const ApplyResult moved = client.apply(
        Renovacao, Delta{open.fields,
                         {test::modifyOf(open.fields, old,
                                         {{QStringLiteral("DATA_PREVISTA"), Today.addDays(90)}})}});
    // This delta moves the date itself and leaves the counter alone. It is built from the same
    // stale row, yet the reason expected is the forbidden kind of change, which shows that this is
    // reported ahead of the mismatch.
    EXPECT_EQ(reasonOf(moved),
              QStringLiteral("Uma renovação só muda a data prevista (exemplar 000001)"));
}

TEST_F(RegrasTest, TheRulesAreSavedWholeOrRefusedNamingTheRule) {
    // The old values come from this one fetch and serve every save below, including both of the
    // competing desks.
    DataPacket rules = client.fetch(Parametros);
    ASSERT_EQ(rules.rows.size(), 1);
    Values old;
    for (int f = 0; f < rules.fields.size(); ++f) {
        old[rules.fields[f].name] = rules.rows[0].values[f];
    }
    struct Case {
        const char* name;
        Values changed;
        QString refusal;
    };
    // One bad value per case, most just outside the range: 61 where 60 is the highest, 0 where 1
    // is the lowest. Text and null get the same message as a number out of range, and a name of
    // spaces counts as empty. The reminders are checked against each other: the first is at 1 day
    // and the third at 14, so a second at 1 is not later than the first, and a second at 0 leaves
    // the third without a predecessor.
    const QList<Case> cases = {
        {"negative",
         {{QStringLiteral("MAX_EXEMPLARES"), -1}},
         QStringLiteral("Máximo de exemplares deve ser um número inteiro de 0 a 999")},
        {"huge",
         {{QStringLiteral("DIAS_EMPRESTIMO"), 100000}},
         QStringLiteral("Dias de empréstimo deve ser um número inteiro de 0 a 3650")},
        {"letters",
         {{QStringLiteral("DIAS_RENOVACAO"), QStringLiteral("sete")}},
         QStringLiteral("Dias de renovação deve ser um número inteiro de 0 a 3650")},
        {"empty",
         {{QStringLiteral("MAX_RENOVACOES"), Variant::null()}},
         QStringLiteral("Máximo de renovações deve ser um número inteiro de 0 a 999")},
        {"block",
         {{QStringLiteral("BLOQUEAR_ATRASO"), QStringLiteral("X")}},
         QStringLiteral("Bloquear em atraso deve ser S ou N")},
        {"who lends past the block",
         {{QStringLiteral("LIBERAR_ATRASO"), QStringLiteral("ACERVO")}},
         QStringLiteral("Quem pode emprestar a quem está em atraso deve ser BALCAO ou ADMIN")},
        {"no day to pick up a hold",
         {{QStringLiteral("DIAS_RETIRADA"), 0}},
         QStringLiteral("Dias para retirar reserva deve ser um número inteiro de 1 a 365")},
        {"a courtesy notice too early",
         {{QStringLiteral("DIAS_CORTESIA"), 61}},
         QStringLiteral("Aviso de cortesia (dias antes) deve ser um número inteiro de 0 a 60")},
        {"the second reminder not after the first",
         {{QStringLiteral("AVISO_ATRASO2"), 1}},
         QStringLiteral("O 2º aviso de atraso (1 dia depois) deve vir depois do 1º (1 dia "
                        "depois); 0 desliga um aviso e os seguintes")},
        {"a third reminder without a second",
         {{QStringLiteral("AVISO_ATRASO2"), 0}},
         QStringLiteral("O 3º aviso de atraso (14 dias depois) deve vir depois do 2º (0 dias "
                        "depois); 0 desliga um aviso e os seguintes")},
        {"hold notice",
         {{QStringLiteral("AVISO_RESERVA"), QStringLiteral("X")}},
         QStringLiteral("Avisar reserva separada deve ser S ou N")},
        {"no library name",
         {{QStringLiteral("BIBLIOTECA"), QStringLiteral("  ")}},
         QStringLiteral("Nome da biblioteca não pode ficar vazio")},
        {"a sender that is no address",
         {{QStringLiteral("EMAIL_BIBLIOTECA"), QStringLiteral("biblioteca@")}},
         QStringLiteral("E-mail da biblioteca: \"biblioteca@\" não é um endereço de e-mail")},
    };
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Values changed = c.changed;
        // Adds a valid change beside the bad one, so an unchanged snapshot proves that the good
        // half was not saved either. A case that sets this field keeps its own value, as 100000
        // does.
        changed[QStringLiteral("DIAS_EMPRESTIMO")] =
            changed.value(QStringLiteral("DIAS_EMPRESTIMO"), 14);
        const ApplyResult result = client.apply(
            Parametros, Delta{rules.fields, {test::modifyOf(rules.fields, old, changed)}});
        EXPECT_EQ(reasonOf(result), c.refusal);
        EXPECT_EQ(snapshot(), before);
    }

    // Two desks that fetched the same rules: the first save stands whole,
    // the second is refused and changes nothing of it.
    const ApplyResult first =
        client.apply(Parametros, Delta{rules.fields,
                                       {test::modifyOf(rules.fields, old,
                                                       {{QStringLiteral("DIAS_EMPRESTIMO"), 14},
                                                        {QStringLiteral("MAX_EXEMPLARES"), 5}})}});
    // Stops the test here on failure, since the second save is only out of date if the first was
    // stored.
    ASSERT_EQ(first.errorCount, 0) << reasonOf(first).toStdString();
    // It touches two columns that the first save left alone, so no single value is in conflict. It
    // is refused all the same because its old values are no longer those of the row.
    const ApplyResult second = client.apply(
        Parametros,
        Delta{rules.fields,
              {test::modifyOf(rules.fields, old,
                              {{QStringLiteral("DIAS_RENOVACAO"), 1},
                               {QStringLiteral("BLOQUEAR_ATRASO"), QStringLiteral("S")}})}});
    EXPECT_EQ(second.errorCount, 1);
    // 14 and 5 come from the first save; 7, 2 and 'N' were there before. The second desk's 1 and
    // 'S' must not appear.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT DIAS_EMPRESTIMO, DIAS_RENOVACAO, "
                                           "MAX_RENOVACOES, MAX_EXEMPLARES, BLOQUEAR_ATRASO "
                                           "FROM PARAMETROS")),
              (QList<VariantList>{{14, 7, 2, 5, QStringLiteral("N")}}));

    // The rule holds at the module's next save, with no restart.
    start(QStringLiteral("MAX_EXEMPLARES = 1"), {{1, -1}});
    // Left empty, as no override is asked for. The loan goes through the same module object as the
    // saves above, and one copy held plus one lent exceeds the new limit of 1.
    Variant owner;
    EXPECT_EQ(reasonOf(lend({2}, owner)),
              QStringLiteral("A pessoa 000012 ficaria com 2 exemplares emprestados; o limite é 1"));
}

// The same loan with the same override request is made by users of different roles, so the outcome
// depends only on LIBERAR_ATRASO and on who is logged in.
TEST_F(RegrasTest, WhenTheLibrarySaysSoOnlyAnAdminLendsPastTheBlock) {
    TestUser balcao(database.name(), QStringLiteral("BALCAO"));
    TestUser admin(database.name(), QStringLiteral("ADMIN"));
    struct Case {
        const char* name;
        QString rule;
        // Points to a user declared above and owns nothing, so the users must outlive the list.
        const TestUser* user;
        QString refusal; // empty: lent, and the override recorded
    };
    // Differs from the ordinary overdue refusal: the override was asked for, so the message says
    // who may grant it.
    const QString onlyAdmin = QStringLiteral("A pessoa 000012 tem exemplares em atraso: 000001 (5 "
                                             "dias); pela regra da biblioteca, só um "
                                             "usuário ADMIN pode emprestar ou renovar mesmo assim");
    const QList<Case> cases = {
        {"any desk user, as before", QStringLiteral("BALCAO"), &balcao, {}},
        {"ADMIN only: BALCAO is refused", QStringLiteral("ADMIN"), &balcao, onlyAdmin},
        {"ADMIN only: ADMIN lends", QStringLiteral("ADMIN"), &admin, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(QStringLiteral("BLOQUEAR_ATRASO = 'S', LIBERAR_ATRASO = '%1'").arg(c.rule), {{1, 5}});
        // A session of its own for each case, on the same database, because the fixture's module
        // is not logged in as either user. The module and client declared after it refer to it and
        // are destroyed first.
        LinkContext desk(database.settings());
        desk.servidor().Entrar(c.user->name(), c.user->password());
        TRDMEmprestimo logged{desk};
        ModuleClient through{logged};
        const auto before = snapshot();
        // Asked for in each case, also by the user who will be refused.
        Variant owner = liberar(QStringLiteral("mesa-1"));
        const ApplyResult result = lend({2}, owner, &through);
        EXPECT_EQ(reasonOf(result), c.refusal);
        if (c.refusal.isEmpty()) {
            // start() empties LIBERACAO, so the single row can only come from this loan.
            EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIBERACAO")),
                      Variant(1));
        } else {
            EXPECT_EQ(snapshot(), before);
        }
    }
}

namespace {

// The rules' defaults are one set: the server's and the desk's (one type,
// schema::RegrasDeCirculacao) are those of the database's columns, and a
// database without the row is read with them.
TEST_F(RegrasTest, TheRulesDefaultsAreThoseOfTheDatabase) {
    // Reads through the fixture window's connection, while the rows are changed by the test
    // database's own statements.
    server::RegrasCirculacao regras(&window.sqlConexao);
    database.exec(QStringLiteral("DELETE FROM PARAMETROS"));
    // Compares with a default-constructed value, so a fallback that differs from the type's
    // defaults fails here.
    EXPECT_EQ(regras.ler(), schema::RegrasDeCirculacao{}) << "no row";
    // Only the key is given, so the database fills in the other columns. A column default changed
    // without the type, or the reverse, fails the second comparison.
    database.exec(QStringLiteral("INSERT INTO PARAMETROS (IDPARAMETROS) VALUES (1)"));
    EXPECT_EQ(regras.ler(), schema::RegrasDeCirculacao{}) << "a row of the columns' defaults";
}

// A line sent without an expected date gets the library's loan period from
// its loan's date, in a new loan and in a stored one.
TEST_F(RegrasTest, ALineWithoutAnExpectedDateTakesTheLoanPeriod) {
    // No copies are held, so the lines read at the end are just the two added here.
    start(QStringLiteral("DIAS_EMPRESTIMO = 14"), {});
    // Three days back, to tell the loan's date from today as the starting point: 14 days from it
    // is today + 11, not today + 14.
    const QDate lent = Today.addDays(-3);
    Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                          {QStringLiteral("IDPESSOA"), Ana},
                                          {QStringLiteral("DATA_EMPRESTIMO"), lent}});
    // Leaves DATA_PREVISTA out of the insert altogether. loanKey is 0 inside a new loan and the
    // stored key for an existing one.
    auto undated = [&](int loanKey, int copy) {
        return test::insertOf(lineFields, {{QStringLiteral("IDEMPRESTIMO_ITEM"), 0},
                                           {QStringLiteral("IDEMPRESTIMO"), loanKey},
                                           {QStringLiteral("IDLIVRO_ITEM"), copy}});
    };
    loan.details[0] = {undated(0, 1)};
    ApplyResult result = client.apply(Emprestimo, Delta{fields, {loan}});
    ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    // The path leads to the first change, its first detail set and the first line in it.
    EXPECT_EQ(test::valueSet(result, {0, 0, 0}, QStringLiteral("DATA_PREVISTA")),
              Variant(lent.addDays(14)))
        << "the desk learns the date it was given";

    database.exec(QStringLiteral("UPDATE PARAMETROS SET DIAS_EMPRESTIMO = 0"));
    // The loan goes along unmodified, only to carry the new line. Its key is 51, the first one
    // generated after 50, and thus the loan stored above.
    Change stored = test::unmodifiedOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 51},
                                                {QStringLiteral("IDPESSOA"), Ana},
                                                {QStringLiteral("DATA_EMPRESTIMO"), lent}});
    stored.details[0] = {undated(51, 2)};
    result = client.apply(Emprestimo, Delta{fields, {stored}});
    ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    // The first line keeps its date although the period has since changed to 0. The second gets
    // today and not the loan's date, which would already have passed three days ago.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDLIVRO_ITEM, DATA_PREVISTA FROM "
                                           "EMPRESTIMO_ITEM ORDER BY IDLIVRO_ITEM")),
              (QList<VariantList>{{1, lent.addDays(14)}, {2, Today}}))
        << "with no loan period, the day it is added";
}

} // namespace
