/*
 * Serves the web catalogue through one provider, dspLeitor, whose data requests are arrays with
 * the action's name first. request() sends search, title, login and logout straight to their
 * handlers; the other actions first turn the session token into a reader's key with leitorDa(),
 * and their handlers take that key, not one sent by the browser. Renewals and holds are passed on
 * to the renewal provider and to Reservas, with a mark of the reader set on the connection while
 * the change runs. Statements are kept and run again, so one object serves one request at a time.
 */
#include "server/LeitorWeb.h"

#include "platform/data/Delta.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoReservas.h"
#include "server/Catalogo.h"
#include "server/Reservas.h"
#include "server/RowLock.h"
#include "server/Search.h"
#include "server/untServidor.h"

#include <sodium.h>

#include <optional>

namespace folio::server {

using data::FieldType;

namespace {

const QString SessionEnded =
    QStringLiteral("A sua sessão terminou: entre de novo com o cartão e o PIN.");
// Used alike for a wrong PIN, an unknown card and a card with no PIN, so the answer does not tell
// which it was.
const QString WrongPin = QStringLiteral("Cartão ou PIN não conferem.");

// Pads to six digits: 123 gives "000123"; a key of seven digits or more is kept whole.
QString keyText(qint32 key) {
    return QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0'));
}

void setInt(db::SqlDataset& dataset, const QString& name, qint32 value) {
    data::Param& param = dataset.paramByName(name);
    param.type = FieldType::Integer;
    param.value = Variant(value);
}

void setText(db::SqlDataset& dataset, const QString& name, const QString& value) {
    data::Param& param = dataset.paramByName(name);
    param.type = FieldType::String;
    param.value = Variant(value);
}

QString hex(const unsigned char* bytes, size_t size) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)).toHex());
}

// The hash a session is kept by.
QString tokenHash(const QString& token) {
    const QByteArray bytes = token.toLatin1();
    unsigned char hash[32];
    // No key and no salt go in, so a token gives the same 64 digits each time and its row can be
    // found by equality.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       size_t(bytes.size()), nullptr, 0);
    return hex(hash, sizeof hash);
}

// A session token as the reader's browser sends it back: 64 hex digits.
bool validToken(const QString& token) {
    if (token.size() != 64) {
        return false;
    }
    for (QChar c : token) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

const VariantList& argsOf(const Variant& input) {
    if (input.type() != Variant::Type::Array || input.toList().isEmpty() ||
        input.toList()[0].type() != Variant::Type::String) {
        throw Error(QStringLiteral("Pedido do catálogo na web inválido"));
    }
    return input.toList();
}

qint32 intArg(const VariantList& args, int index, const char* what) {
    if (args.size() <= index || !args[index].isInteger()) {
        throw Error(QStringLiteral("Pedido do catálogo na web inválido: falta %1")
                        .arg(QLatin1String(what)));
    }
    return args[index].toInt();
}

QString textArg(const VariantList& args, int index, const char* what) {
    if (args.size() <= index || args[index].type() != Variant::Type::String) {
        throw Error(QStringLiteral("Pedido do catálogo na web inválido: falta %1")
                        .arg(QLatin1String(what)));
    }
    return args[index].toString();
}

// Runs work in a transaction of its own unless one is active.
template <typename Work> auto inTransaction(db::Connection& connection, Work work) {
    // The guard is made only when this call opens the transaction. Inside an active one the work
    // joins it, and the commit is left to whoever began it. A throw from work passes over the
    // commit.
    std::optional<db::TransactionGuard> transaction;
    if (!connection.inTransaction()) {
        transaction.emplace(connection,
                            db::TransactionDesc{provider::DataSetProvider::ApplyTransactionId,
                                                db::Isolation::ReadCommitted});
    }
    // The result is held across the commit, so work has to return something; callers with nothing
    // to give return 0.
    auto result = work();
    if (transaction) {
        transaction->commit();
    }
    return result;
}

// With the left join a card without a PIN still gives its row, with a null hash. entrar() reads
// the columns by position: name, hash, tries, 1 while blocked, and the end of the block as text,
// five past nine as "09:05". A null BLOQUEADO_ATE compares as unknown and so gives 0.
const QString PinOfCard =
    QStringLiteral("SELECT P.PESSOA, L.PIN_HASH, L.TENTATIVAS, "
                   "IIF(L.BLOQUEADO_ATE > CURRENT_TIMESTAMP, 1, 0), "
                   "LPAD(EXTRACT(HOUR FROM L.BLOQUEADO_ATE), 2, '0') || ':' || "
                   "LPAD(EXTRACT(MINUTE FROM L.BLOQUEADO_ATE), 2, '0') "
                   "FROM PESSOA P LEFT JOIN LEITOR_PIN L ON L.IDPESSOA = P.IDPESSOA "
                   "WHERE P.IDPESSOA = :IDPESSOA");
// Both right-hand sides see the count as it was before the update. With MAXIMO 5 and 4 tries
// stored, the row gets 5 and a block of MINUTOS. The count stays when a block runs out, so the
// next wrong PIN blocks again at once; a right one sets it to 0 (RightTry).
const QString WrongTry =
    QStringLiteral("UPDATE LEITOR_PIN SET TENTATIVAS = TENTATIVAS + 1, BLOQUEADO_ATE = "
                   "IIF(TENTATIVAS + 1 >= :MAXIMO, DATEADD(MINUTE, :MINUTOS, CURRENT_TIMESTAMP), "
                   "BLOQUEADO_ATE) WHERE IDPESSOA = :IDPESSOA");
// The last condition keeps a login with nothing to clear from writing the row.
const QString RightTry = QStringLiteral(
    "UPDATE LEITOR_PIN SET TENTATIVAS = 0, BLOQUEADO_ATE = NULL WHERE IDPESSOA = :IDPESSOA "
    "AND (TENTATIVAS <> 0 OR BLOQUEADO_ATE IS NOT NULL)");
const QString NewSession = QStringLiteral(
    "INSERT INTO LEITOR_SESSAO (TOKEN_HASH, IDPESSOA, EXPIRA_EM) VALUES (:TOKEN_HASH, :IDPESSOA, "
    "DATEADD(MINUTE, :MINUTOS, CURRENT_TIMESTAMP))");
const QString EndedSessions =
    QStringLiteral("DELETE FROM LEITOR_SESSAO WHERE EXPIRA_EM < CURRENT_TIMESTAMP");
// The third column tells leitorDa() whether to move the expiry: with MINUTOS 30 it turns 1 once
// less than 25 minutes are left, five minutes after the last move. A session past its time gives
// no row, even while it is still stored.
const QString SessionOf = QStringLiteral(
    "SELECT S.IDPESSOA, P.PESSOA, IIF(S.EXPIRA_EM < DATEADD(MINUTE, :MINUTOS - 5, "
    "CURRENT_TIMESTAMP), 1, 0) FROM LEITOR_SESSAO S JOIN PESSOA P ON P.IDPESSOA = S.IDPESSOA "
    "WHERE S.TOKEN_HASH = :TOKEN_HASH AND S.EXPIRA_EM >= CURRENT_TIMESTAMP");
const QString MoveSession = QStringLiteral(
    "UPDATE LEITOR_SESSAO SET EXPIRA_EM = DATEADD(MINUTE, :MINUTOS, CURRENT_TIMESTAMP) "
    "WHERE TOKEN_HASH = :TOKEN_HASH");
const QString EndSession =
    QStringLiteral("DELETE FROM LEITOR_SESSAO WHERE TOKEN_HASH = :TOKEN_HASH");

// The columns are passed on by position: titulo()'s answer has these eight at 0 to 7, then the
// copies at 8 and the reader's hold at 9.
const QString TitleShown = QStringLiteral(
    "SELECT L.IDLIVRO, L.LIVRO, L.AUTOR, L.ASSUNTO, L.ISBN, L.ANO, E.EDITORA, "
    "(SELECT COUNT(*) FROM RESERVA R WHERE R.IDLIVRO = L.IDLIVRO AND R.SITUACAO IN ('A', 'S')) "
    "FROM LIVRO L LEFT JOIN EDITORA E ON E.IDEDITORA = L.IDEDITORA WHERE L.IDLIVRO = :IDLIVRO");
const QString CopiesShown = QStringLiteral(
    "SELECT I.IDLIVRO_ITEM, I.STATUS, (SELECT MAX(EI.DATA_PREVISTA) FROM EMPRESTIMO_ITEM EI "
    "WHERE EI.IDLIVRO_ITEM = I.IDLIVRO_ITEM AND EI.DATA_DEVOLUCAO IS NULL) FROM LIVRO_ITEM I "
    "WHERE I.IDLIVRO = :IDLIVRO ORDER BY I.IDLIVRO_ITEM");
const QString HoldOfReader = QStringLiteral(
    "SELECT FIRST 1 R.IDRESERVA FROM RESERVA R WHERE R.IDLIVRO = :IDLIVRO AND R.IDPESSOA = "
    ":IDPESSOA AND R.SITUACAO IN ('A', 'S')");
// Days late count from the due date: due three days ago gives 3, due today or later gives 0. The
// limit of renewals is repeated on each line, null if PARAMETROS is empty.
const QString LinesOfReader = QStringLiteral(
    "SELECT EI.IDEMPRESTIMO_ITEM, EI.IDLIVRO_ITEM, L.LIVRO, E.DATA_EMPRESTIMO, EI.DATA_PREVISTA, "
    "CAST(IIF(EI.DATA_PREVISTA < CURRENT_DATE, DATEDIFF(DAY FROM EI.DATA_PREVISTA TO "
    "CURRENT_DATE), 0) AS INTEGER), EI.RENOVACOES, (SELECT FIRST 1 MAX_RENOVACOES FROM "
    "PARAMETROS) FROM EMPRESTIMO E JOIN EMPRESTIMO_ITEM EI ON EI.IDEMPRESTIMO = E.IDEMPRESTIMO "
    "LEFT JOIN LIVRO_ITEM I ON I.IDLIVRO_ITEM = EI.IDLIVRO_ITEM LEFT JOIN LIVRO L ON L.IDLIVRO = "
    "I.IDLIVRO WHERE E.IDPESSOA = :IDPESSOA AND EI.DATA_DEVOLUCAO IS NULL "
    "ORDER BY EI.DATA_PREVISTA, EI.IDLIVRO_ITEM");

} // namespace

void recusarAoLeitorWeb(const Servidor& servidor, const provider::DataSetProvider& provider) {
    // The other half of the admission set in the constructor: this keeps the web's role to
    // dspLeitor, that one keeps the other roles out of it. An empty role passes both.
    if (servidor.papel() == QLatin1String(schema::PapelLeitorWeb) &&
        provider.name() != QLatin1String(schema::dspLeitor)) {
        throw Error(QStringLiteral("Sem permissão: o catálogo na web (papel LEITOR_WEB) usa só o "
                                   "provedor dspLeitor, não %1.")
                        .arg(provider.name()));
    }
}

QString LeitorWeb::hashPin(const QString& pin) {
    if (sodium_init() < 0) {
        throw Error(QStringLiteral("Não foi possível iniciar a biblioteca libsodium"));
    }
    QByteArray bytes = pin.toUtf8();
    // The text holds the algorithm, its costs and a random salt along with the hash, so the same
    // PIN gives another text each time: compare with pinConfere(), not by equality.
    char out[crypto_pwhash_STRBYTES];
    const int failed = crypto_pwhash_str_alg(
        out, bytes.constData(), size_t(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
        crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    // Done before failed is looked at, so these bytes of the PIN are wiped on both ways out.
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    if (failed != 0) {
        throw Error(QStringLiteral("Não foi possível guardar o PIN: falta memória no servidor"));
    }
    return QString::fromLatin1(out);
}

// A stored text of another kind, or an empty one, counts as a wrong PIN and raises no error. The
// costs and the salt come from the stored text, so a hash made under other limits still verifies.
bool LeitorWeb::pinConfere(const QString& hash, const QString& pin) {
    if (sodium_init() < 0 || !hash.startsWith(QLatin1String("$argon2id$"))) {
        return false;
    }
    const QByteArray stored = hash.toLatin1();
    QByteArray bytes = pin.toUtf8();
    const bool ok =
        crypto_pwhash_str_verify(stored.constData(), bytes.constData(), size_t(bytes.size())) == 0;
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return ok;
}

LeitorWeb::LeitorWeb(Servidor& servidor, provider::DataSetProvider& renovacao, Reservas& reservas)
    : dspLeitor(QString::fromLatin1(schema::dspLeitor), &sqlLeitor_), servidor_(servidor),
      renovacao_(renovacao), reservas_(reservas),
      sqlLeitor_(&servidor.sqlConexao, QStringLiteral("sqlLeitor")),
      search_(&servidor.sqlConexao, QStringLiteral("leitorBusca")),
      title_(&servidor.sqlConexao, QStringLiteral("leitorTitulo")),
      copies_(&servidor.sqlConexao, QStringLiteral("leitorExemplares")),
      holdOf_(&servidor.sqlConexao, QStringLiteral("leitorReservaDoLivro")) {
    // Fetching dspLeitor's own records delivers nothing.
    sqlLeitor_.setCommandText(
        QStringLiteral("SELECT CAST(NULL AS INTEGER) AS NADA FROM RDB$DATABASE WHERE 1 = 0"));
    // Both callbacks hold this, so the object must stay where it was built for as long as
    // dspLeitor is used.
    dspLeitor.setOnDataRequest(
        [this](provider::DataSetProvider*, const Variant& input) { return request(input); });
    // Only the web's own user, or the embedded engine's owner, is served.
    dspLeitor.setAdmission([this] {
        const QString& papel = servidor_.papel();
        if (!papel.isEmpty() && papel != QLatin1String(schema::PapelLeitorWeb)) {
            throw Error(QStringLiteral("O provedor dspLeitor serve só o catálogo na web (papel "
                                       "LEITOR_WEB); o papel %1 não o usa.")
                            .arg(papel));
        }
    });
}

QList<VariantList> LeitorWeb::rows(db::SqlDataset& dataset) {
    return rowsOf(dataset);
}

Variant LeitorWeb::request(const Variant& input) {
    const VariantList& args = argsOf(input);
    const QString acao = args[0].toString();
    if (acao == QLatin1String("buscar")) {
        return buscar(args);
    }
    if (acao == QLatin1String("titulo")) {
        return titulo(args);
    }
    if (acao == QLatin1String("entrar")) {
        return entrar(args);
    }
    if (acao == QLatin1String("sair")) {
        return sair(args);
    }
    // From here on args[1] is the session token, which is why the handlers below take their own
    // arguments from index 2. An unknown action is reported as such only to a caller with a good
    // session; without one the answer is that the session ended.
    if (args.size() < 2) {
        throw Error(SessionEnded);
    }
    QString nome;
    const qint32 pessoa = leitorDa(args[1], &nome);
    if (acao == QLatin1String("leitor")) {
        return Variant(VariantList{Variant(pessoa), Variant(nome)});
    }
    if (acao == QLatin1String("emprestimos")) {
        return emprestimos(pessoa);
    }
    if (acao == QLatin1String("renovar")) {
        return renovar(pessoa, args);
    }
    if (acao == QLatin1String("reservas")) {
        return reservas(pessoa);
    }
    if (acao == QLatin1String("reservar")) {
        return reservar(pessoa, args);
    }
    if (acao == QLatin1String("cancelar")) {
        return cancelar(pessoa, args);
    }
    throw Error(QStringLiteral("Pedido do catálogo na web desconhecido: %1").arg(acao.left(40)));
}

// --- The catalogue -----------------------------------------------------------

QString LeitorWeb::searchStatement(qint32 opcao, const QString& texto, int pagina,
                                   db::SqlDataset& dataset) {
    using schema::LivroPesquisa;
    if (opcao < qint32(LivroPesquisa::Livro) || opcao > qint32(LivroPesquisa::Palavra)) {
        throw Error(QStringLiteral("Escolha por onde pesquisar: título, autor, assunto, ISBN ou "
                                   "qualquer palavra"));
    }
    if (pagina < 0 || pagina > schema::UltimaPagina) {
        throw Error(QStringLiteral("A pesquisa mostra até a página %1; refine a pesquisa")
                        .arg(schema::UltimaPagina + 1));
    }
    if (texto.trimmed().isEmpty()) {
        throw Error(QStringLiteral("Escreva o que procura"));
    }
    // Never opened: it has no connection and only carries the search's text and parameters until
    // they are copied below.
    db::SqlDataset inner(nullptr, QStringLiteral("opacInner"));
    if (opcao == qint32(LivroPesquisa::Livro)) {
        checkSearchText(texto);
        inner.setCommandText(QStringLiteral("SELECT LIVRO.IDLIVRO, LIVRO.LIVRO FROM LIVRO WHERE "
                                            "UPPER(LIVRO.LIVRO) STARTING WITH UPPER(:INICIO)"));
        setText(inner, QStringLiteral("INICIO"), texto.trimmed());
    } else {
        setCatalogueSearch(inner, LivroPesquisa(opcao), texto);
    }
    // Page by page, in title order; one row more than a page tells whether
    // another follows. Only numbers of ours go into the text.
    const QString sql =
        QStringLiteral("SELECT FIRST %1 SKIP %2 S.IDLIVRO, S.LIVRO, L.AUTOR, L.ANO, "
                       "(SELECT COUNT(*) FROM LIVRO_ITEM I WHERE I.IDLIVRO = S.IDLIVRO), "
                       "(SELECT COUNT(*) FROM LIVRO_ITEM I WHERE I.IDLIVRO = S.IDLIVRO AND "
                       "I.STATUS = 'D') FROM (%3) S JOIN LIVRO L ON L.IDLIVRO = S.IDLIVRO "
                       "ORDER BY S.LIVRO, S.IDLIVRO")
            .arg(schema::ResultadosPorPagina + 1)
            .arg(pagina * schema::ResultadosPorPagina)
            .arg(inner.commandText());
    // The text changes with the page and the kind of search, not with the words sought, which
    // travel as parameters. When it is the same, the dataset is only closed, to be run again with
    // new values.
    if (dataset.commandText() != sql) {
        dataset.setCommandText(sql);
    } else {
        dataset.close();
    }
    for (const data::Param& param : inner.params()) {
        data::Param& target = dataset.paramByName(param.name);
        target.type = param.type;
        target.value = param.value;
    }
    return sql;
}

Variant LeitorWeb::buscar(const VariantList& args) {
    const qint32 opcao = intArg(args, 1, "a opção");
    const QString texto = textArg(args, 2, "o texto");
    const qint32 pagina = intArg(args, 3, "a página");
    searchStatement(opcao, texto, pagina, search_);
    QList<VariantList> found = rows(search_);
    // The query asks for one row too many: with 20 a page, page 2 runs as FIRST 21 SKIP 40, and a
    // 21st row makes mais true and is left out of the list.
    const bool mais = found.size() > schema::ResultadosPorPagina;
    VariantList list;
    for (qsizetype i = 0; i < found.size() && i < schema::ResultadosPorPagina; ++i) {
        list.append(Variant(found[i]));
    }
    return Variant(VariantList{Variant(mais), Variant(list)});
}

Variant LeitorWeb::titulo(const VariantList& args) {
    const qint32 livro = intArg(args, 1, "o livro");
    if (title_.commandText().isEmpty()) {
        title_.setCommandText(TitleShown);
        copies_.setCommandText(CopiesShown);
        holdOf_.setCommandText(HoldOfReader);
    }
    setInt(title_, QStringLiteral("IDLIVRO"), livro);
    const QList<VariantList> title = rows(title_);
    if (title.isEmpty()) {
        throw Error(QStringLiteral("O livro %1 não está no catálogo").arg(keyText(livro)));
    }
    setInt(copies_, QStringLiteral("IDLIVRO"), livro);
    VariantList copies;
    for (const VariantList& row : rows(copies_)) {
        copies.append(Variant(row));
    }
    qint32 hold = 0;
    // The token is optional. Without one, or with an empty text, hold stays 0; one that is given
    // must be good, or leitorDa() throws and the title is not delivered.
    if (args.size() > 2 && args[2].type() == Variant::Type::String &&
        !args[2].toString().isEmpty()) {
        const qint32 pessoa = leitorDa(args[2]);
        setInt(holdOf_, QStringLiteral("IDLIVRO"), livro);
        setInt(holdOf_, QStringLiteral("IDPESSOA"), pessoa);
        const QList<VariantList> held = rows(holdOf_);
        hold = held.isEmpty() ? 0 : held[0][0].toInt();
    }
    VariantList answer = title[0];
    answer.append(Variant(copies));
    answer.append(Variant(hold));
    return Variant(answer);
}

// --- Sessions ----------------------------------------------------------------

Variant LeitorWeb::entrar(const VariantList& args) {
    QString cartao = textArg(args, 1, "o cartão").trimmed();
    // As the card's barcode reads it too ("L000123").
    if (cartao.startsWith(QLatin1Char('L'), Qt::CaseInsensitive)) {
        cartao.remove(0, 1);
    }
    QString pin = textArg(args, 2, "o PIN");
    bool ok = false;
    // Nine digits always fit a qint32, and "L000123" has become 123 by now. A longer or
    // non-numeric text leaves ok false and goes on as an unknown card, with no error of its own.
    const qint32 pessoa = cartao.size() <= 9 ? cartao.toInt(&ok) : 0;
    db::SqlDataset& pinOf = prepared(PinOfCard);
    QString nome;
    QString hash;
    bool found = false;
    if (ok && pessoa > 0) {
        setInt(pinOf, QStringLiteral("IDPESSOA"), pessoa);
        const QList<VariantList> row = rows(pinOf);
        if (!row.isEmpty()) {
            nome = row[0][0].toString();
            hash = row[0][1].isBlank() ? QString() : row[0][1].toString();
            found = !hash.isEmpty();
            // Looked at before the PIN is checked: during a block even the right PIN is refused,
            // and no further try is counted.
            if (found && row[0][3].toInt() == 1) {
                pin.fill(QLatin1Char('0'));
                throw Error(QStringLiteral("O cartão %1 está bloqueado na web até %2, depois de "
                                           "%3 PINs errados. Tente de novo depois dessa hora ou "
                                           "procure o balcão da biblioteca.")
                                .arg(keyText(pessoa), row[0][4].toString())
                                .arg(TentativasPin));
            }
        }
    }
    // An unknown card, or one with no PIN, costs as long as a wrong PIN.
    static const QString Dummy = hashPin(QStringLiteral("00000000"));
    // pinConfere() stands first because && would skip it for a card not found, and the answer
    // would come sooner. Dummy is hashed once, on the first login that gets this far.
    const bool right = pinConfere(found ? hash : Dummy, pin) && found;
    pin.fill(QLatin1Char('0'));
    if (!found) {
        throw Error(WrongPin);
    }
    if (!right) {
        // Unless a transaction was already active, the count is committed before the throw below,
        // so the try stays counted although the request fails.
        inTransaction(servidor_.sqlConexao, [&] {
            db::SqlDataset& wrong = prepared(WrongTry);
            setInt(wrong, QStringLiteral("IDPESSOA"), pessoa);
            setInt(wrong, QStringLiteral("MAXIMO"), TentativasPin);
            setInt(wrong, QStringLiteral("MINUTOS"), BloqueioMinutos);
            wrong.execSql();
            return 0;
        });
        throw Error(WrongPin);
    }
    // libsodium is ready by now, since pinConfere() gives true only after sodium_init() has
    // succeeded. The token itself goes out in the answer; the table gets its hash.
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    const QString token = hex(raw, sizeof raw);
    sodium_memzero(raw, sizeof raw);
    // The cleared tries, the removal of ended sessions and the new session share one transaction,
    // and the token is answered only after it.
    inTransaction(servidor_.sqlConexao, [&] {
        db::SqlDataset& right = prepared(RightTry);
        setInt(right, QStringLiteral("IDPESSOA"), pessoa);
        right.execSql();
        prepared(EndedSessions).execSql();
        db::SqlDataset& session = prepared(NewSession);
        setText(session, QStringLiteral("TOKEN_HASH"), tokenHash(token));
        setInt(session, QStringLiteral("IDPESSOA"), pessoa);
        setInt(session, QStringLiteral("MINUTOS"), SessaoMinutos);
        session.execSql();
        return 0;
    });
    return Variant(VariantList{Variant(token), Variant(pessoa), Variant(nome)});
}

Variant LeitorWeb::sair(const VariantList& args) {
    // Leaving twice, or with a token that is malformed or unknown, is no error: nothing is deleted
    // and the answer is the same null.
    if (args.size() > 1 && args[1].type() == Variant::Type::String &&
        validToken(args[1].toString())) {
        inTransaction(servidor_.sqlConexao, [&] {
            db::SqlDataset& end = prepared(EndSession);
            setText(end, QStringLiteral("TOKEN_HASH"), tokenHash(args[1].toString()));
            end.execSql();
            return 0;
        });
    }
    return Variant::null();
}

qint32 LeitorWeb::leitorDa(const Variant& sessao, QString* nome) {
    if (sessao.type() != Variant::Type::String || !validToken(sessao.toString())) {
        throw Error(SessionEnded);
    }
    const QString hash = tokenHash(sessao.toString());
    db::SqlDataset& of = prepared(SessionOf);
    setText(of, QStringLiteral("TOKEN_HASH"), hash);
    setInt(of, QStringLiteral("MINUTOS"), SessaoMinutos);
    const QList<VariantList> row = rows(of);
    if (row.isEmpty()) {
        throw Error(SessionEnded);
    }
    if (row[0][2].toInt() == 1) {
        // At most one write every few minutes of a session's use.
        inTransaction(servidor_.sqlConexao, [&] {
            db::SqlDataset& move = prepared(MoveSession);
            setText(move, QStringLiteral("TOKEN_HASH"), hash);
            setInt(move, QStringLiteral("MINUTOS"), SessaoMinutos);
            move.execSql();
            return 0;
        });
    }
    if (nome) {
        *nome = row[0][1].toString();
    }
    return row[0][0].toInt();
}

// A USER_SESSION variable belongs to the attachment, not to a transaction, so the mark outlives a
// commit and has to be taken off; an empty quem does that by setting null.
void LeitorWeb::marcarLeitor(const QString& quem) {
    db::SqlDataset& mark = prepared(QStringLiteral(
        "SELECT RDB$SET_CONTEXT('USER_SESSION', 'FOLIO_LEITOR', :QUEM) FROM RDB$DATABASE"));
    data::Param& param = mark.paramByName(QStringLiteral("QUEM"));
    param.type = FieldType::String;
    param.value = quem.isEmpty() ? Variant::null() : Variant(quem);
    // The function runs as the row is fetched, so the result is read although its value is not
    // used.
    rows(mark);
}

namespace {

// FOLIO_LEITOR set for the reader while a change of theirs runs.
class AsReader {
public:
    // Sets a text such as "web 000123". If mark_ throws here, the object never comes to be, its
    // destructor does not run and the change is not begun.
    AsReader(std::function<void(const QString&)> mark, qint32 pessoa) : mark_(std::move(mark)) {
        mark_(QStringLiteral("web %1").arg(keyText(pessoa)));
    }
    ~AsReader() {
        // A throw leaving a destructor would end the process, also when this one runs because the
        // change itself failed.
        try {
            mark_(QString());
        } catch (...) {
            // The link's attachment is gone: so is its context.
        }
    }
    AsReader(const AsReader&) = delete;
    AsReader& operator=(const AsReader&) = delete;

private:
    std::function<void(const QString&)> mark_;
};

} // namespace

// --- The reader's loans and holds --------------------------------------------

Variant LeitorWeb::emprestimos(qint32 pessoa) {
    db::SqlDataset& lines = prepared(LinesOfReader);
    setInt(lines, QStringLiteral("IDPESSOA"), pessoa);
    VariantList list;
    for (const VariantList& row : rows(lines)) {
        list.append(Variant(row));
    }
    return Variant(list);
}

Variant LeitorWeb::renovar(qint32 pessoa, const VariantList& args) {
    if (args.size() < 3 || args[2].type() != Variant::Type::Array) {
        throw Error(QStringLiteral("Escolha o que renovar"));
    }
    // The reader's open lines as dspRenovacao delivers them: a line of
    // another reader is never among them.
    data::Params params = renovacao_.getParams();
    for (data::Param& param : params) {
        if (param.name == QLatin1String("IDPESSOA")) {
            param.type = FieldType::Integer;
            param.value = Variant(pessoa);
        }
    }
    const data::DataPacket packet = data::DataPacket::decode(renovacao_.getRecords(params));
    const int keyField = data::indexOfField(packet.fields, QStringLiteral("IDEMPRESTIMO_ITEM"));
    const int countField = data::indexOfField(packet.fields, QStringLiteral("RENOVACOES"));
    // Set after the reading and kept to the end of the function, so it covers each applyUpdates
    // below and is taken off on a throw too.
    AsReader asReader([this](const QString& quem) { marcarLeitor(quem); }, pessoa);
    VariantList answer;
    for (const Variant& asked : args[2].toList()) {
        if (!asked.isInteger() || answer.size() >= 100) {
            throw Error(QStringLiteral("Escolha o que renovar"));
        }
        const qint32 line = asked.toInt();
        const data::Row* row = nullptr;
        for (const data::Row& each : packet.rows) {
            if (each.values.value(keyField).toInt() == line) {
                row = &each;
            }
        }
        // A line that is refused does not stop the others: each gets its own answer of key,
        // success and sentence.
        if (!row) {
            answer.append(Variant(VariantList{
                Variant(line), Variant(false),
                Variant(QStringLiteral("Este empréstimo não está entre os seus em aberto."))}));
            continue;
        }
        // The renewal is asked for as an edit of the row: the old values are the whole row as
        // read, the new ones are left unset but for RENOVACOES, one higher (1 becomes 2). Each
        // line goes in a delta of its own, and whether it is granted is up to the provider.
        data::Change change;
        change.kind = data::UpdateKind::Modify;
        change.oldValues = row->values;
        change.newValues = VariantList(row->values.size());
        change.newValues[countField] = Variant(row->values.value(countField).toInt() + 1);
        data::Delta delta;
        delta.fields = packet.fields;
        delta.changes.append(change);
        Variant ownerData;
        const data::ApplyResult result = renovacao_.applyUpdates(delta, 0, ownerData);
        if (result.errorCount == 0) {
            answer.append(Variant(
                VariantList{Variant(line), Variant(true), Variant(QStringLiteral("Renovado."))}));
        } else {
            QString why = result.errors.isEmpty() ? QString() : result.errors[0].message;
            // The desk's sentence, shown to the reader as it is; what it says
            // for the librarian beyond its first line stays at the desk.
            why = why.section(QLatin1Char('\n'), 0, 0);
            answer.append(Variant(VariantList{Variant(line), Variant(false), Variant(why)}));
        }
    }
    return Variant(answer);
}

Variant LeitorWeb::reservas(qint32 pessoa) {
    // The request chooses which list dspReservas delivers, so it has to come before getRecords().
    reservas_.dspReservas.dataRequest(
        schema::makeListaReservas({schema::ListaReservas::DaPessoa, pessoa}));
    const data::DataPacket packet = data::DataPacket::decode(
        reservas_.dspReservas.getRecords(reservas_.dspReservas.getParams()));
    // Fields are found by name, so their order in dspReservas does not matter; the order built
    // below does, as cancelar() takes the hold's key from index 0.
    auto at = [&](const data::Row& row, const char* name) {
        return row.values.value(data::indexOfField(packet.fields, QLatin1String(name)));
    };
    VariantList list;
    for (const data::Row& row : packet.rows) {
        list.append(
            Variant(VariantList{at(row, "IDRESERVA"), at(row, "IDLIVRO"), at(row, "LIVRO"),
                                at(row, "SITUACAO"), at(row, "POSICAO"), at(row, "RETIRAR_ATE")}));
    }
    return Variant(list);
}

Variant LeitorWeb::reservar(qint32 pessoa, const VariantList& args) {
    const qint32 livro = intArg(args, 2, "o livro");
    schema::PedidoReserva pedido;
    pedido.acao = schema::AcaoReserva::Colocar;
    pedido.livro = livro;
    pedido.pessoa = pessoa;
    AsReader asReader([this](const QString& quem) { marcarLeitor(quem); }, pessoa);
    const schema::RespostaReserva resposta = reservas_.executar(pedido);
    // These two refusals get wording for the reader. They are tested before the general one, which
    // passes on the sentence of Reservas as it is.
    if (resposta.liberavel == QLatin1String(schema::recusaPrateleira)) {
        throw Error(QStringLiteral("Há exemplar deste livro na estante: venha buscá-lo na "
                                   "biblioteca, não é preciso reservar."));
    }
    if (resposta.liberavel == QLatin1String(schema::recusaAtraso)) {
        throw Error(QStringLiteral("Você tem exemplares em atraso: devolva-os antes de reservar. "
                                   "(%1)")
                        .arg(resposta.recusa));
    }
    if (!resposta.recusa.isEmpty()) {
        throw Error(resposta.recusa);
    }
    return Variant(resposta.reserva);
}

Variant LeitorWeb::cancelar(qint32 pessoa, const VariantList& args) {
    const qint32 reserva = intArg(args, 2, "a reserva");
    // Only a hold among the reader's own active ones.
    bool own = false;
    // The request built below names only the hold, not the reader, so this is where the hold is
    // tied to pessoa. The list is read anew for each cancellation, not taken from what the browser
    // last showed.
    const Variant proprias = reservas(pessoa);
    for (const Variant& row : proprias.toList()) {
        if (row.toList().value(0).toInt() == reserva) {
            own = true;
        }
    }
    if (!own) {
        throw Error(QStringLiteral("Esta reserva não está entre as suas ativas."));
    }
    schema::PedidoReserva pedido;
    pedido.acao = schema::AcaoReserva::Cancelar;
    pedido.reserva = reserva;
    AsReader asReader([this](const QString& quem) { marcarLeitor(quem); }, pessoa);
    const schema::RespostaReserva resposta = reservas_.executar(pedido);
    if (!resposta.recusa.isEmpty()) {
        throw Error(resposta.recusa);
    }
    return Variant::null();
}

// Keeps one dataset for each SQL text, made on first use. The same text gives the same object,
// closed but perhaps with earlier parameter values, so callers set every parameter and read the
// rows before asking for it again. References stay good as the map grows, since each dataset has
// its own allocation.
db::SqlDataset& LeitorWeb::prepared(const QString& sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        auto dataset =
            std::make_unique<db::SqlDataset>(&servidor_.sqlConexao, QStringLiteral("leitorWeb"));
        dataset->setCommandText(sql);
        found = statements_.emplace(sql, std::move(dataset)).first;
    }
    found->second->close();
    return *found->second;
}

} // namespace folio::server
