#include "server/untServidor.h"

#include "platform/data/DataPacket.h"
#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/Settings.h"

#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QRegularExpression>

namespace folio::server {

TfrmServidor* frmServidor = nullptr;

Servidor::Servidor(const db::ConnectionSettings& settings) : sqlConexao(settings) {}

Servidor::~Servidor() = default;

namespace {

constexpr qint64 WrongLogin = 335544472; // isc_login

// The role the attachment works with ("NONE" for none).
QString papelDaConexao(db::Connection& connection) {
    db::Statement role(connection, QStringLiteral("SELECT TRIM(CURRENT_ROLE) FROM RDB$DATABASE"));
    VariantList row;
    std::unique_ptr<db::Cursor> cursor = role.open({});
    const QString papel = cursor->fetch(row) ? row.value(0).toString() : QString();
    cursor->close();
    return papel;
}

// What a librarian's own attachment learns of them: the name as Firebird
// keeps it, and their row of FOLIO_USUARIO (empty when they have none).
struct QuemEntra {
    QString usuario;
    QString papel;
    bool ativo = false;
};

QuemEntra quemEntra(db::Connection& connection) {
    db::Statement read(connection,
                       QStringLiteral("SELECT TRIM(CURRENT_USER), TRIM(P.PAPEL), P.ATIVO "
                                      "FROM FOLIO_PAPEL_DE_ENTRADA P"));
    QuemEntra quem;
    VariantList row;
    std::unique_ptr<db::Cursor> cursor = read.open({});
    if (cursor->fetch(row)) {
        quem.usuario = row.value(0).toString();
        quem.papel = row.value(1).isNull() ? QString() : row.value(1).toString();
        quem.ativo = !row.value(2).isNull() && row.value(2).toString() == QLatin1String("S");
    }
    cursor->close();
    return quem;
}

bool isDeskRole(const QString& papel) {
    for (const char* known : schema::Papeis) {
        if (papel == QLatin1String(known)) {
            return true;
        }
    }
    return false;
}

} // namespace

void Servidor::exigirEntrada() const {
    if (exigeEntrada_ && !entrou_) {
        throw Error(QStringLiteral("É preciso entrar com usuário e senha antes de usar o balcão."));
    }
}

void Servidor::usarContaDeServico(std::shared_ptr<const ContaDeServico> conta) {
    conta_ = std::move(conta);
}

const ContaDeServico& Servidor::contaDeServico() {
    if (!conta_) {
        conta_ = std::make_shared<const ContaDeServico>(server::contaDeServico());
    }
    return *conta_;
}

QString Servidor::Entrar(const QString& usuario, const QString& senha) {
    if (!exigeEntrada_) {
        return QString();
    }
    if (entrou_) {
        throw Error(QStringLiteral("Esta estação já entrou como %1.").arg(usuario_));
    }
    const QString nome = usuario.trimmed();
    if (nome.isEmpty() || senha.isEmpty()) {
        throw Error(QStringLiteral("Informe o usuário e a senha."));
    }
    if (nome.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0) {
        throw Error(QStringLiteral(
            "O usuário SYSDBA não entra no balcão: entre com o seu próprio usuário."));
    }
    const db::ConnectionSettings before = sqlConexao.settings();
    db::ConnectionSettings settings = before;
    settings.userName = nome;
    settings.password = senha;
    settings.roleName.clear();
    settings.userSession.clear();
    const QString refusal = oldDefaultPasswordRefusal(settings);
    if (!refusal.isEmpty()) {
        throw Error(refusal);
    }
    const ContaDeServico& conta = contaDeServico();
    if (nome.compare(conta.usuario, Qt::CaseInsensitive) == 0) {
        throw Error(QStringLiteral("O usuário %1 é o do servidor de aplicação e não entra no "
                                   "balcão: entre com o seu próprio usuário.")
                        .arg(conta.usuario));
    }
    // Whatever fails below leaves the link closed, without the password.
    auto restore = [&] {
        try {
            sqlConexao.close();
        } catch (const Error&) {
            // Nothing of the link was in use: a failed detach leaves nothing.
        }
        sqlConexao.setSettings(before);
    };
    auto falhou = [&](const Error& error) {
        restore();
        if (error.code() == WrongLogin) {
            return Error(
                QStringLiteral("Usuário ou senha inválidos: o banco não reconhece o usuário "
                               "%1 com essa senha.")
                    .arg(nome));
        }
        return Error(
            QStringLiteral("Não foi possível entrar como %1: %2").arg(nome, error.message()),
            error.code());
    };
    sqlConexao.close();

    // The password, proven by an attachment as the librarian, which reads
    // their desk role and may do nothing else. It stays until the link's own
    // is open, so that the database stays open meanwhile: a database that
    // nobody holds is opened anew by the next attachment, and Firebird keeps
    // the attachments that race that opening waiting a second. It goes with
    // this call, however it ends.
    QuemEntra quem;
    db::Connection proprio(settings);
    try {
        proprio.open();
        quem = quemEntra(proprio);
    } catch (const Error& error) {
        throw falhou(error);
    }
    settings.password.fill(QLatin1Char('\0'));
    if (!isDeskRole(quem.papel)) {
        restore();
        throw Error(
            QStringLiteral("O usuário %1 não tem papel no balcão (BALCAO, ACERVO ou ADMIN): "
                           "peça a um administrador.")
                .arg(nome));
    }
    if (!quem.ativo) {
        restore();
        throw Error(QStringLiteral("O usuário %1 está desativado no balcão: peça a um "
                                   "administrador.")
                        .arg(nome));
    }

    // The link's attachment: ServerFolio's user with the librarian's role,
    // whose rights are the role's, working for the librarian.
    settings = before;
    settings.userName = conta.usuario;
    settings.password = conta.senha;
    settings.roleName = quem.papel;
    settings.userSession = {{QString::fromLatin1(SessionUser), quem.usuario}};
    sqlConexao.setSettings(settings);
    try {
        sqlConexao.open();
    } catch (const Error& error) {
        restore();
        if (error.code() == WrongLogin) {
            throw Error(QStringLiteral("O servidor de aplicação não entra no banco como %1: a "
                                       "senha de FOLIO_SERVICE_PASSWORD_FILE não é a dele "
                                       "(como root, execute folio-create-service-user).")
                            .arg(conta.usuario));
        }
        throw Error(
            QStringLiteral("Não foi possível entrar como %1: %2").arg(nome, error.message()),
            error.code());
    }
    QString papelAberto;
    try {
        papelAberto = papelDaConexao(sqlConexao);
    } catch (const Error& error) {
        throw falhou(error);
    }
    // Firebird takes a role its user was not granted as none.
    if (papelAberto != quem.papel) {
        restore();
        throw Error(QStringLiteral("O usuário do servidor de aplicação (%1) não tem o papel %2 "
                                   "no banco: como root, execute folio-create-service-user.")
                        .arg(conta.usuario, quem.papel));
    }
    return entrouComo(quem.usuario, quem.papel);
}

QString Servidor::entrouComo(const QString& usuario, const QString& papel) {
    entrou_ = true;
    usuario_ = usuario;
    papel_ = papel;
    return papel;
}

namespace {

// Fonts of the window's design; where they are missing the nearest one shows.
QFont designFont(const QString& family, int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace

TfrmServidor::TfrmServidor(const db::ConnectionSettings& settings, QWidget* parent)
    : QWidget(parent), Servidor(settings) {
    setObjectName(QStringLiteral("frmServidor"));
    setWindowTitle(QStringLiteral("Servidor de Aplicação Folio"));
    setFixedSize(413, 200);
    move(0, 0);
    setFont(designFont(QStringLiteral("Tahoma"), 11, false));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    Label1 = new QLabel(QStringLiteral("Servidor de Aplicação Folio"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(56, 80, 306, 25);
    // Where Verdana is missing its stand-in may be wider: the caption keeps
    // the label's designed size and shrinks to fit it rather than being cut.
    QFont captionFont = designFont(QStringLiteral("Verdana"), 21, true);
    while (captionFont.pixelSize() > 10 &&
           QFontMetrics(captionFont).horizontalAdvance(Label1->text()) > Label1->width()) {
        captionFont.setPixelSize(captionFont.pixelSize() - 1);
    }
    Label1->setFont(captionFont);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(palette);

    frmServidor = this;
}

TfrmServidor::~TfrmServidor() {
    if (frmServidor == this) {
        frmServidor = nullptr;
    }
}

Variant Servidor::ExecutarConsulta(const QString& statement) {
    db::SqlDataset query(&sqlConexao);
    provider::DataSetProvider provider(QString(), &query);
    try {
        // Only the transaction started here is ever rolled back, never one
        // that a batch has active on the same connection.
        db::TransactionGuard transaction(sqlConexao,
                                         db::TransactionDesc{1, db::Isolation::ReadCommitted});
        query.setCommandText(statement);
        Variant answer(provider.getRecords({}));
        transaction.commit();
        return answer;
    } catch (const Error&) {
        return Variant::null();
    }
}

qint32 Servidor::GerarCodigo(const QString& column) {
    // Key column names come from the server's own code; anything that is not
    // a plain identifier is a failure, never part of a statement.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    drawError_.clear();
    if (!identifier.match(column).hasMatch()) {
        drawError_ = QStringLiteral("o nome da coluna não é um identificador");
        return -1;
    }
    // One prepared draw per generator, kept for the next key (prepared again
    // when the connection opens a new attachment); a draw that fails is
    // forgotten, so that a column named in error leaves nothing behind.
    std::unique_ptr<db::Statement>& draw = keyDraws_[column];
    if (!draw) {
        draw = std::make_unique<db::Statement>(
            sqlConexao, QStringLiteral("SELECT GEN_ID(GEN_") + column + QStringLiteral(",1)") +
                            QStringLiteral(" FROM RDB$DATABASE "));
    }
    try {
        // The key is drawn in a short transaction of its own, also while a
        // batch has its transaction active.
        db::TransactionGuard transaction(sqlConexao,
                                         db::TransactionDesc{1, db::Isolation::ReadCommitted});
        VariantList row;
        std::unique_ptr<db::Cursor> cursor = draw->open({});
        const bool drawn = cursor->fetch(row) && !row.isEmpty();
        cursor->close();
        transaction.commit();
        bool fits = false;
        const qint32 key = drawn ? row.first().toInt(&fits) : -1;
        if (!fits) {
            drawError_ = drawn ? QStringLiteral("o gerador GEN_%1 chegou a %2, que não é um "
                                                "código válido")
                                     .arg(column, row.first().toString())
                               : QStringLiteral("o gerador GEN_%1 não respondeu").arg(column);
            return -1;
        }
        return key;
    } catch (const Error& error) {
        keyDraws_.erase(column);
        drawError_ = error.message();
        return -1;
    }
}

qint32 Servidor::codigoNovo(const QString& column) {
    const qint32 key = GerarCodigo(column);
    if (key == -1) {
        throw Error(
            QStringLiteral("Não foi possível gerar o código de %1: %2").arg(column, drawError_));
    }
    return key;
}

} // namespace folio::server
