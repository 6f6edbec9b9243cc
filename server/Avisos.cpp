/*
 * Decides which loan lines and holds call for a notice on a given day, sends the notices by e-mail
 * or answers them as letters, and keeps a ledger of them. A request comes in through dspAvisoAcao
 * to executar; preview and sending both go through decidir, which only reads, and sending then
 * records through gravar. The ledger is also the memory: decidir leaves out what it already holds
 * for the same line and date. The statements are members used again from call to call, so their
 * parameters are set anew before a run.
 */
#include "server/Avisos.h"

#include "platform/data/Params.h"
#include "platform/variant/Error.h"
#include "server/Correio.h"
#include "server/RowLock.h"
#include "server/TextCheck.h"

#include <QDateTime>

#include <functional>

#include <optional>

namespace folio::server {

using schema::Aviso;
using schema::ItemAviso;
using schema::ModeloAviso;
using schema::RespostaAviso;

namespace {

// regras reads these columns by position, 0 to 6, so their order matters.
const QString Rules = QStringLiteral(
    "SELECT DIAS_CORTESIA, AVISO_ATRASO1, AVISO_ATRASO2, AVISO_ATRASO3, AVISO_RESERVA, "
    "BIBLIOTECA, EMAIL_BIBLIOTECA FROM PARAMETROS WHERE IDPARAMETROS = 1");
const QString Templates =
    QStringLiteral("SELECT TIPO, ASSUNTO, TEXTO, LINHA FROM FOLIO_MODELO_AVISO");

// The columns both selections share: the line (or hold), the copy, the date
// the notice gives, the reader and how to reach them, the title, the highest
// reminder (or the count of notices) the ledger holds for it, and the date the
// ledger keys it by.
const QString PersonColumns = QStringLiteral(
    "P.IDPESSOA, P.PESSOA, P.EMAIL, P.AVISO_POR, P.ENDERECO, P.BAIRRO, P.CIDADE, P.ESTADO, "
    "L.LIVRO, ");

// Rows are read by position: 0 to 2 come from the line, 3 to 11 from PersonColumns, 12 is the
// highest reminder recorded and 13 the date it is recorded under; holdsText keeps the same
// positions. The ledger is matched on DATA_PREVISTA, so a renewal that moves the date starts the
// reminders afresh. The left joins keep a line whose copy or title row is missing. decidir groups
// on the order by reader.
QString loanLinesText(bool onePerson) {
    return QStringLiteral("SELECT I.IDEMPRESTIMO_ITEM, I.IDLIVRO_ITEM, I.DATA_PREVISTA, ") +
           PersonColumns +
           QStringLiteral(
               "(SELECT MAX(A.NUMERO) FROM FOLIO_AVISO_LINHA A WHERE A.IDEMPRESTIMO_ITEM = "
               "I.IDEMPRESTIMO_ITEM AND A.IDRESERVA = 0 AND A.TIPO = :TIPO AND A.DATA_REF = "
               "I.DATA_PREVISTA), I.DATA_PREVISTA "
               "FROM EMPRESTIMO_ITEM I JOIN EMPRESTIMO E ON E.IDEMPRESTIMO = I.IDEMPRESTIMO "
               "JOIN PESSOA P ON P.IDPESSOA = E.IDPESSOA "
               "LEFT JOIN LIVRO_ITEM LI ON LI.IDLIVRO_ITEM = I.IDLIVRO_ITEM "
               "LEFT JOIN LIVRO L ON L.IDLIVRO = LI.IDLIVRO "
               "WHERE I.DATA_DEVOLUCAO IS NULL AND I.DATA_PREVISTA BETWEEN :DESDE AND :ATE AND "
               "P.AVISO_POR <> 'N' ") +
           (onePerson ? QStringLiteral("AND E.IDPESSOA = :IDPESSOA ") : QString()) +
           QStringLiteral("ORDER BY P.IDPESSOA, I.DATA_PREVISTA, I.IDEMPRESTIMO_ITEM");
}

// COUNT gives 0 where the loans' MAX gives Null, hence the different tests in decidir. Matching on
// DATA_SEPARACAO lets a hold set aside again on another day be told again. A hold whose pickup day
// lies before :DIA is left out.
QString holdsText(bool onePerson) {
    return QStringLiteral("SELECT R.IDRESERVA, R.IDLIVRO_ITEM, R.RETIRAR_ATE, ") + PersonColumns +
           QStringLiteral(
               "(SELECT COUNT(*) FROM FOLIO_AVISO_LINHA A WHERE A.IDEMPRESTIMO_ITEM = 0 AND "
               "A.IDRESERVA = R.IDRESERVA AND A.TIPO = 'R' AND A.DATA_REF = R.DATA_SEPARACAO), "
               "R.DATA_SEPARACAO FROM RESERVA R JOIN PESSOA P ON P.IDPESSOA = R.IDPESSOA "
               "LEFT JOIN LIVRO L ON L.IDLIVRO = R.IDLIVRO "
               "WHERE R.SITUACAO = 'S' AND R.RETIRAR_ATE >= :DIA AND R.DATA_SEPARACAO <= :DIA "
               "AND P.AVISO_POR <> 'N' ") +
           (onePerson ? QStringLiteral("AND R.IDPESSOA = :IDPESSOA ") : QString()) +
           QStringLiteral("ORDER BY P.IDPESSOA, R.IDRESERVA");
}

// A Firebird generator stands outside transactions, so a notice rolled back leaves a gap and its
// number is not handed out again.
const QString Key = QStringLiteral("SELECT GEN_ID(GEN_IDAVISO, 1) FROM RDB$DATABASE");
const QString Insert = QStringLiteral(
    "INSERT INTO FOLIO_AVISO (IDAVISO, DIA, IDPESSOA, PESSOA, TIPO, NUMERO, MEIO, DESTINO, "
    "RESULTADO, MENSAGEM, ASSUNTO, TEXTO) VALUES (:IDAVISO, :DIA, :IDPESSOA, :PESSOA, :TIPO, "
    ":NUMERO, :MEIO, :DESTINO, :RESULTADO, :MENSAGEM, :ASSUNTO, :TEXTO)");
// gravar writes 0 into whichever of IDEMPRESTIMO_ITEM and IDRESERVA does not apply; the subselects
// above look for that 0, not for Null.
const QString InsertLine = QStringLiteral(
    "INSERT INTO FOLIO_AVISO_LINHA (IDAVISO, TIPO, IDEMPRESTIMO_ITEM, IDRESERVA, DATA_REF, "
    "NUMERO) VALUES (:IDAVISO, :TIPO, :IDEMPRESTIMO_ITEM, :IDRESERVA, :DATA_REF, :NUMERO)");
// The moment is cut to 19 characters, which drops the fraction of a second and leaves the form
// registro parses.
const QString Ledger =
    QStringLiteral("SELECT IDAVISO, DIA, SUBSTRING(CAST(MOMENTO AS VARCHAR(24)) FROM 1 FOR 19), "
                   "IDPESSOA, PESSOA, TIPO, NUMERO, MEIO, DESTINO, RESULTADO, "
                   "MENSAGEM, ASSUNTO, TEXTO FROM FOLIO_AVISO WHERE DIA = :DIA ORDER BY IDAVISO");

// Firebird's answers to a row that breaks a unique key.
constexpr qint64 FbUniqueKey = 335544665;
constexpr qint64 FbUniqueIndex = 335544349;

void setInteger(db::SqlDataset& statement, const QString& name, qint32 value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = Variant(value);
}

// A null string is stored as Null, an empty one as empty text; gravar uses the difference for
// MENSAGEM.
void setText(db::SqlDataset& statement, const QString& name, const QString& value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::String;
    param.value = value.isNull() ? Variant::null() : Variant(value);
}

void setDate(db::SqlDataset& statement, const QString& name, const QDate& day) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Date;
    param.value = day.isValid() ? Variant(day) : Variant::null();
}

void run(db::SqlDataset& statement) {
    statement.close();
    statement.execSql();
}

QString textOf(const Variant& value) {
    return value.isBlank() ? QString() : value.toString();
}

QChar charOf(const Variant& value) {
    const QString text = textOf(value).trimmed();
    return text.isEmpty() ? QChar() : text[0];
}

// Takes a row of either selection and reads columns 7 to 10: ENDERECO, BAIRRO, CIDADE and ESTADO.
// Blank parts leave no empty line, and a city without a state stands without the dash.
QString postalAddress(const VariantList& row) {
    QStringList lines;
    for (int column : {7, 8}) {
        const QString line = textOf(row[column]).trimmed();
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    const QString city = textOf(row[9]).trimmed();
    const QString state = textOf(row[10]).trimmed();
    if (!city.isEmpty() || !state.isEmpty()) {
        lines << (state.isEmpty() ? city : city + QStringLiteral(" - ") + state);
    }
    return lines.join(QLatin1Char('\n'));
}

// Shared by the methods that open a transaction. They use one id, so one ends before another
// begins: enviar rolls back before it calls gravarFalha. Under read committed a statement sees
// what other runs have committed up to then.
const db::TransactionDesc Transaction{provider::DataSetProvider::ApplyTransactionId,
                                      db::Isolation::ReadCommitted};

} // namespace

Avisos::Avisos(db::Connection* connection)
    : sqlAvisoAcao(connection, QStringLiteral("sqlAvisoAcao")),
      dspAvisoAcao(QString::fromLatin1(schema::dspAvisoAcao), &sqlAvisoAcao),
      connection_(connection), rules_(connection, QStringLiteral("avisoRegras")),
      templates_(connection, QStringLiteral("avisoModelos")),
      loanLines_(connection, QStringLiteral("avisoLinhas")),
      loanLinesOf_(connection, QStringLiteral("avisoLinhasDaPessoa")),
      holds_(connection, QStringLiteral("avisoReservas")),
      holdsOf_(connection, QStringLiteral("avisoReservasDaPessoa")),
      key_(connection, QStringLiteral("avisoChave")),
      insert_(connection, QStringLiteral("avisoInsere")),
      insertLine_(connection, QStringLiteral("avisoInsereLinha")),
      ledger_(connection, QStringLiteral("avisoRegistro")) {
    rules_.setCommandText(Rules);
    templates_.setCommandText(Templates);
    loanLines_.setCommandText(loanLinesText(false));
    loanLinesOf_.setCommandText(loanLinesText(true));
    holds_.setCommandText(holdsText(false));
    holdsOf_.setCommandText(holdsText(true));
    key_.setCommandText(Key);
    insert_.setCommandText(Insert);
    insertLine_.setCommandText(InsertLine);
    ledger_.setCommandText(Ledger);
    // TIPO gets its type once, here, after the texts that name it are set; later code assigns its
    // value alone. holds_ and holdsOf_ have the kind written in their text and no such parameter.
    for (db::SqlDataset* statement : {&loanLines_, &loanLinesOf_, &insert_, &insertLine_}) {
        data::Param& kind = statement->paramByName(QStringLiteral("TIPO"));
        kind.type = data::FieldType::FixedString;
    }
    // The handler captures this, so the object has to stay where it was built for as long as the
    // provider can call it.
    dspAvisoAcao.setOnDataRequest([this](provider::DataSetProvider*, const Variant& input) {
        return schema::makeRespostaAviso(executar(schema::readPedidoAviso(input)));
    });
}

Avisos::~Avisos() = default;

RespostaAviso Avisos::executar(const schema::PedidoAviso& pedido) {
    const QDate dia = pedido.dia.isValid() ? pedido.dia : QDate::currentDate();
    switch (pedido.acao) {
    case schema::AcaoAviso::Previa: {
        db::TransactionGuard transaction(*connection_, Transaction);
        RespostaAviso resposta;
        const Regras rules = regras();
        for (Decidido& decidido : decidir(dia, rules, modelos())) {
            resposta.avisos.append(decidido.aviso);
        }
        // The preview records nothing, so the same notices are still due when sending is asked
        // for.
        transaction.rollback();
        return resposta;
    }
    case schema::AcaoAviso::Enviar:
        return enviar(dia, pedido.cartas);
    case schema::AcaoAviso::Registro:
        return registro(dia);
    case schema::AcaoAviso::Modelos: {
        db::TransactionGuard transaction(*connection_, Transaction);
        RespostaAviso resposta;
        for (const auto& [tipo, modelo] : modelos()) {
            resposta.modelos.append(modelo);
        }
        transaction.commit();
        return resposta;
    }
    case schema::AcaoAviso::GravarModelo:
        return gravarModelo(pedido.modelo, false);
    case schema::AcaoAviso::ModeloPadrao:
        return gravarModelo(pedido.modelo, true);
    }
    return {};
}

Avisos::Regras Avisos::regras() {
    const QList<VariantList> rows = rowsOf(rules_);
    // There is no fallback to default rules: without the row nothing is decided or sent.
    if (rows.isEmpty()) {
        throw Error(QStringLiteral("As regras de circulação (PARAMETROS) não estão no banco"));
    }
    const VariantList& row = rows.first();
    Regras rules;
    rules.cortesia = row[0].toInt();
    for (int i = 0; i < 3; ++i) {
        // atraso[0] to atraso[2] are the days overdue that call for reminders 1 to 3; decidir
        // takes 0 as no such reminder.
        rules.atraso[i] = row[1 + i].toInt();
    }
    rules.reserva = charOf(row[4]) == QLatin1Char('S');
    rules.biblioteca = textOf(row[5]).trimmed();
    rules.email = textOf(row[6]).trimmed();
    return rules;
}

// Starts from the built-in templates of the three kinds and lets stored rows replace them. The map
// thus holds all three, which templates.at in decidir counts on, and a stored row of another kind
// is dropped.
std::map<QChar, ModeloAviso> Avisos::modelos() {
    std::map<QChar, ModeloAviso> all;
    for (QChar tipo : {schema::avisoCortesia, schema::avisoAtraso, schema::avisoReserva}) {
        all[tipo] = schema::modeloPadrao(tipo);
    }
    for (const VariantList& row : rowsOf(templates_)) {
        ModeloAviso modelo;
        modelo.tipo = charOf(row[0]);
        modelo.assunto = textOf(row[1]);
        modelo.texto = textOf(row[2]);
        modelo.linha = textOf(row[3]);
        modelo.padrao = false;
        if (all.count(modelo.tipo) != 0) {
            all[modelo.tipo] = modelo;
        }
    }
    return all;
}

// pessoa 0 means all readers and a null tipo all kinds; enviar passes both to decide one e-mail
// again. Lines are first gathered into one notice per reader and kind, then the texts are written.
// Nothing is stored: the number in the ledger and the result are left to gravar. The callers open
// the transaction around it.
QList<Avisos::Decidido> Avisos::decidir(const QDate& dia, const Regras& rules,
                                        const std::map<QChar, ModeloAviso>& templates,
                                        qint32 pessoa, QChar tipo) {
    QList<Decidido> decididos;
    // Rows come per reader; each reader's lines of one kind make one notice.
    auto collect = [&](QChar kind, const QList<VariantList>& rows,
                       const std::function<std::optional<Linha>(const VariantList&)>& line) {
        // Points into decididos and is set again right after each append, since an append may move
        // the elements. Starting from null in each call keeps a reader's notices of two kinds
        // apart.
        Decidido* current = nullptr;
        for (const VariantList& row : rows) {
            std::optional<Linha> linha = line(row);
            if (!linha) {
                continue;
            }
            const qint32 person = row[3].toInt();
            // A change of reader opens a new notice. This works because the selections sort by
            // IDPESSOA; in another order one reader could get several notices of a kind.
            if (current == nullptr || current->aviso.pessoa != person) {
                decididos.append(Decidido{});
                current = &decididos.last();
                Aviso& aviso = current->aviso;
                aviso.dia = dia;
                aviso.pessoa = person;
                aviso.nome = textOf(row[4]).trimmed();
                aviso.tipo = kind;
                const QString email = textOf(row[5]).trimmed();
                // A reader without an e-mail address gets a letter, whatever way AVISO_POR gives.
                const bool letter = charOf(row[6]) == schema::avisoPorCarta || email.isEmpty();
                aviso.meio = letter ? schema::meioCarta : schema::meioEmail;
                aviso.destino = letter ? postalAddress(row) : email;
            }
            linha->item.titulo = textOf(row[11]).trimmed();
            // The notice carries the highest reminder among its lines, while each line keeps its
            // own number for the ledger: lines at 1 and 3 make a notice numbered 3.
            current->aviso.numero = std::max(current->aviso.numero, linha->item.numero);
            current->aviso.itens.append(linha->item);
            current->linhas.append(*linha);
        }
    };
    auto loans = [&](QChar kind, const QDate& from, const QDate& to,
                     const std::function<std::optional<Linha>(const VariantList&)>& line) {
        db::SqlDataset& statement = pessoa != 0 ? loanLinesOf_ : loanLines_;
        statement.paramByName(QStringLiteral("TIPO")).value = Variant(QString(kind));
        setDate(statement, QStringLiteral("DESDE"), from);
        setDate(statement, QStringLiteral("ATE"), to);
        if (pessoa != 0) {
            setInteger(statement, QStringLiteral("IDPESSOA"), pessoa);
        }
        collect(kind, rowsOf(statement), line);
    };
    auto wanted = [&](QChar kind) { return tipo.isNull() || tipo == kind; };

    if (wanted(schema::avisoCortesia) && rules.cortesia > 0) {
        // The range starts tomorrow: with cortesia 3 on the 10th, it takes lines due on the 11th,
        // 12th and 13th, and leaves out one due today.
        loans(schema::avisoCortesia, dia.addDays(1), dia.addDays(rules.cortesia),
              [&](const VariantList& row) -> std::optional<Linha> {
                  if (!row[12].isBlank()) {
                      return std::nullopt; // told already, for this due date
                  }
                  Linha linha;
                  linha.item.linha = row[0].toInt();
                  linha.item.exemplar = row[1].toInt();
                  linha.item.data = row[2].toDate();
                  linha.item.dias = int(dia.daysTo(linha.item.data));
                  linha.ref = row[13].toDate();
                  return linha;
              });
    }
    // A 0 in atraso[0] turns off all three reminders, not the first alone.
    if (wanted(schema::avisoAtraso) && rules.atraso[0] > 0) {
        // With atraso[0] at 3, the latest due date taken is three days before dia. The far end,
        // 36600 days back, gives BETWEEN its lower bound.
        loans(schema::avisoAtraso, dia.addDays(-36600), dia.addDays(-rules.atraso[0]),
              [&](const VariantList& row) -> std::optional<Linha> {
                  Linha linha;
                  linha.item.linha = row[0].toInt();
                  linha.item.exemplar = row[1].toInt();
                  linha.item.data = row[2].toDate();
                  linha.item.dias = int(linha.item.data.daysTo(dia));
                  linha.ref = row[13].toDate();
                  // The highest reminder the line has reached; a run that
                  // missed days sends that one only.
                  for (int i = 0; i < 3; ++i) {
                      if (rules.atraso[i] > 0 && linha.item.dias >= rules.atraso[i]) {
                          linha.item.numero = i + 1;
                      }
                  }
                  const int told = row[12].isBlank() ? 0 : row[12].toInt();
                  // Reminder 2 goes out when 1 or none was recorded for this due date, and not
                  // when 2 or 3 was.
                  if (linha.item.numero <= told) {
                      return std::nullopt;
                  }
                  return linha;
              });
    }
    if (wanted(schema::avisoReserva) && rules.reserva) {
        db::SqlDataset& statement = pessoa != 0 ? holdsOf_ : holds_;
        setDate(statement, QStringLiteral("DIA"), dia);
        if (pessoa != 0) {
            setInteger(statement, QStringLiteral("IDPESSOA"), pessoa);
        }
        collect(schema::avisoReserva, rowsOf(statement),
                [&](const VariantList& row) -> std::optional<Linha> {
                    if (row[12].toInt() > 0) {
                        return std::nullopt;
                    }
                    Linha linha;
                    // For a hold, linha carries the hold's key; gravar tells it from a loan line
                    // by the notice's kind.
                    linha.item.linha = row[0].toInt();
                    linha.item.exemplar = row[1].isBlank() ? 0 : row[1].toInt();
                    linha.item.data = row[2].toDate();
                    linha.item.dias = int(dia.daysTo(linha.item.data));
                    // ref is the day the copy was set aside, not the pickup day, because holdsText
                    // matches the ledger on it.
                    linha.ref = row[13].toDate();
                    return linha;
                });
    }
    // Done last because the text needs the full list of lines and the highest number, known once
    // the rows are read.
    for (Decidido& decidido : decididos) {
        Aviso& aviso = decidido.aviso;
        const schema::TextoAviso texto = schema::redigir(
            templates.at(aviso.tipo), rules.biblioteca, aviso.nome, dia, aviso.numero, aviso.itens);
        // gravar stores subject and text uncut, so their length is bounded here.
        aviso.assunto = texto.assunto.left(200);
        aviso.texto = texto.texto.left(schema::AvisoTextoSize);
    }
    return decididos;
}

// Records the notice and its lines in the caller's transaction, and sets id and resultado on the
// caller's object. False means that a line is in the ledger already, put there by another run; the
// notice's own row is inserted by then, so the caller must not commit. Other database errors pass
// through.
bool Avisos::gravar(Decidido& decidido, QChar resultado) {
    Aviso& aviso = decidido.aviso;
    aviso.id = rowsOf(key_).value(0).value(0).toInt();
    aviso.resultado = resultado;
    setInteger(insert_, QStringLiteral("IDAVISO"), aviso.id);
    setDate(insert_, QStringLiteral("DIA"), aviso.dia);
    setInteger(insert_, QStringLiteral("IDPESSOA"), aviso.pessoa);
    setText(insert_, QStringLiteral("PESSOA"), aviso.nome.left(100));
    insert_.paramByName(QStringLiteral("TIPO")).value = Variant(QString(aviso.tipo));
    setInteger(insert_, QStringLiteral("NUMERO"), aviso.numero);
    setText(insert_, QStringLiteral("MEIO"), QString(aviso.meio));
    setText(insert_, QStringLiteral("DESTINO"), aviso.destino.left(400));
    setText(insert_, QStringLiteral("RESULTADO"), QString(resultado));
    setText(insert_, QStringLiteral("MENSAGEM"),
            aviso.mensagem.isEmpty() ? QString() : aviso.mensagem.left(300));
    setText(insert_, QStringLiteral("ASSUNTO"), aviso.assunto);
    setText(insert_, QStringLiteral("TEXTO"), aviso.texto);
    run(insert_);
    // With no line rows written, decidir finds the same lines due again at the next run.
    if (resultado == schema::resultadoFalhou) {
        return true; // a failed notice tells of no line
    }
    try {
        for (const Linha& linha : decidido.linhas) {
            const bool hold = aviso.tipo == schema::avisoReserva;
            setInteger(insertLine_, QStringLiteral("IDAVISO"), aviso.id);
            insertLine_.paramByName(QStringLiteral("TIPO")).value = Variant(QString(aviso.tipo));
            setInteger(insertLine_, QStringLiteral("IDEMPRESTIMO_ITEM"),
                       hold ? 0 : linha.item.linha);
            setInteger(insertLine_, QStringLiteral("IDRESERVA"), hold ? linha.item.linha : 0);
            setDate(insertLine_, QStringLiteral("DATA_REF"), linha.ref);
            setInteger(insertLine_, QStringLiteral("NUMERO"), linha.item.numero);
            run(insertLine_);
        }
    } catch (const Error& error) {
        // The ledger's unique key settles a race between two runs: the later insert of the same
        // line fails with one of these codes.
        if (error.code() == FbUniqueKey || error.code() == FbUniqueIndex) {
            return false;
        }
        throw;
    }
    return true;
}

// Runs in a transaction of its own, after enviar has rolled the sending back, so the failure stays
// on record. decidido is a copy, so enviar sets the result and message on its own notice too.
void Avisos::gravarFalha(Decidido decidido, const QString& mensagem) {
    db::TransactionGuard transaction(*connection_, Transaction);
    decidido.aviso.mensagem = mensagem;
    gravar(decidido, schema::resultadoFalhou);
    transaction.commit();
}

// Letters go first, in one transaction; then each e-mail in a transaction of its own. Trouble with
// the mail settings is answered in parada rather than thrown, because the letters are committed by
// then and the caller needs them in the answer.
RespostaAviso Avisos::enviar(const QDate& dia, bool cartas) {
    RespostaAviso resposta;
    Regras rules;
    std::map<QChar, ModeloAviso> templates;
    QList<Decidido> emails;
    {
        // The letters are decided and recorded in one transaction; the
        // e-mails are only listed here, each decided again as it is sent.
        db::TransactionGuard transaction(*connection_, Transaction);
        rules = regras();
        templates = modelos();
        for (Decidido& decidido : decidir(dia, rules, templates)) {
            // E-mails are listed whether or not letters were asked for; without cartas, letters
            // are neither recorded nor answered.
            if (decidido.aviso.meio == schema::meioEmail) {
                emails.append(decidido);
            } else if (cartas) {
                if (!gravar(decidido, schema::resultadoCarta)) {
                    throw Error(QStringLiteral(
                        "Outra execução dos avisos gravou cartas ao mesmo tempo; nada foi "
                        "gravado por esta: execute-a de novo"));
                }
                resposta.avisos.append(decidido.aviso);
            }
        }
        transaction.commit();
    }
    // With no e-mail to send, the mail settings are not even read, so missing ones are not
    // reported.
    if (emails.isEmpty()) {
        return resposta;
    }
    SmtpSettings settings;
    try {
        settings = smtpSettings();
    } catch (const Error& error) {
        resposta.parada = error.message();
        return resposta;
    }
    if (!settings.configured()) {
        resposta.parada =
            QStringLiteral(
                "Nenhum servidor de e-mail foi definido para este ServerFolio (FOLIO_SMTP_HOST): "
                "%1 aviso(s) por e-mail não foram enviados")
                .arg(emails.size());
        return resposta;
    }
    if (!schema::emailValido(rules.email)) {
        resposta.parada =
            QStringLiteral(
                "O e-mail da biblioteca (Parâmetros) falta ou não é um endereço: %1 aviso(s) por "
                "e-mail não foram enviados")
                .arg(emails.size());
        return resposta;
    }
    Correio correio(settings);
    // Counts the e-mails not yet settled, the current one included: if the run stops at the third
    // of five, the message says 3.
    int left = emails.size();
    for (const Decidido& listed : emails) {
        db::TransactionGuard transaction(*connection_, Transaction);
        // Asks again for this one reader and kind, under the rules and templates read at the
        // start. That gives one notice at most, hence first() below.
        QList<Decidido> now =
            decidir(dia, rules, templates, listed.aviso.pessoa, listed.aviso.tipo);
        if (now.isEmpty() || now.first().aviso.meio != schema::meioEmail) {
            transaction.rollback(); // returned, renewed or changed meanwhile
            --left;
            continue;
        }
        Decidido& decidido = now.first();
        // Recorded before it is sent, so a run that finds the lines already in the ledger stops
        // short of the mail server. The record lasts only through the commit that follows the
        // server's acceptance.
        if (!gravar(decidido, schema::resultadoEnviado)) {
            transaction.rollback(); // another run sent it
            --left;
            continue;
        }
        schema::Aviso& aviso = decidido.aviso;
        Mensagem mensagem;
        mensagem.de = rules.email;
        mensagem.deNome = rules.biblioteca;
        mensagem.para = aviso.destino;
        mensagem.paraNome = aviso.nome;
        mensagem.assunto = aviso.assunto;
        mensagem.texto = aviso.texto;
        mensagem.id = QStringLiteral("folio-aviso-%1-%2")
                          .arg(aviso.id)
                          .arg(QDateTime::currentMSecsSinceEpoch());
        const Correio::Envio envio = correio.enviar(mensagem);
        if (envio.resultado == Correio::Resultado::Aceita) {
            transaction.commit();
            resposta.avisos.append(aviso);
            --left;
            continue;
        }
        // Takes back the record marked as sent, and its lines with it, so the notice is due again.
        transaction.rollback();
        // This result ends the run for the remaining e-mails; the notice at hand leaves no row and
        // counts among those left.
        if (envio.resultado == Correio::Resultado::Fora) {
            resposta.parada = QStringLiteral("%1 (%2 aviso(s) por e-mail ficaram para a próxima "
                                             "execução)")
                                  .arg(envio.mensagem)
                                  .arg(left);
            break;
        }
        // Here the trouble is taken as this notice's own: the failure is recorded and the loop
        // goes on to the next e-mail.
        gravarFalha(decidido, envio.mensagem);
        decidido.aviso.resultado = schema::resultadoFalhou;
        decidido.aviso.mensagem = envio.mensagem;
        resposta.avisos.append(decidido.aviso);
        --left;
    }
    return resposta;
}

// Reads the columns in the order Ledger names them. itens is not filled: the answer gives the text
// as it was stored, not the lines behind it.
RespostaAviso Avisos::registro(const QDate& dia) {
    RespostaAviso resposta;
    setDate(ledger_, QStringLiteral("DIA"), dia);
    for (const VariantList& row : rowsOf(ledger_)) {
        Aviso aviso;
        aviso.id = row[0].toInt();
        aviso.dia = row[1].toDate();
        aviso.momento =
            QDateTime::fromString(textOf(row[2]), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        aviso.pessoa = row[3].toInt();
        aviso.nome = textOf(row[4]).trimmed();
        aviso.tipo = charOf(row[5]);
        aviso.numero = row[6].toInt();
        aviso.meio = charOf(row[7]);
        aviso.destino = textOf(row[8]);
        aviso.resultado = charOf(row[9]);
        aviso.mensagem = textOf(row[10]);
        aviso.assunto = textOf(row[11]);
        aviso.texto = textOf(row[12]);
        resposta.avisos.append(aviso);
    }
    return resposta;
}

// With padrao the stored row is deleted, after which modelos falls back to the built-in template,
// and the texts in modelo are not looked at. Otherwise the three parts are checked and stored.
// Both ways answer the templates as they then stand.
RespostaAviso Avisos::gravarModelo(const ModeloAviso& modelo, bool padrao) {
    if (modelo.tipo != schema::avisoCortesia && modelo.tipo != schema::avisoAtraso &&
        modelo.tipo != schema::avisoReserva) {
        throw Error(QStringLiteral("O tipo de aviso \"%1\" não existe").arg(QString(modelo.tipo)));
    }
    const QString kind = schema::nomeDoTipo(modelo.tipo);
    db::SqlDataset statement(connection_, QStringLiteral("avisoGravaModelo"));
    if (padrao) {
        statement.setCommandText(
            QStringLiteral("DELETE FROM FOLIO_MODELO_AVISO WHERE TIPO = :TIPO"));
    } else {
        struct Part {
            const QString& text;
            const char* caption;
            int size;
        };
        for (const Part& part :
             {Part{modelo.assunto, "Assunto", 200}, Part{modelo.texto, "Texto", 4000},
              Part{modelo.linha, "Linha de cada exemplar", 400}}) {
            const QString caption = QString::fromUtf8(part.caption);
            if (part.text.trimmed().isEmpty()) {
                throw Error(
                    QStringLiteral("Modelo %1: %2 não pode ficar vazio").arg(kind, caption));
            }
            if (part.text.size() > part.size) {
                throw Error(QStringLiteral("Modelo %1: %2 tem mais de %3 caracteres")
                                .arg(kind, caption)
                                .arg(part.size));
            }
            QString text = part.text;
            // 4000 marks the Texto part, the one where line breaks are let through. They are taken
            // out of the copy under test; the stored text keeps them.
            if (part.size == 4000) {
                text.remove(QLatin1Char('\n'));
            }
            const QString bad = firstUnstorableCharacter(text);
            if (!bad.isEmpty()) {
                throw Error(QStringLiteral("Modelo %1: %2 tem um caractere que o banco não guarda "
                                           "(\"%3\")")
                                .arg(kind, caption, bad));
            }
        }
        // MATCHING (TIPO) replaces the kind's row if there is one, so saving again adds no second
        // row.
        statement.setCommandText(QStringLiteral(
            "UPDATE OR INSERT INTO FOLIO_MODELO_AVISO (TIPO, ASSUNTO, TEXTO, LINHA) VALUES "
            "(:TIPO, :ASSUNTO, :TEXTO, :LINHA) MATCHING (TIPO)"));
        setText(statement, QStringLiteral("ASSUNTO"), modelo.assunto);
        setText(statement, QStringLiteral("TEXTO"), modelo.texto);
        setText(statement, QStringLiteral("LINHA"), modelo.linha);
    }
    statement.paramByName(QStringLiteral("TIPO")).type = data::FieldType::FixedString;
    statement.paramByName(QStringLiteral("TIPO")).value = Variant(QString(modelo.tipo));
    db::TransactionGuard transaction(*connection_, Transaction);
    statement.execSql();
    RespostaAviso resposta;
    // Read before the commit, in the same transaction, so the answer already shows the change.
    for (const auto& [tipo, stored] : modelos()) {
        resposta.modelos.append(stored);
    }
    transaction.commit();
    return resposta;
}

} // namespace folio::server
