#include "platform/db/FbApi.h"

#include "platform/db/Win1252.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>

namespace folio::db::fb {

namespace {

// What a desk is told when a row it must change is held by another
// transaction (past the connection's lock timeout, or changed by it meanwhile).
const char RecordInUse[] =
    "O registro está em uso por outra estação. Tente novamente em instantes !";

// What a desk is told of a database fault, before Firebird's own text.
const char DiskFull[] =
    "O disco do banco de dados está cheio: nada foi gravado. Peça ao administrador que libere "
    "espaço no disco do servidor de banco de dados e tente de novo.";
const char NotWritable[] =
    "O arquivo do banco de dados não pode ser gravado (falta permissão de escrita, ou o disco só "
    "permite leitura): nada foi gravado. Peça ao administrador que verifique o arquivo do banco "
    "de dados.";
const char CannotOpen[] =
    "O banco de dados não pode ser aberto (o arquivo não existe, não é um banco de dados ou não "
    "pode ser lido): nada foi gravado. Peça ao administrador que verifique o arquivo e o nome do "
    "banco de dados (FOLIO_DATABASE).";
const char Unreachable[] =
    "O servidor de banco de dados não atende (está parado, ou a rede até ele caiu): nada foi "
    "gravado. Tente de novo em instantes; se continuar, peça ao administrador que verifique o "
    "Firebird.";
const char LinkLost[] =
    "A conexão com o banco de dados caiu: o que estava em andamento não foi gravado. Tente de "
    "novo: a próxima operação abre uma nova conexão.";
const char OpenFailed[] =
    "Não foi possível abrir o banco de dados: nada foi gravado. Tente de novo em instantes; se "
    "continuar, peça ao administrador que verifique o Firebird (folio-check).";
const char LoginFailed[] =
    "O servidor de banco de dados não conseguiu fazer o login (está parando, acaba de ser "
    "reiniciado ou não abre a sua base de usuários): nada foi gravado. Tente de novo em "
    "instantes; se continuar, peça ao administrador que verifique o Firebird (folio-check).";
const char LoginRefused[] =
    "O banco de dados recusou o usuário ou a senha: nada foi gravado. Confira o usuário e a "
    "senha; se continuar, peça ao administrador que verifique a conta no Firebird.";

// Whether the status carries the operating system's error number value.
bool hasSystemError(const Firebird::IStatus* status, intptr_t value) {
    const intptr_t* errors = const_cast<Firebird::IStatus*>(status)->getErrors();
    while (errors && *errors != isc_arg_end) {
        const intptr_t kind = errors[0];
        if (kind == isc_arg_unix && errors[1] == value) {
            return true;
        }
        errors += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

bool hasAnyCode(const Firebird::IStatus* status, std::initializer_list<qint64> codes) {
    for (qint64 code : codes) {
        if (hasCode(status, code)) {
            return true;
        }
    }
    return false;
}

// A statement beyond the rights of the attachment's user and role: the right
// and the object named, in Portuguese. Firebird's words are "no permission
// for <right> access to <kind> <name>".
QString noPermission(const QString& firebird) {
    static const QRegularExpression words(
        QStringLiteral("no permission for (\\w+) access to (\\w+) (\\S+)"));
    const QRegularExpressionMatch match = words.match(firebird);
    if (!match.hasMatch()) {
        return QStringLiteral("Sem permissão: o papel deste usuário não permite esta operação.");
    }
    static const QHash<QString, QString> rights = {
        {QStringLiteral("SELECT"), QStringLiteral("consultar")},
        {QStringLiteral("INSERT"), QStringLiteral("incluir")},
        {QStringLiteral("UPDATE"), QStringLiteral("alterar")},
        {QStringLiteral("DELETE"), QStringLiteral("excluir")},
        {QStringLiteral("USAGE"), QStringLiteral("usar")},
        {QStringLiteral("EXECUTE"), QStringLiteral("executar")},
    };
    static const QHash<QString, QString> kinds = {
        {QStringLiteral("TABLE"), QStringLiteral("a tabela")},
        {QStringLiteral("COLUMN"), QStringLiteral("a coluna")},
        {QStringLiteral("GENERATOR"), QStringLiteral("o gerador")},
        {QStringLiteral("SEQUENCE"), QStringLiteral("o gerador")},
        {QStringLiteral("PROCEDURE"), QStringLiteral("o procedimento")},
    };
    return QStringLiteral("Sem permissão para %1 (%2) %3 %4: o papel deste usuário não tem esse "
                          "direito.")
        .arg(rights.value(match.captured(1), match.captured(1).toLower()), match.captured(1),
             kinds.value(match.captured(2), match.captured(2).toLower()), match.captured(3));
}

} // namespace

QString faultSentence(const Firebird::IStatus* status) {
    const QString text = messageOf(status);
    const bool io = hasAnyCode(status, {isc_io_error, isc_io_write_err, isc_io_read_err,
                                        isc_io_open_err, isc_io_create_err, isc_io_access_err});
    if (text.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
        (io && hasSystemError(status, ENOSPC))) {
        return QString::fromUtf8(DiskFull);
    }
    if (hasCode(status, isc_read_only_database) ||
        (io && (hasSystemError(status, EACCES) || hasSystemError(status, EROFS) ||
                hasSystemError(status, EPERM))) ||
        text.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("Read-only file system"), Qt::CaseInsensitive)) {
        return QString::fromUtf8(NotWritable);
    }
    if (hasAnyCode(status, {isc_io_open_err, isc_bad_db_format, isc_db_corrupt}) ||
        (io && hasSystemError(status, ENOENT))) {
        return QString::fromUtf8(CannotOpen);
    }
    if (hasAnyCode(status, {isc_login, isc_psw_attach})) {
        return QString::fromUtf8(LoginRefused);
    }
    // "Error occurred during login, please check server firebird.log": the
    // server took the connection and failed it before any password was
    // looked at, as it does while it stops or starts.
    if (hasCode(status, isc_login_error)) {
        return QString::fromUtf8(LoginFailed);
    }
    if (hasCode(status, isc_net_connect_err) || hasCode(status, isc_unavailable) ||
        hasCode(status, isc_connect_reject) ||
        (hasCode(status, isc_network_error) && !linkLost(status))) {
        return QString::fromUtf8(Unreachable);
    }
    if (linkLost(status) || hasCode(status, isc_conn_lost)) {
        return linkLostSentence();
    }
    return {};
}

QString linkLostSentence() {
    return QString::fromUtf8(LinkLost);
}

QString openFailedSentence() {
    return QString::fromUtf8(OpenFailed);
}

Firebird::IMaster* master() {
    static Firebird::IMaster* instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util() {
    static Firebird::IUtil* instance = master()->getUtilInterface();
    return instance;
}

Status::Status() : status_(master()->getStatus()), wrapper_(status_) {}

Status::~Status() {
    status_->dispose();
}

QString messageOf(const Firebird::IStatus* status) {
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
    // Messages carry values in the connection's character set; system texts are ASCII.
    QByteArray bytes(buffer);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        text = fromWin1252(bytes);
    }
    return text.trimmed();
}

qint64 codeOf(const Firebird::IStatus* status) {
    const intptr_t* errors = const_cast<Firebird::IStatus*>(status)->getErrors();
    if (errors && errors[0] == isc_arg_gds) {
        return qint64(errors[1]);
    }
    return 0;
}

bool hasCode(const Firebird::IStatus* status, qint64 code) {
    // The vector is a list of (kind, value) pairs ended by isc_arg_end; a
    // string argument of the interpreted kind takes two values.
    const intptr_t* errors = const_cast<Firebird::IStatus*>(status)->getErrors();
    while (errors && *errors != isc_arg_end) {
        const intptr_t kind = errors[0];
        if (kind == isc_arg_gds && qint64(errors[1]) == code) {
            return true;
        }
        errors += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

bool linkLost(const Firebird::IStatus* status) {
    for (qint64 code : {isc_att_shutdown, isc_shutdown, isc_network_error, isc_net_read_err,
                        isc_net_write_err, isc_lost_db_connection, isc_net_server_shutdown}) {
        if (hasCode(status, code)) {
            return true;
        }
    }
    return false;
}

bool recordHeld(const Firebird::IStatus* status) {
    // A wait on a row that ran out of time reports an update conflict with
    // the transaction that holds it, as does a wait that ended because the
    // holder stored a change of its own: either way another desk has the
    // row, and trying again is the answer.
    return hasCode(status, isc_update_conflict) || codeOf(status) == isc_lock_timeout;
}

void rethrow(const Firebird::FbException& error, const QString& context) {
    const Firebird::IStatus* status = error.getStatus();
    QString message = recordHeld(status) ? QString::fromUtf8(RecordInUse) : messageOf(status);
    if (codeOf(status) == isc_no_priv) {
        message = noPermission(message);
    }
    if (!context.isEmpty()) {
        message = context + QStringLiteral(": ") + message;
    }
    // The sentence is what the desk reads; Firebird's text and the context
    // stay with it for the administrator, as its details.
    const QString sentence = recordHeld(status) ? QString() : faultSentence(status);
    if (!sentence.isEmpty()) {
        message = withDetails(sentence, message);
    }
    throw Error(message, codeOf(status));
}

namespace {

// Makes the final call of ref's interface; on success the interface is gone.
template <typename T, typename Final> void finalCall(Ref<T>& ref, Final&& final) {
    Status status;
    final(ref.get(), &status);
    (void)ref.release();
}

} // namespace

void commit(Ref<Firebird::ITransaction>& transaction) {
    finalCall(transaction, [](auto* t, auto* status) { t->commit(status); });
}

void rollback(Ref<Firebird::ITransaction>& transaction) {
    finalCall(transaction, [](auto* t, auto* status) { t->rollback(status); });
}

void free(Ref<Firebird::IStatement>& statement) {
    finalCall(statement, [](auto* s, auto* status) { s->free(status); });
}

void close(Ref<Firebird::IResultSet>& resultSet) {
    finalCall(resultSet, [](auto* r, auto* status) { r->close(status); });
}

void detach(Ref<Firebird::IAttachment>& attachment) {
    finalCall(attachment, [](auto* a, auto* status) { a->detach(status); });
}

} // namespace folio::db::fb
