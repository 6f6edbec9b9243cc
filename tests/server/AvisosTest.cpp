// The notices to readers, through the loan module's dspAvisoAcao: which
// notices a run of a day decides (a table of days over one timeline of
// runs), the ledger that keeps any from going out twice, and the e-mails
// through a real SMTP server with STARTTLS and a login, down, refusing one
// recipient and dropping the link midway.
#include "platform/variant/Error.h"
#include "schema/ContratoAvisos.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/SmtpServer.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>
#include <map>

using namespace folio;
using folio::schema::AcaoAviso;
using folio::schema::Aviso;
using folio::schema::PedidoAviso;
using folio::schema::RespostaAviso;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMEmprestimo;
using folio::test::SmtpServer;
using folio::test::TestDatabase;

namespace {

// The day the runs are counted from. The dates in the expected texts follow from it: a copy due on
// D - 1 reads 09/03/2027, on D - 8 reads 02/03/2027, on D + 2 reads 12/03/2027 and on D + 7 reads
// 17/03/2027.
const QDate D(2027, 3, 10);

// The members are built in the order they are declared: the window takes the database's settings,
// the link takes the window and the module takes the link. Tests call setEnvironment on a mail
// server after the module exists, so the mail settings must be read when a run is asked for, not
// when the module is built.
class AvisosTest : public ::testing::Test {
protected:
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMEmprestimo module{link};
    // Raised before use, so the first line of a test gets key 1001, the number that the expected
    // "LIVRO 1001" relies on.
    int nextLine = 1000;

    // The mail settings live in the environment of the process, which the tests share. They are
    // cleared before and after each test so that none inherits the server of another.
    void SetUp() override {
        SmtpServer::clearEnvironment();
        // The name opens the subjects of the default templates, and the address is the sender the
        // SMTP tests expect to find in each message.
        database.exec(QStringLiteral("UPDATE PARAMETROS SET BIBLIOTECA = 'Biblioteca Municipal "
                                     "de Itaú', EMAIL_BIBLIOTECA = 'biblioteca@itau.example'"));
    }
    void TearDown() override { SmtpServer::clearEnvironment(); }

    // An empty address is stored as NULL. The letter in how is the reader's choice, E for e-mail,
    // C for letter and N for none. Street, district, city and state are the same for everyone and
    // form the address printed on a letter.
    void person(int key, const QString& name, const QString& email, const char* how = "E") {
        database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, "
                                     "CIDADE, ESTADO, TELEFONE, EMAIL, AVISO_POR) VALUES (?, ?, "
                                     "'Rua das Flores, 12', 'Centro', 'Itaú', 'RN', '1', ?, ?)"),
                      {key, name, email.isEmpty() ? Variant::null() : Variant(email),
                       QString::fromLatin1(how)});
    }
    // A line of person, due on due; returns its key. Each line a copy and a
    // title of its own ("LIVRO <line>").
    int line(int who, const QDate& due, const QDate& returned = QDate()) {
        // One key serves the title, the copy, the loan and the loan line alike, so the returned
        // number can be used in a condition on any of the four tables.
        const int key = ++nextLine;
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (?, 1, ?, 1)"),
                      {key, QStringLiteral("LIVRO %1").arg(key)});
        // The copy's status has to agree with the line: D when a return date is given, E while the
        // copy is out. An invalid date, the default, means not returned.
        database.exec(
            QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, ?, 1, ?, ?)"),
            {key, key, QString::fromLatin1(returned.isValid() ? "D" : "E"), D.addDays(-60)});
        // The loan starts sixty days before D, earlier than any due date the tests use; the oldest
        // is D - 30.
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                      {key, who, D.addDays(-60)});
        database.exec(
            QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                           "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA, DATA_DEVOLUCAO) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {key, key, key, due, returned.isValid() ? Variant(returned) : Variant::null()});
        return key;
    }

    // Packs the request, sends it through the module's data request and unpacks the answer, so
    // both directions of the contract are exercised. With cartas false, the run leaves out the
    // notices that would go by letter.
    RespostaAviso ask(AcaoAviso acao, const QDate& dia, bool cartas = true) {
        PedidoAviso pedido;
        pedido.acao = acao;
        pedido.dia = dia;
        pedido.cartas = cartas;
        return schema::readRespostaAviso(module.AS_DataRequest(
            QString::fromLatin1(schema::dspAvisoAcao), schema::makePedidoAviso(pedido)));
    }

    // "A2" for a second reminder, "C" for a courtesy notice, "R" for a hold.
    static QString code(const Aviso& aviso) {
        return aviso.tipo == schema::avisoAtraso ? QStringLiteral("A%1").arg(aviso.numero)
                                                 : QString(aviso.tipo);
    }
    // Per reader, the codes of the notices, sorted and joined by blanks.
    static std::map<int, QString> byReader(const QList<Aviso>& avisos) {
        std::map<int, QStringList> codes;
        for (const Aviso& aviso : avisos) {
            codes[aviso.pessoa] << code(aviso);
        }
        std::map<int, QString> joined;
        for (auto& [who, list] : codes) {
            list.sort();
            joined[who] = list.join(QLatin1Char(' '));
        }
        return joined;
    }
};

// One timeline of runs (days after D) with reminders at 1, 7 and 14 days
// late and the courtesy notice 2 days before; each reader is one case.
TEST_F(AvisosTest, EachDayOfALineGetsTheNoticeItHasReached) {
    // Each case is one reader, and the expected codes are listed by run day. A run day missing
    // from the map means that the reader gets nothing on it.
    struct Case {
        const char* what;
        int reader;
        QList<int> due;                      // days after D, one line each
        std::map<int, const char*> expected; // run day -> notices of that run
    };
    // For the first reader, due on D + 2: run 0 is two days before, so C; run 6 is four days late,
    // so A1; run 8 is six days late and still at the first reminder, so nothing; run 11 is nine
    // days late, so A2. The courtesy notice also goes out one day before when no earlier run came
    // in time, as for the reader due on D - 1 at run -2.
    const QList<Case> cases = {
        {"before due", 1, {2}, {{0, "C"}, {6, "A1"}, {11, "A2"}}},
        {"due today (nothing that day)", 2, {0}, {{-2, "C"}, {6, "A1"}, {8, "A2"}}},
        {"day a", 3, {-1}, {{-2, "C"}, {0, "A1"}, {6, "A2"}}},
        {"between a and b after the first", 4, {-3}, {{-2, "A1"}, {6, "A2"}, {11, "A3"}}},
        {"a run that missed days sends the highest reached", 5, {-14}, {{-6, "A2"}, {0, "A3"}}},
        {"after c, the third only, once", 6, {-30}, {{-6, "A3"}}},
        {"returned (nothing)", 7, {}, {}},
        {"returned after the reminder (nothing more)", 8, {-1}, {{-2, "C"}, {0, "A1"}}},
        {"renewed: the new date counts", 9, {-1}, {{-2, "C"}, {0, "A1"}, {6, "C"}, {11, "A1"}}},
        {"a reader who chose no notices", 10, {-1}, {}},
        {"two lines: one notice, the highest reminder",
         11,
         {-1, -7},
         {{-6, "A1"}, {-2, "C"}, {0, "A2"}, {6, "A2"}, {8, "A3"}}},
    };
    // Holds the last line made for a reader. It is read for readers 8 and 9, who have one line
    // each.
    std::map<int, int> lineOf;
    // The readers have no e-mail address and ask for letters, so this timeline needs no mail
    // server. Reader 10 is the exception, with N for no notices.
    for (const Case& c : cases) {
        person(c.reader, QStringLiteral("LEITOR %1").arg(c.reader), QString(),
               c.reader == 10 ? "N" : "C");
        for (int due : c.due) {
            lineOf[c.reader] = line(c.reader, D.addDays(due));
        }
    }
    line(7, D.addDays(-7), D.addDays(-8)); // back before it was late
    // The runs must go forward in time, since each one decides on what the earlier ones left in
    // the ledger. Reader 5, due on D - 14, gets A2 at run -6, being eight days late, and A3 at run
    // 0, being fourteen; the first reminder is skipped and never sent afterwards.
    for (int run : {-6, -2, 0, 6, 8, 11}) {
        // Between runs 2 steps apart in meaning, two lines change: reader 8 returns the copy,
        // which ends the reminders, and reader 9 renews to D + 8. For the new date the count
        // starts again: run 6 is two days before it and gives C, run 11 is three days after it and
        // gives A1.
        if (run == 6) {
            database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = ? WHERE "
                                         "IDEMPRESTIMO_ITEM = ?"),
                          {D.addDays(1), lineOf[8]});
            database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_PREVISTA = ?, "
                                         "RENOVACOES = 1 WHERE IDEMPRESTIMO_ITEM = ?"),
                          {D.addDays(8), lineOf[9]});
        }
        const QDate day = D.addDays(run);
        // The dry run comes first on purpose. Had it written to the ledger, the real run after it
        // would find nothing left to send and the two answers would differ.
        const std::map<int, QString> dry = byReader(ask(AcaoAviso::Previa, day).avisos);
        const RespostaAviso sent = ask(AcaoAviso::Enviar, day);
        EXPECT_EQ(sent.parada, QString());
        const std::map<int, QString> got = byReader(sent.avisos);
        EXPECT_EQ(dry, got) << "the dry run of day " << run << " foretold the run";
        // All readers are checked on each run, those expected to get nothing included: a reader
        // absent from the answer and a run day absent from the case both read as empty text.
        for (const Case& c : cases) {
            const auto want = c.expected.find(run);
            const QString expected =
                want == c.expected.end() ? QString() : QString::fromLatin1(want->second);
            const auto found = got.find(c.reader);
            EXPECT_EQ(found == got.end() ? QString() : found->second, expected)
                << c.what << ", run of day " << run;
        }
        EXPECT_TRUE(ask(AcaoAviso::Enviar, day).avisos.isEmpty())
            << "a second run of day " << run << " sends nothing new";
        // The record of the day lists as many notices as the run sent, so the repeated run in
        // between added none.
        EXPECT_EQ(ask(AcaoAviso::Registro, day).avisos.size(), sent.avisos.size());
    }
}

TEST_F(AvisosTest, ALetterListsEveryCopyWithItsReminderAndIsAddressedToTheReader) {
    person(1, QStringLiteral("JOSÉ DA CONCEIÇÃO"), QString(), "E"); // no address: a letter
    // One line is a day late and the other eight days, so they stand at the first and the second
    // reminder. They share one letter, which takes the higher number, 2, in its subject.
    const int first = line(1, D.addDays(-1));
    const int second = line(1, D.addDays(-8));
    const RespostaAviso resposta = ask(AcaoAviso::Enviar, D);
    ASSERT_EQ(resposta.avisos.size(), 1);
    const Aviso& aviso = resposta.avisos[0];
    EXPECT_EQ(aviso.meio, schema::meioCarta);
    EXPECT_EQ(aviso.resultado, schema::resultadoCarta);
    EXPECT_EQ(aviso.numero, 2);
    EXPECT_EQ(aviso.destino, QStringLiteral("Rua das Flores, 12\nCentro\nItaú - RN"));
    EXPECT_EQ(aviso.assunto, QStringLiteral("Biblioteca Municipal de Itaú: 2º aviso de atraso"));
    EXPECT_TRUE(aviso.texto.startsWith(QStringLiteral("Olá, JOSÉ DA CONCEIÇÃO.")));
    // Inside the letter each copy keeps its own count of days and its own reminder number,
    // whatever the subject says. The wording follows the number too: "1 dia" here, "8 dias" for
    // the other copy.
    EXPECT_TRUE(aviso.texto.contains(
        QStringLiteral(
            "- LIVRO %1 (exemplar %1): previsto para 09/03/2027, 1 dia de atraso (1º aviso)")
            .arg(first)))
        << aviso.texto.toStdString();
    EXPECT_TRUE(aviso.texto.contains(
        QStringLiteral(
            "- LIVRO %1 (exemplar %1): previsto para 02/03/2027, 8 dias de atraso (2º aviso)")
            .arg(second)));
    // Without asking for letters, a run records none: nobody would print them.
    person(2, QStringLiteral("ANA"), QString(), "C");
    line(2, D.addDays(-1));
    // The run without letters must leave nothing in the ledger. The dry run that follows shows
    // this: ANA's notice is still waiting, and it is the only one, because the first reader's
    // letter is already recorded.
    EXPECT_TRUE(ask(AcaoAviso::Enviar, D, false).avisos.isEmpty());
    EXPECT_EQ(ask(AcaoAviso::Previa, D).avisos.size(), 1);
}

TEST_F(AvisosTest, AHoldSetAsideIsToldOnceWithItsLastDay) {
    person(1, QStringLiteral("ANA"), QString(), "C");
    // The line is made as already returned, so it can give no reminder or courtesy notice and the
    // hold is the only reason left to write to the reader.
    const int copy = line(1, D.addDays(-1), D.addDays(-2)); // a title and a copy, back
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'R' WHERE IDLIVRO_ITEM = ?"),
                  {copy});
    // The hold is in situation S with that copy set aside on D, to be fetched by D + 7, the
    // 17/03/2027 the text must show.
    database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM, "
                                 "SITUACAO, IDLIVRO_ITEM, DATA_SEPARACAO, RETIRAR_ATE) VALUES "
                                 "(1, ?, 1, 1, 'S', ?, ?, ?)"),
                  {copy, copy, D, D.addDays(7)});
    const RespostaAviso resposta = ask(AcaoAviso::Enviar, D);
    ASSERT_EQ(resposta.avisos.size(), 1);
    EXPECT_EQ(resposta.avisos[0].tipo, schema::avisoReserva);
    EXPECT_TRUE(resposta.avisos[0].texto.contains(
        QStringLiteral("(exemplar %1): retire até 17/03/2027").arg(copy)));
    // The hold is still open the next day, yet it was already told, so nothing goes out.
    EXPECT_TRUE(ask(AcaoAviso::Enviar, D.addDays(1)).avisos.isEmpty());
    database.exec(QStringLiteral("UPDATE PARAMETROS SET AVISO_RESERVA = 'N'"));
    // With the ledger still full, the answer below would be empty because the hold was already
    // told. Clearing it leaves the parameter as the reason for the silence.
    database.exec(QStringLiteral("DELETE FROM FOLIO_AVISO_LINHA"));
    EXPECT_TRUE(ask(AcaoAviso::Previa, D).avisos.isEmpty()) << "holds' notices turned off";
}

TEST_F(AvisosTest, ATemplateAnAdminWroteIsUsedAndTheDefaultComesBack) {
    person(1, QStringLiteral("ANA"), QString(), "C");
    line(1, D.addDays(2));
    PedidoAviso pedido;
    pedido.acao = AcaoAviso::GravarModelo;
    // The template is made of a subject, a text and the pattern of one item. The pattern is filled
    // in for the copy and the result takes the place of {itens}: due on D + 2, it gives "* LIVRO
    // 1001 até 12/03/2027 (2 dias)".
    pedido.modelo = {schema::avisoCortesia, QStringLiteral("Lembrete para {nome}"),
                     QStringLiteral("Caro(a) {nome}, {quantidade} exemplar(es):\n{itens}"),
                     QStringLiteral("* {titulo} até {data} ({dias})"), false};
    // Like ask, but for a request that carries a template.
    auto send = [&](const PedidoAviso& p) {
        return schema::readRespostaAviso(module.AS_DataRequest(
            QString::fromLatin1(schema::dspAvisoAcao), schema::makePedidoAviso(p)));
    };
    // Start from an empty trail, so that the rows read below come from the templates' changes.
    database.exec(QStringLiteral("DELETE FROM FOLIO_AUDITORIA"));
    // The trail of the templates: one row per change, the fields listed.
    auto trail = [&] {
        // Reads the rows and then clears the trail, so each call shows what was written since the
        // call before. A blank key is shown as "-".
        QStringList rows;
        for (const VariantList& row : database.rows(
                 QStringLiteral("SELECT ACAO, CHAVE, DETALHE FROM FOLIO_AUDITORIA WHERE TABELA "
                                "= 'FOLIO_MODELO_AVISO' ORDER BY MOMENTO"))) {
            rows << row[0].toString() + QLatin1Char('|') +
                        (row[1].isBlank() ? QStringLiteral("-") : row[1].toString()) +
                        QLatin1Char('|') + row[2].toString();
        }
        database.exec(QStringLiteral("DELETE FROM FOLIO_AUDITORIA"));
        return rows;
    };
    send(pedido);
    // The first save of a kind adds a row, so the action is INCLUSAO. The key is blank in the
    // trail, and the kind in TIPO tells which template it was.
    EXPECT_EQ(trail(), QStringList{QStringLiteral(
                           "INCLUSAO|-|TIPO: C; ASSUNTO: Lembrete para {nome}; TEXTO: Caro(a) "
                           "{nome}, {quantidade} exemplar(es):\n{itens}; LINHA: * {titulo} até "
                           "{data} ({dias})")});
    // This answer is kept while the template changes below. Its text, compared further down, is
    // the one made with the first version.
    Aviso aviso = ask(AcaoAviso::Previa, D).avisos.value(0);
    EXPECT_EQ(aviso.assunto, QStringLiteral("Lembrete para ANA"));
    // A text as long as the table holds, changed: one row, the texts cut.
    const QString longText = QStringLiteral("Caro(a) {nome}, ") + QString(3960, QChar(0xE9)) +
                             QStringLiteral("\n{itens}");
    // Kept to put the short text back after the long one, which has 16 + 3960 + 8 = 3984
    // characters.
    const QString oldText = pedido.modelo.texto;
    pedido.modelo.texto = longText;
    send(pedido);
    const QStringList changed = trail();
    ASSERT_EQ(changed.size(), 1);
    // An edit lists the field that changed, old value first and new one after the arrow; subject
    // and item pattern are absent because they stayed the same. Only the start is compared, since
    // the long text is cut.
    EXPECT_TRUE(changed[0].startsWith(QStringLiteral("ALTERACAO|-|TEXTO: ") + oldText +
                                      QStringLiteral(" -> Caro(a) {nome}, ééé")))
        << changed[0].toStdString();
    pedido.modelo.texto = oldText;
    send(pedido);
    // Throws away the row written by putting the text back. Without this, the check that refused
    // templates write no row would find it.
    trail();
    EXPECT_EQ(aviso.texto, QStringLiteral("Caro(a) ANA, 1 exemplar(es):\n* LIVRO 1001 até "
                                          "12/03/2027 (2 dias)"));
    // Blanks alone count as an empty item pattern. The save fails with an Error and the stored
    // template stays as it was.
    pedido.modelo.linha = QStringLiteral("  ");
    EXPECT_THROW(send(pedido), Error) << "an empty line is refused";
    pedido.modelo.linha = QStringLiteral("* {titulo} \U0001F4DA");
    EXPECT_THROW(send(pedido), Error) << "a character the database cannot hold is refused";
    EXPECT_EQ(trail(), QStringList()) << "a template refused writes no row";
    // Going back to the default removes the stored row, so the trail says EXCLUSAO. The request
    // still carries the refused pattern.
    pedido.acao = AcaoAviso::ModeloPadrao;
    send(pedido);
    const QStringList reset = trail();
    ASSERT_EQ(reset.size(), 1);
    EXPECT_TRUE(reset[0].startsWith(QStringLiteral("EXCLUSAO|-|TIPO: C; ASSUNTO: Lembrete")))
        << reset[0].toStdString();
    // With no stored template left, the next notice takes the default subject, which opens with
    // the library's name.
    aviso = ask(AcaoAviso::Previa, D).avisos.value(0);
    EXPECT_EQ(aviso.assunto, QStringLiteral("Biblioteca Municipal de Itaú: devolução em breve"));
}

// The reader's address is checked by the server whatever the desk sent:
// refused naming the field, blanks trimmed, and a new reader without a
// choice is told by e-mail.
TEST_F(AvisosTest, AnAddressThatIsNoneIsRefusedNamingTheField) {
    // Readers are saved through another module, which shares the fixture's link and therefore its
    // database.
    server::TRDMPrincipal principal{link};
    test::ModuleClient client{principal};
    // Asked for key 0, with the table still empty, just to get the layout that the new rows are
    // built on.
    const data::FieldDefs fields =
        client.fetch(QStringLiteral("dspPessoa"), {{QStringLiteral("IDPESSOA"), 0}}).fields;
    // Tries to save one new reader and gives back the first error's message, or an empty text when
    // the save went through. The other fields are filled in validly, so a refusal can only be
    // about the address or the choice of notice.
    auto insert = [&](const Variant& email, const Variant& how) {
        data::Change change =
            test::insertOf(fields, {{QStringLiteral("IDPESSOA"), 0},
                                    {QStringLiteral("PESSOA"), QStringLiteral("ANA")},
                                    {QStringLiteral("ENDERECO"), QStringLiteral("R")},
                                    {QStringLiteral("BAIRRO"), QStringLiteral("B")},
                                    {QStringLiteral("CIDADE"), QStringLiteral("C")},
                                    {QStringLiteral("ESTADO"), QStringLiteral("SP")},
                                    {QStringLiteral("TELEFONE"), QStringLiteral("1")},
                                    {QStringLiteral("EMAIL"), email},
                                    {QStringLiteral("AVISO_POR"), how}});
        const data::ApplyResult result =
            client.apply(QStringLiteral("dspPessoa"), data::Delta{fields, {change}});
        return result.errors.isEmpty() ? QString() : result.errors[0].message;
    };
    struct Case {
        Variant email;
        Variant how;
        QString refusal;
    };
    const QList<Case> cases = {
        {QStringLiteral("ana@"), Variant::null(),
         QStringLiteral("E-mail: \"ana@\" não é um endereço de e-mail (como nome@exemplo.com.br)")},
        {QStringLiteral("ana silva@x.org"), Variant::null(),
         QStringLiteral("E-mail: \"ana silva@x.org\" não é um endereço de e-mail (como "
                        "nome@exemplo.com.br)")},
        // A line break never reaches a header: refused before anything else.
        {QStringLiteral("a@b.org>\r\nBcc: c@d.org"), Variant::null(), QStringLiteral("O campo")},
        {QStringLiteral("ana@x.org"), QStringLiteral("W"),
         QStringLiteral("Avisos por: deve ser E (e-mail), C (carta) ou N (nenhum), não \"W\"")},
    };
    // Compared by its start because the case with a line break lists just the opening words of the
    // message.
    for (const Case& c : cases) {
        const QString refusal = insert(c.email, c.how);
        EXPECT_TRUE(refusal.startsWith(c.refusal)) << refusal.toStdString();
    }
    // None of the refused readers may have reached the table.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT COUNT(*) FROM PESSOA"))[0][0].toInt(), 0);
    EXPECT_EQ(insert(QStringLiteral("  ana@x.org "), Variant::null()), QString());
    EXPECT_EQ(database.rows(QStringLiteral("SELECT EMAIL, AVISO_POR FROM PESSOA")),
              (QList<VariantList>{{QStringLiteral("ana@x.org"), QStringLiteral("E")}}));
}

// --- E-mail through a real SMTP server -----------------------------------

TEST_F(AvisosTest, EMailsGoThroughStartTlsWithALoginOnePerReaderAndKind) {
    // The server has to be running before its environment is set, because the module finds it
    // through those variables.
    SmtpServer smtp;
    smtp.setEnvironment();
    person(1, QStringLiteral("JOSÉ"), QStringLiteral("jose@leitores.example"));
    person(2, QStringLiteral("MARIA"), QStringLiteral("maria@leitores.example"));
    // The first reader has lines one and seven days late and one due in two days. The two late
    // ones share a reminder, A2, and the third gives a courtesy notice. With A3 for the second
    // reader, fourteen days late, that makes three messages.
    line(1, D.addDays(-1));
    line(1, D.addDays(-7));
    line(1, D.addDays(2));
    line(2, D.addDays(-14));
    const RespostaAviso resposta = ask(AcaoAviso::Enviar, D, false);
    EXPECT_EQ(resposta.parada, QString());
    EXPECT_EQ(byReader(resposta.avisos),
              (std::map<int, QString>{{1, QStringLiteral("A2 C")}, {2, QStringLiteral("A3")}}));
    const QList<QJsonObject> received = smtp.received();
    ASSERT_EQ(received.size(), 3);
    // Indexed by subject, so the checks do not depend on the order in which the messages arrived.
    // The three subjects differ.
    std::map<QString, QJsonObject> bySubject;
    for (const QJsonObject& message : received) {
        EXPECT_TRUE(message[QStringLiteral("tls")].toBool());
        EXPECT_TRUE(message[QStringLiteral("login")].toBool());
        EXPECT_EQ(message[QStringLiteral("from")].toString(),
                  QStringLiteral("biblioteca@itau.example"));
        bySubject[message[QStringLiteral("subject")].toString()] = message;
    }
    const QJsonObject third =
        bySubject[QStringLiteral("Biblioteca Municipal de Itaú: 3º aviso de atraso")];
    // The envelope carries the bare address, while the To header below joins it to the reader's
    // name.
    EXPECT_EQ(third[QStringLiteral("rcpt")].toArray().at(0).toString(),
              QStringLiteral("maria@leitores.example"));
    EXPECT_EQ(third[QStringLiteral("to")].toString(),
              QStringLiteral("MARIA <maria@leitores.example>"));
    const QJsonObject second =
        bySubject[QStringLiteral("Biblioteca Municipal de Itaú: 2º aviso de atraso")];
    EXPECT_EQ(second[QStringLiteral("to")].toString(),
              QStringLiteral("JOSÉ <jose@leitores.example>"));
    const QString text = second[QStringLiteral("text")].toString();
    // The lines of the text end in CR LF, as mail requires.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Olá, JOSÉ.\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1 dia de atraso (1º aviso)")));
    EXPECT_TRUE(text.contains(QStringLiteral("7 dias de atraso (2º aviso)")));
    EXPECT_EQ(bySubject.count(QStringLiteral("Biblioteca Municipal de Itaú: devolução em breve")),
              1u);
    EXPECT_TRUE(ask(AcaoAviso::Enviar, D, false).avisos.isEmpty());
    EXPECT_EQ(smtp.received().size(), 3) << "a second run sends nothing";
}

TEST_F(AvisosTest, WhatTheServerDidNotTakeIsSentByTheNextRun) {
    struct Case {
        const char* what;
        SmtpServer::Options options;
        bool down;
        int sentFirst;
        int failedFirst; // recorded as failed, listing no line
    };
    // The options list the recipients to refuse and the number of messages after which the link
    // drops, with -1 for no drop. A refused recipient costs one message and the run goes on, 2
    // sent and 1 failed; a dropped link ends the run after 1, and the readers not reached are not
    // recorded as failed.
    const QList<Case> cases = {
        {"server down", {}, true, 0, 0},
        {"one recipient refused", {{QStringLiteral("b@leitores.example")}, -1}, false, 2, 1},
        {"link dropped after the first message", {{}, 1}, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, so ledger, loans and readers are emptied before each one.
        // Titles and copies stay behind, which does no harm because nextLine keeps counting and
        // new lines get fresh keys.
        database.exec(QStringLiteral("DELETE FROM FOLIO_AVISO_LINHA"));
        database.exec(QStringLiteral("DELETE FROM FOLIO_AVISO"));
        database.exec(QStringLiteral("DELETE FROM EMPRESTIMO"));
        database.exec(QStringLiteral("DELETE FROM PESSOA"));
        for (int who : {1, 2, 3}) {
            // Readers 1, 2 and 3 get the addresses a@, b@ and c@, so the refused b@ is the second
            // of them.
            person(who, QStringLiteral("LEITOR %1").arg(who),
                   QStringLiteral("%1@leitores.example").arg(QChar(u'a' + who - 1)));
            line(who, D.addDays(-1));
        }
        {
            // This server lives in a block of its own, so that it is gone before the next one is
            // started for the second run.
            SmtpServer smtp(c.options);
            smtp.setEnvironment();
            if (c.down) {
                // Must come after setEnvironment, which would otherwise put the real port back.
                qputenv("FOLIO_SMTP_PORT", "1"); // nothing listens there
            }
            const RespostaAviso first = ask(AcaoAviso::Enviar, D, false);
            // The run reports a stop exactly when some reader was left without an outcome: 2 + 1 =
            // 3 with one recipient refused, but 1 + 0 when the link drops.
            EXPECT_EQ(first.parada.isEmpty(), c.sentFirst + c.failedFirst == 3)
                << first.parada.toStdString();
            EXPECT_EQ(smtp.received().size(), c.sentFirst);
            EXPECT_EQ(database
                          .rows(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AVISO WHERE "
                                               "RESULTADO = 'E'"))[0][0]
                          .toInt(),
                      c.sentFirst)
                << "the ledger holds exactly what the server accepted";
            EXPECT_EQ(database
                          .rows(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AVISO WHERE "
                                               "RESULTADO = 'F'"))[0][0]
                          .toInt(),
                      c.failedFirst);
            // A failed notice must say which address was refused, so that staff can correct it.
            for (const Aviso& aviso : first.avisos) {
                if (aviso.resultado == schema::resultadoFalhou) {
                    EXPECT_TRUE(aviso.mensagem.contains(QStringLiteral("b@leitores.example")))
                        << aviso.mensagem.toStdString();
                }
            }
        }
        SmtpServer again;
        again.setEnvironment();
        const RespostaAviso next = ask(AcaoAviso::Enviar, D, false);
        EXPECT_EQ(next.parada, QString());
        // A failed notice counts as not sent: after 2 accepted and 1 refused, the second run sends
        // 1 message, this time to a server that takes every address.
        EXPECT_EQ(again.received().size(), 3 - c.sentFirst) << "the next run sends the rest";
        // Counts distinct readers, so that three messages to the same person could not pass for
        // one to each.
        EXPECT_EQ(database
                      .rows(QStringLiteral("SELECT COUNT(DISTINCT IDPESSOA) FROM FOLIO_AVISO "
                                           "WHERE RESULTADO = 'E'"))[0][0]
                      .toInt(),
                  3);
    }
}

TEST_F(AvisosTest, SmtpsWorksAndACertificateNotTrustedSendsNothing) {
    person(1, QStringLiteral("ANA"), QStringLiteral("ana@leitores.example"));
    line(1, D.addDays(-1));
    // TLS from the first byte of the connection instead of STARTTLS.
    SmtpServer::Options options;
    options.smtps = true;
    SmtpServer smtp(options);
    smtp.setEnvironment();
    // The certificate the test made is no one's the system trusts.
    qunsetenv("FOLIO_SMTP_CA_FILE");
    // The server's certificate cannot be verified now, so the run must stop before any message
    // leaves, with the address and port in its explanation.
    RespostaAviso resposta = ask(AcaoAviso::Enviar, D, false);
    EXPECT_TRUE(resposta.avisos.isEmpty());
    EXPECT_TRUE(resposta.parada.startsWith(
        QStringLiteral("Não foi possível enviar pelo servidor de e-mail 127.0.0.1:%1")
            .arg(smtp.port())))
        << resposta.parada.toStdString();
    EXPECT_TRUE(smtp.received().isEmpty());
    // Sets the certificate file again. The same notice now goes out, which also shows that the
    // stopped run did not record it as sent.
    smtp.setEnvironment();
    resposta = ask(AcaoAviso::Enviar, D, false);
    EXPECT_EQ(resposta.parada, QString());
    ASSERT_EQ(smtp.received().size(), 1);
    EXPECT_TRUE(smtp.received()[0][QStringLiteral("login")].toBool());
}

TEST_F(AvisosTest, ALoginTheServerRefusesStopsTheRunAndNamesTheServer) {
    SmtpServer smtp;
    // The argument is the password given to the module, one the server does not accept.
    smtp.setEnvironment(QStringLiteral("errada"));
    person(1, QStringLiteral("ANA"), QStringLiteral("ana@leitores.example"));
    line(1, D.addDays(-1));
    const RespostaAviso resposta = ask(AcaoAviso::Enviar, D, false);
    EXPECT_TRUE(resposta.avisos.isEmpty());
    EXPECT_TRUE(resposta.parada.contains(QStringLiteral("127.0.0.1:%1").arg(smtp.port())))
        << resposta.parada.toStdString();
    // Nothing is written to the ledger, not even a failure, so the notice is still due when the
    // login is put right.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AVISO"))[0][0].toInt(), 0);
    EXPECT_FALSE(resposta.parada.contains(QStringLiteral("errada"))) << "no password shown";
}

} // namespace
