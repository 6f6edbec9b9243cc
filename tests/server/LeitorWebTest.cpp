// The web catalogue's readers as the loan module serves them (dspLeitor)
// and their PINs as the desk sets them (dspPinLeitor): the login with its
// hold after wrong PINs, sessions, and every renewal and hold through the
// counter's own checks, each refusal storing nothing. Then who may reach
// what: the web's role reaches dspLeitor only, the desk's roles never
// reach it.
#include "server/LeitorWeb.h"
#include "platform/variant/Error.h"
#include "schema/ContratoLeitor.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace folio;
using folio::server::LeitorWeb;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMEmprestimo;
using folio::server::TRDMPrincipal;
using folio::test::errorOf;
using folio::test::TestDatabase;
using folio::test::TestUser;

namespace {

// Exercises the web readers' requests against a test database, from the PIN set at the desk to
// renewals and holds. A request is a list whose first item names the operation; "entrar" returns a
// session token, and the reader's later requests carry it. Most refusals are thrown and read with
// errorOf, while a refused renewal comes back as data in the reply. stored() is compared around
// refusals to show that nothing changed. The role test logs in real Firebird users on links of
// their own, and the race test runs two servers from two threads.
const QString Leitor = QString::fromLatin1(schema::dspLeitor);
const QString Pin = QString::fromLatin1(schema::dspPinLeitor);
// The person's key is also the card number: entrar(Ana, ...) logs in with card "1". Caio gets no
// PIN in SetUp, so he serves as the reader who cannot log in yet.
constexpr int Ana = 1, Bruno = 2, Caio = 3;
// The same words answer a wrong PIN, a card without a PIN, an unknown card and text that is no
// card number, so the reply does not tell which of them it was.
const QString WrongPin = QStringLiteral("Cartão ou PIN não conferem.");
// Answers a token that is forged, malformed, missing, logged out or expired, and one whose PIN has
// since been changed.
const QString Ended = QStringLiteral("A sua sessão terminou: entre de novo com o cartão e o PIN.");

// Turns a braced list into a VariantList, each item converted to a Variant, so that numbers, text
// and nested lists can stand side by side in a request or an expected reply.
VariantList list(std::initializer_list<Variant> items) {
    return VariantList(items);
}

class LeitorWebTest : public ::testing::Test {
protected:
    // The two modules share one link and so one server: a PIN set through principal is at once in
    // force for module. Each member uses the one declared above it, so the order must stay.
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMEmprestimo module{link};
    TRDMPrincipal principal{link};

    void SetUp() override {
        // The first pair spells out its type; the other two take theirs from it.
        for (auto [key, name] : {std::pair{Ana, "ANA"}, {Bruno, "BRUNO"}, {Caio, "CAIO"}}) {
            database.exec(
                QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                               "ESTADO, TELEFONE) VALUES (?, ?, 'R', 'B', 'C', 'SP', '11')"),
                {key, QString::fromLatin1(name)});
        }
        // The renewal test counts on these values: two renewals at most, and an overdue copy
        // blocks its reader.
        database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_RENOVACOES = 2, DIAS_RENOVACAO = "
                                     "7, BLOQUEAR_ATRASO = 'S'"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, "
                                     "AUTOR) VALUES (1, 1, 'DOM CASMURRO', 1, 'ASSIS')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, "
                                     "AUTOR) VALUES (2, 1, 'IRACEMA', 1, 'ALENCAR')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', CURRENT_DATE)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 2, 1, 'E', CURRENT_DATE)"));
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, ?, CURRENT_DATE - 3)"),
                      {Ana});
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (2, ?, CURRENT_DATE - 3)"),
                      {Bruno});
        database.exec(QStringLiteral(
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (1, 1, 1, CURRENT_DATE + 2)"));
        database.exec(QStringLiteral(
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (2, 2, 2, CURRENT_DATE + 2)"));
        // The next draw gives 11, the key the hold test expects for its first hold.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDRESERVA TO 10"));
        // Set through the desk's own provider and not by SQL, so the stored hashes and the two PIN
        // entries in the trail are the real ones.
        setPin(Ana, QStringLiteral("1234"));
        setPin(Bruno, QStringLiteral("5678"));
    }

    // Runs after each test of this fixture, so a case that passes its own checks but leaves loans,
    // copies and holds at odds with each other still fails.
    void TearDown() override { EXPECT_EQ(test::loanInvariantBreaches(database), QStringList()); }

    // Takes the desk's way through dspPinLeitor. A refusal is thrown, and an empty PIN removes the
    // stored one.
    void setPin(int person, const QString& pin) {
        principal.AS_DataRequest(Pin, Variant(list({person, pin})));
    }
    Variant ask(const VariantList& request) {
        return module.AS_DataRequest(Leitor, Variant(request));
    }
    // Logs in and returns the session token, the first item of the reply. The card goes as text,
    // as the refused logins below also send it. A refusal is thrown, so callers that expect one
    // wrap the call in errorOf.
    QString entrar(int card, const QString& pin) {
        return ask(list({"entrar", QString::number(card), pin})).toList().value(0).toString();
    }
    // What a refusal must leave as it was.
    QList<VariantList> stored() {
        // Due date, renewal count and return date are what a renewal or a return could change on a
        // line.
        QList<VariantList> rows = database.rows(
            QStringLiteral("SELECT IDEMPRESTIMO_ITEM, DATA_PREVISTA, RENOVACOES, DATA_DEVOLUCAO "
                           "FROM EMPRESTIMO_ITEM ORDER BY 1"));
        rows += database.rows(
            QStringLiteral("SELECT IDRESERVA, IDPESSOA, SITUACAO, ORDEM FROM RESERVA ORDER BY 1"));
        // The count of trail entries is part of the state: a refused request must not leave an
        // entry for something that did not happen.
        rows += database.rows(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA"));
        return rows;
    }
};

// The salt makes two hashes of the same PIN differ, so a PIN cannot be checked by hashing it again
// and comparing the texts; pinConfere has to work from the stored string.
TEST_F(LeitorWebTest, PinsAreSaltedArgon2idStringsThatOnlyTheirPinMatches) {
    const QString one = LeitorWeb::hashPin(QStringLiteral("1234"));
    const QString two = LeitorWeb::hashPin(QStringLiteral("1234"));
    EXPECT_TRUE(one.startsWith(QLatin1String("$argon2id$"))) << one.toStdString();
    EXPECT_NE(one, two); // salted
    EXPECT_TRUE(LeitorWeb::pinConfere(one, QStringLiteral("1234")));
    EXPECT_FALSE(LeitorWeb::pinConfere(one, QStringLiteral("1235")));
    // Plain text in the place of a hash matches nothing, not even the very same PIN.
    EXPECT_FALSE(LeitorWeb::pinConfere(QStringLiteral("1234"), QStringLiteral("1234")));
    // As stored by the desk: the hash only, the trail without the PIN.
    const QString hash = database
                             .scalar(QStringLiteral("SELECT PIN_HASH FROM LEITOR_PIN WHERE "
                                                    "IDPESSOA = 1"))
                             .toString();
    EXPECT_TRUE(LeitorWeb::pinConfere(hash, QStringLiteral("1234")));
    // Two entries, one for each PIN that SetUp set, with the person as CHAVE and a fixed text as
    // DETALHE.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT ACAO, TABELA, CHAVE, DETALHE FROM "
                                           "FOLIO_AUDITORIA WHERE ACAO = 'PIN' ORDER BY CHAVE")),
              (QList<VariantList>{{QStringLiteral("PIN"), QStringLiteral("PESSOA"), 1,
                                   QStringLiteral("PIN do leitor definido")},
                                  {QStringLiteral("PIN"), QStringLiteral("PESSOA"), 2,
                                   QStringLiteral("PIN do leitor definido")}}));
}

TEST_F(LeitorWebTest, TheDeskSetsResetsAndRemovesPinsWithinItsRules) {
    struct Case {
        VariantList request;
        QString refusal;
    };
    // The lengths lie just outside the limits, 3 and 9 digits for a PIN of 4 to 8. "12a4" has a
    // valid length, so only its letter can be the reason, and the last request leaves the PIN out.
    const QList<Case> cases = {
        {{Caio, QStringLiteral("123")}, QStringLiteral("O PIN tem de 4 a 8 algarismos")},
        {{Caio, QStringLiteral("123456789")}, QStringLiteral("O PIN tem de 4 a 8 algarismos")},
        {{Caio, QStringLiteral("12a4")}, QStringLiteral("O PIN tem só algarismos (de 0 a 9)")},
        {{999, QStringLiteral("1234")}, QStringLiteral("A pessoa 000999 não existe")},
        {{Caio}, QStringLiteral("Pedido de PIN inválido: a pessoa e o PIN")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { principal.AS_DataRequest(Pin, Variant(c.request)); }), c.refusal);
    }
    // Caio was the person in three of the refused requests with a PIN, and still has none.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LEITOR_PIN WHERE IDPESSOA = 3"))
                  .toInt(),
              0);
    // A new PIN ends the sessions of the old one and clears a hold.
    const QString session = entrar(Ana, QStringLiteral("1234"));
    // Puts Ana's card on hold until tomorrow, since adding 1 to a Firebird timestamp adds a day.
    // The login with the new PIN could not succeed below if the hold were still in force.
    database.exec(QStringLiteral("UPDATE LEITOR_PIN SET TENTATIVAS = 5, BLOQUEADO_ATE = "
                                 "CURRENT_TIMESTAMP + 1 WHERE IDPESSOA = 1"));
    // Eight digits, the longest PIN allowed.
    setPin(Ana, QStringLiteral("87654321"));
    EXPECT_EQ(errorOf([&] { ask(list({"leitor", session})); }), Ended);
    EXPECT_FALSE(entrar(Ana, QStringLiteral("87654321")).isEmpty());
    // An empty PIN removes it: the reader no longer logs in on the web.
    setPin(Ana, QString());
    // Once removed, the PIN that worked a moment ago gets the same answer as a wrong one.
    EXPECT_EQ(errorOf([&] { entrar(Ana, QStringLiteral("87654321")); }), WrongPin);
}

TEST_F(LeitorWebTest, WrongPinsHoldTheCardAndSayUntilWhen) {
    const QList<QPair<QString, QString>> refused = {
        {QStringLiteral("3"), QStringLiteral("1234")},   // no PIN set
        {QStringLiteral("999"), QStringLiteral("1234")}, // no such card
        {QStringLiteral("abc"), QStringLiteral("1234")}, // no card number
        {QStringLiteral("-1"), QStringLiteral("1234")},
        {QStringLiteral("1"), QStringLiteral("12345")}, // a wrong PIN
    };
    // The last entry is a real card with a wrong PIN, so it leaves one miss on Ana's count. The
    // login that follows has to clear it.
    for (const auto& [card, pin] : refused) {
        EXPECT_EQ(errorOf([&] {
                      ask(list({"entrar", card, pin}));
                  }),
                  WrongPin)
            << card.toStdString();
    }
    // A right PIN clears the count of wrong ones.
    entrar(Ana, QStringLiteral("1234"));
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT TENTATIVAS FROM LEITOR_PIN WHERE IDPESSOA = "
                                         "1"))
                  .toInt(),
              0);
    // The limit is 5, and the fifth wrong PIN is still answered with WrongPin; only the attempt
    // after it hears of the hold. Had the earlier miss stayed on the count, the hold would start
    // at the fourth pass and the fifth would get the other message.
    for (int i = 0; i < LeitorWeb::TentativasPin; ++i) {
        EXPECT_EQ(errorOf([&] { entrar(Ana, QStringLiteral("0000")); }), WrongPin);
    }
    // The right PIN is refused too while the card is held, or the hold would not stop someone who
    // guesses on.
    const QString refusal = errorOf([&] { entrar(Ana, QStringLiteral("1234")); });
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("O cartão 000001 está bloqueado na web até ")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QLatin1String("depois de 5 PINs errados")))
        << refusal.toStdString();
    // The other card is not held; the hold ends with its time.
    EXPECT_FALSE(entrar(Bruno, QStringLiteral("5678")).isEmpty());
    // Moves the end of the hold to yesterday instead of waiting for it.
    database.exec(QStringLiteral("UPDATE LEITOR_PIN SET BLOQUEADO_ATE = CURRENT_TIMESTAMP - 1 "
                                 "WHERE IDPESSOA = 1"));
    EXPECT_FALSE(entrar(Ana, QStringLiteral("1234")).isEmpty());
    // The trail says the card was held, never the PIN.
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE DETALHE "
                                         "LIKE 'cartão retido na web até %' AND CHAVE = 1"))
                  .toInt(),
              1);
    // Looks for both PINs tried on Ana's card, the right one and the wrong one, anywhere in the
    // text of the trail.
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE DETALHE "
                                         "CONTAINING '1234' OR DETALHE CONTAINING '0000'"))
                  .toInt(),
              0);
}

// Two sessions of the same reader are open at once here, which shows that logging out ends one
// token and not the reader's other logins.
TEST_F(LeitorWebTest, ASessionIsTheTokenItGaveUntilItEndsOrItsReaderLogsOut) {
    const QString session = entrar(Ana, QStringLiteral("1234"));
    EXPECT_EQ(session.size(), 64);
    EXPECT_EQ(ask(list({"leitor", session})), Variant(list({Ana, QStringLiteral("ANA")})));
    // Kept as its hash only.
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM LEITOR_SESSAO WHERE "
                                         "TOKEN_HASH = ?"),
                          {session})
                  .toInt(),
              0);
    // Changes the first character only, to one that surely differs: "a" becomes "b", anything else
    // becomes "a". Length and the other 63 characters stay right, so the refusal cannot come from
    // the form of the token. replace() works in place, hence the copy.
    const QString forged = QString(session).replace(
        0, 1, session[0] == QLatin1Char('a') ? QStringLiteral("b") : QStringLiteral("a"));
    // Besides the forged token: a text that is too short, a number where text is expected, and a
    // piece of SQL, which must be taken as plain data.
    for (const Variant& bad : {Variant(forged), Variant(QStringLiteral("x")), Variant(Ana),
                               Variant(QStringLiteral("' OR 1=1 --"))}) {
        EXPECT_EQ(errorOf([&] { ask(list({"emprestimos", bad})); }), Ended);
    }
    // A request without a token gets the same answer as one with a bad token.
    EXPECT_EQ(errorOf([&] { ask(list({"emprestimos"})); }), Ended);
    const QString other = entrar(Ana, QStringLiteral("1234"));
    ask(list({"sair", session}));
    EXPECT_EQ(errorOf([&] { ask(list({"leitor", session})); }), Ended);
    // Another session of the reader goes on until its time is up.
    EXPECT_EQ(ask(list({"leitor", other})).toList().value(0), Variant(Ana));
    // Expires whatever sessions are left, by setting their end to yesterday.
    database.exec(QStringLiteral("UPDATE LEITOR_SESSAO SET EXPIRA_EM = CURRENT_TIMESTAMP - 1"));
    EXPECT_EQ(errorOf([&] { ask(list({"leitor", other})); }), Ended);
}

TEST_F(LeitorWebTest, RenewalsGoThroughTheCountersChecksAndAreTheReaders) {
    const QString ana = entrar(Ana, QStringLiteral("1234"));
    // Taken after the login, so that only what the renewals do is compared.
    const QList<VariantList> before = stored();
    // The request carries a list of lines and the reply has an entry for each: the line, whether
    // it was renewed, and the text for the reader. With one line sent, the first entry is the
    // whole answer.
    auto renew = [&](int line) {
        return ask(list({"renovar", ana, Variant(list({line}))})).toList().value(0).toList();
    };
    // Another reader's line is not among Ana's.
    EXPECT_EQ(renew(2), list({2, false,
                              QStringLiteral("Este empréstimo não está entre os seus em "
                                             "aberto.")}));
    EXPECT_EQ(stored(), before);
    // Renewed twice, then the count refuses.
    EXPECT_EQ(renew(1), list({1, true, QStringLiteral("Renovado.")}));
    EXPECT_EQ(renew(1), list({1, true, QStringLiteral("Renovado.")}));
    // A new snapshot, because the two accepted renewals have changed the line. With MAX_RENOVACOES
    // at 2 the count has gone from 0 to 2, and the third request must leave it there.
    const QList<VariantList> renewed = stored();
    EXPECT_EQ(renew(1), list({1, false,
                              QStringLiteral("O exemplar 000001 já foi renovado 2 vez(es); o "
                                             "limite é 2")}));
    EXPECT_EQ(stored(), renewed);
    // Both renewals are in the trail under the reader's card, "web" and six digits, so DISTINCT
    // leaves a single row.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT DISTINCT USUARIO, PAPEL FROM FOLIO_AUDITORIA "
                                           "WHERE ACAO = 'RENOVACAO'")),
              (QList<VariantList>{{QStringLiteral("web 000001"), QStringLiteral("NONE")}}));
    // A waiting hold of another reader, and an overdue copy, refuse too.
    const QString bruno = entrar(Bruno, QStringLiteral("5678"));
    // Back to zero, so that the limit of renewals cannot be the reason for the refusals that
    // follow.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET RENOVACOES = 0"));
    // Ana waits for book 2, whose only copy Bruno has, so Bruno's renewal would keep it from her.
    ask(list({"reservar", ana, 2}));
    const QList<VariantList> held = stored();
    const VariantList refused =
        ask(list({"renovar", bruno, Variant(list({2}))})).toList().value(0).toList();
    // The reason is matched by one word only, enough to tell the hold from the other causes of
    // refusal.
    EXPECT_EQ(refused.value(1), Variant(false));
    EXPECT_TRUE(refused.value(2).toString().contains(QLatin1String("reserva")))
        << refused.value(2).toString().toStdString();
    EXPECT_EQ(stored(), held);
    // Four days late. No one waits for book 1 and its renewal count is zero, so the delay is the
    // only reason left.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_PREVISTA = CURRENT_DATE - 4 "
                                 "WHERE IDEMPRESTIMO_ITEM = 1"));
    // Read after the due date was changed by hand, or that change would itself count as a
    // difference.
    const QList<VariantList> late = stored();
    const VariantList blocked = renew(1);
    EXPECT_EQ(blocked.value(1), Variant(false));
    EXPECT_TRUE(blocked.value(2).toString().contains(QLatin1String("em atraso")))
        << blocked.value(2).toString().toStdString();
    EXPECT_EQ(stored(), late);
}

TEST_F(LeitorWebTest, HoldsArePlacedAndCancelledOnlyAsTheReadersOwn) {
    const QString ana = entrar(Ana, QStringLiteral("1234"));
    const QString bruno = entrar(Bruno, QStringLiteral("5678"));
    const int hold = ask(list({"reservar", ana, 2})).toInt();
    EXPECT_EQ(hold, 11);
    const VariantList mine = ask(list({"reservas", ana})).toList();
    ASSERT_EQ(mine.size(), 1);
    // The hold's key, the book, its title, the state A of a waiting hold and a 1, as Ana is the
    // only one waiting.
    EXPECT_EQ(mine[0].toList().mid(0, 5),
              list({11, 2, QStringLiteral("IRACEMA"), QStringLiteral("A"), 1}));
    // The same title is answered by who asks: with Ana's token the tenth item is her own hold, the
    // key that "cancelar" takes.
    EXPECT_EQ(ask(list({"titulo", 2, ana})).toList().value(9), Variant(11));
    EXPECT_EQ(ask(list({"titulo", 2, bruno})).toList().value(7), Variant(1)); // the queue
    const QList<VariantList> before = stored();
    EXPECT_TRUE(errorOf([&] {
                    ask(list({"reservar", ana, 2}));
                }).startsWith(QStringLiteral("ANA já tem uma reserva de IRACEMA")));
    // Bruno names a hold that exists but is Ana's. He is told only that it is not among his own.
    EXPECT_EQ(errorOf([&] {
                  ask(list({"cancelar", bruno, hold}));
              }),
              QStringLiteral("Esta reserva não está entre as suas ativas."));
    EXPECT_EQ(errorOf([&] {
                  ask(list({"reservar", ana, 99}));
              }),
              QStringLiteral("O livro 000099 não existe"));
    // None of the three refusals, a second hold on the same title, another reader's hold or an
    // unknown book, left a row or a trail entry.
    EXPECT_EQ(stored(), before);
    ask(list({"cancelar", ana, hold}));
    // A cancelled hold stays in the table with the state C; it is not deleted.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT SITUACAO FROM RESERVA")),
              (QList<VariantList>{{QStringLiteral("C")}}));
    // Bruno's refused cancellation left nothing under his card.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT DISTINCT USUARIO FROM FOLIO_AUDITORIA WHERE "
                                           "TABELA = 'RESERVA'")),
              (QList<VariantList>{{QStringLiteral("web 000001")}}));
}

TEST_F(LeitorWebTest, SearchesPageTheCatalogueAndRefuseWhatTheyCannotSearch) {
    // Adds 43 titles, CONTOS 03 to CONTOS 45. The zero in front makes the order by title the same
    // as the order by number, so the first result is known.
    for (int i = 3; i <= 45; ++i) {
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, "
                                     "AUTOR) VALUES (?, 1, ?, 1, 'AUTOR')"),
                      {i, QStringLiteral("CONTOS %1").arg(i, 2, 10, QLatin1Char('0'))});
    }
    // Option 1 searches titles, 2 authors and 5 any word, in the order in which the refusal below
    // lists them. Pages count from zero.
    auto search = [&](int option, const QString& text, int page) {
        return ask(list({"buscar", option, text, page})).toList();
    };
    VariantList first = search(1, QStringLiteral("contos"), 0);
    // The first item of the reply says whether more pages follow, the second holds the rows of
    // this page.
    EXPECT_EQ(first.value(0), Variant(true));
    EXPECT_EQ(first.value(1).toList().size(), schema::ResultadosPorPagina);
    EXPECT_EQ(first.value(1).toList().value(0).toList().mid(0, 2),
              list({3, QStringLiteral("CONTOS 03")}));
    VariantList last = search(5, QStringLiteral("contos"), 2);
    EXPECT_EQ(last.value(0), Variant(false));
    // Pages 0 and 1 are full and page 2 has the rest: with 20 to a page, 43 - 2 x 20 = 3.
    EXPECT_EQ(last.value(1).toList().size(), 3);
    // Availability: Dom Casmurro's one copy is out.
    EXPECT_EQ(search(2, QStringLiteral("assis"), 0).value(1).toList().value(0).toList().mid(4),
              list({1, 0}));
    // An empty text as the expected refusal means that some error must come but its words are not
    // compared, as for the 101 letters. Page 50 is refused because pages count from zero, which
    // makes it the fifty-first. "nada" is no known operation and brings no token, and it is
    // answered as an ended session.
    const QList<QPair<VariantList, QString>> refused = {
        {list({"buscar", 0, "1", 0}),
         QStringLiteral("Escolha por onde pesquisar: título, autor, assunto, ISBN ou qualquer "
                        "palavra")},
        {list({"buscar", 5, "contos", 50}),
         QStringLiteral("A pesquisa mostra até a página 50; refine a pesquisa")},
        {list({"buscar", 5, "  ", 0}), QStringLiteral("Escreva o que procura")},
        {list({"buscar", 5, QString(101, QLatin1Char('a')), 0}), QString()},
        {list({"buscar", 5}), QStringLiteral("Pedido do catálogo na web inválido: falta o texto")},
        {list({"nada"}), Ended},
        {list({}), QStringLiteral("Pedido do catálogo na web inválido")},
    };
    for (const auto& [request, refusal] : refused) {
        const QString error = errorOf([&] { ask(request); });
        if (refusal.isEmpty()) {
            EXPECT_FALSE(error.isEmpty());
        } else {
            EXPECT_EQ(error, refusal);
        }
    }
    // No token is sent: a title can be asked for without logging in, so the refusal is about the
    // book.
    EXPECT_EQ(errorOf([&] {
                  ask(list({"titulo", 999}));
              }),
              QStringLiteral("O livro 000999 não está no catálogo"));
}

// Through the Firebird server: who logs in with which role reaches what.
TEST(LeitorWebRolesTest, TheWebsRoleReachesOnlyDspLeitorAndNoDeskRoleReachesIt) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '11')"));
    TestUser web(database.name(), QStringLiteral("LEITOR_WEB"));
    TestUser balcao(database.name(), QStringLiteral("BALCAO"));
    TestUser acervo(database.name(), QStringLiteral("ACERVO"));
    // Opens a link of its own for the user, makes it demand a login and checks that Entrar reports
    // the role the user was created with. The link is handed to the caller's block and ends with
    // it; modules declared after it there are destroyed before it.
    auto desk = [&](const TestUser& user) {
        auto link = std::make_unique<LinkContext>(database.settings());
        link->servidor().marcarExigeEntrada(true);
        EXPECT_EQ(link->servidor().Entrar(user.name(), user.password()),
                  user.name() == web.name()      ? QStringLiteral("LEITOR_WEB")
                  : user.name() == balcao.name() ? QStringLiteral("BALCAO")
                                                 : QStringLiteral("ACERVO"));
        return link;
    };
    {
        auto link = desk(web);
        TRDMEmprestimo loans(*link);
        TRDMPrincipal registration(*link);
        // An empty list and no error: the role may search, and the catalogue has no books yet.
        EXPECT_EQ(
            loans.AS_DataRequest(Leitor, Variant(list({"buscar", 5, "dom", 0}))).toList().value(1),
            Variant(VariantList{}));
        int recs = 0;
        Variant params;
        Variant owner;
        for (const char* provider : {"dspEmprestimo", "dspRenovacao", "dspAuditoria"}) {
            // The three providers belong to the same module as dspLeitor, so it is the provider's
            // name and not the module that decides. The refusal names the provider asked for.
            EXPECT_EQ(errorOf([&] {
                          loans.AS_GetRecords(QLatin1String(provider), -1, recs, 0, {}, params,
                                              owner);
                      }),
                      QStringLiteral("Sem permissão: o catálogo na web (papel LEITOR_WEB) usa só "
                                     "o provedor dspLeitor, não %1.")
                          .arg(QLatin1String(provider)));
        }
        for (const char* provider : {"dspPessoa", "dspPinLeitor"}) {
            // Only the fact of a refusal is checked here, not its words.
            EXPECT_FALSE(errorOf([&] {
                             registration.AS_DataRequest(QLatin1String(provider),
                                                         Variant(list({1, "1234"})));
                         }).isEmpty());
        }
        // Read through the test database and not through the web's link, so the count does not
        // depend on what LEITOR_WEB may see.
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LEITOR_PIN")).toInt(), 0);
    }
    {
        auto link = desk(balcao);
        TRDMEmprestimo loans(*link);
        TRDMPrincipal registration(*link);
        EXPECT_EQ(errorOf([&] {
                      loans.AS_DataRequest(Leitor, Variant(list({"buscar", 5, "a", 0})));
                  }),
                  QStringLiteral("O provedor dspLeitor serve só o catálogo na web (papel "
                                 "LEITOR_WEB); o papel BALCAO não o usa."));
        // The very request refused to the web's role a moment ago is accepted from BALCAO and
        // stores the PIN.
        registration.AS_DataRequest(Pin, Variant(list({1, "1234"})));
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LEITOR_PIN")).toInt(), 1);
    }
    {
        auto link = desk(acervo);
        TRDMPrincipal registration(*link);
        // A desk role is not enough by itself: ACERVO is refused the PIN that BALCAO has just set.
        EXPECT_EQ(errorOf([&] {
                      registration.AS_DataRequest(Pin, Variant(list({1, "4321"})));
                  }),
                  QStringLiteral("Sem permissão para definir o PIN de um leitor: só os papéis "
                                 "BALCAO e ADMIN têm esse direito."));
    }
}

} // namespace

namespace {

// The counter and the web at once on the last copy of a title: the counter
// takes back CAIO's copy (the title's only one) while ANA, on the web,
// places a hold. One of them goes first, whole: either the hold is stored
// and the return sets the copy aside for it, or the return puts the copy on
// the shelf and the hold is refused for it. Never a hold left waiting while
// the copy sits on the shelf.
TEST(LeitorWebRaceTest, ACounterReturnAndAWebHoldOnTheLastCopyOneGoesFirstWhole) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '11')"));
    database.exec(
        QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                       "TELEFONE) VALUES (3, 'CAIO', 'R', 'B', 'C', 'SP', '11')"));
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                 "VALUES (1, 1, 'DOM CASMURRO', 1)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', CURRENT_DATE)"));
    // Written straight into the table, since the race needs a reader who can log in and not the
    // desk's way of setting the PIN.
    database.exec(QStringLiteral("INSERT INTO LEITOR_PIN (IDPESSOA, PIN_HASH) VALUES (1, ?)"),
                  {LeitorWeb::hashPin(QStringLiteral("1234"))});
    // Two attachments of their own, as two links of ServerFolio have.
    TfrmServidor deskServer(database.settings());
    TfrmServidor webServer(database.settings());
    LinkContext deskLink(deskServer);
    LinkContext webLink(webServer);
    TRDMEmprestimo desk(deskLink);
    TRDMEmprestimo web(webLink);
    test::ModuleClient client(desk);
    const data::FieldDefs fields = client.fetch(QStringLiteral("dspEmprestimo")).fields;
    const data::FieldDefs lineFields =
        test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item"));
    // One login serves all the rounds; it is done before the threads start so that it plays no
    // part in the race.
    const QString session =
        web.AS_DataRequest(Leitor, Variant(list({"entrar", "1", "1234"}))).toList()[0].toString();
    const QDate today = QDate::currentDate();
    int holdFirst = 0;
    int returnFirst = 0;
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE(round);
        // The round number is the key of the loan and also of its only line, so no key repeats
        // from round to round.
        const int loan = round;
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, 3, CURRENT_DATE - 1)"),
                      {loan});
        database.exec(
            QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                           "IDLIVRO_ITEM, DATA_PREVISTA) VALUES (?, ?, 1, CURRENT_DATE + 5)"),
            {loan, loan});
        // The last round left the copy on the shelf or set aside; it has to be out again for a
        // return to be possible.
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E'"));
        // The loan itself goes unmodified and only its line changes: the return date goes from
        // null to today. The other values are the line as it was stored just above.
        data::Change master = test::unmodifiedOf(
            fields, {{QStringLiteral("IDEMPRESTIMO"), loan}, {QStringLiteral("IDPESSOA"), 3}});
        master.details[0] = {test::modifyOf(lineFields,
                                            {{QStringLiteral("IDEMPRESTIMO_ITEM"), loan},
                                             {QStringLiteral("IDEMPRESTIMO"), loan},
                                             {QStringLiteral("IDLIVRO_ITEM"), 1},
                                             {QStringLiteral("DATA_PREVISTA"), today.addDays(5)},
                                             {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}},
                                            {{QStringLiteral("DATA_DEVOLUCAO"), today}})};
        // A starting gate: each side adds one and spins until both have done so, which lets the
        // two requests start as close together as the scheduler allows. Without it the thread's
        // start-up time would nearly always let the return win.
        std::atomic<int> ready{0};
        QString holdError;
        data::ApplyResult returned;
        // The thread writes only holdError, and the test reads it after join(), so the two never
        // touch it at the same time.
        std::thread webThread([&] {
            ++ready;
            while (ready < 2) {
            }
            holdError = errorOf([&] {
                web.AS_DataRequest(Leitor, Variant(list({"reservar", session, 1})));
            });
        });
        ++ready;
        while (ready < 2) {
        }
        Variant owner;
        returned =
            client.apply(QStringLiteral("dspEmprestimo"), data::Delta{fields, {master}}, 0, owner);
        webThread.join();
        // The return is accepted in either order; only the hold can be turned down.
        EXPECT_EQ(returned.errorCount, 0);
        const QString status =
            database.scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM")).toString();
        const QList<VariantList> active = database.rows(QStringLiteral(
            "SELECT SITUACAO, IDLIVRO_ITEM FROM RESERVA WHERE SITUACAO IN ('A', 'S')"));
        // No error means the hold was stored first. The return then found it waiting, so the copy
        // is set aside, state R, and the hold is S and names copy 1.
        if (holdError.isEmpty()) {
            ++holdFirst;
            EXPECT_EQ(status, QStringLiteral("R"));
            EXPECT_EQ(active, (QList<VariantList>{{QStringLiteral("S"), 1}}));
        } else {
            // The return went first: the copy is on the shelf, state D, and the refused hold left
            // no active row.
            ++returnFirst;
            EXPECT_EQ(holdError, QStringLiteral("Há exemplar deste livro na estante: venha "
                                                "buscá-lo na biblioteca, não é preciso reservar."));
            EXPECT_EQ(status, QStringLiteral("D"));
            EXPECT_EQ(active, QList<VariantList>());
        }
        // Checked in each round, before the cleanup below changes the holds by hand and could hide
        // a breach.
        EXPECT_EQ(test::loanInvariantBreaches(database), QStringList());
        // The next round starts with the copy out again and no hold.
        database.exec(QStringLiteral("UPDATE RESERVA SET SITUACAO = 'C', IDLIVRO_ITEM = NULL, "
                                     "DATA_SEPARACAO = NULL, RETIRAR_ATE = NULL, DATA_FIM = "
                                     "CURRENT_TIMESTAMP WHERE SITUACAO IN ('A', 'S')"));
    }
    // Which side wins is up to the scheduler, so the split is printed for the reader of the log
    // and not asserted.
    std::printf("hold first %d times, return first %d times\n", holdFirst, returnFirst);
    EXPECT_EQ(holdFirst + returnFirst, 8);
}

} // namespace
