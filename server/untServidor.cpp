#include "server/untServidor.h"

#include "platform/data/DataPacket.h"
#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoLeitor.h"
#include "server/ControleDeEntrada.h"
#include "server/LeitorDePapeis.h"
#include "server/Settings.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QRegularExpression>

namespace folio::server {

TfrmServidor* frmServidor = nullptr;

Servidor::Servidor(const db::ConnectionSettings& settings) : sqlConexao(settings) {}

Servidor::~Servidor() {
    if (entrou_ && leitor_) {
        leitor_->saiu();
    }
    sqlConexao.forgetPassword();
}

QString papelMaisAmplo(const QStringList& concedidos) {
    for (const char* papel : schema::Papeis) {
        if (concedidos.contains(QLatin1String(papel))) {
            return QString::fromLatin1(papel);
        }
    }
    // The web catalogue's own user: never a desk's role, so only where none is.
    if (concedidos.contains(QLatin1String(schema::PapelLeitorWeb))) {
        return QString::fromLatin1(schema::PapelLeitorWeb);
    }
    return QString();
}

QString papelConcedido(db::Connection& connection, const QString& usuario) {
    const QString who = usuario.isEmpty() ? QStringLiteral("CURRENT_USER") : QStringLiteral("?");
    db::Statement roles(connection,
                        QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES "
                                       "WHERE RDB$USER = %1 AND RDB$PRIVILEGE = 'M' "
                                       "AND RDB$USER_TYPE = 8")
                            .arg(who));
    QStringList granted;
    VariantList row;
    std::unique_ptr<db::Cursor> cursor =
        roles.open(usuario.isEmpty() ? VariantList{} : VariantList{Variant(usuario)});
    while (cursor->fetch(row)) {
        granted.append(row.value(0).toString());
    }
    cursor->close();
    return papelMaisAmplo(granted);
}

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

} // namespace

void Servidor::exigirEntrada() const {
    if (exigeEntrada_ && entrou_ && !sqlConexao.isOpen() &&
        sqlConexao.settings().password.isEmpty()) {
        // The attachment was lost (the Firebird server restarted, the
        // attachment was cut): without the password the link cannot open
        // another, so it closes, and the desk logs in on a new one.
        if (aoPerderAnexo_) {
            aoPerderAnexo_();
        }
        throw Error(QStringLiteral("A ligação com o banco de dados caiu: entre de novo com "
                                   "usuário e senha."));
    }
    if (exigeEntrada_ && !entrou_) {
        throw Error(QStringLiteral("É preciso entrar com usuário e senha antes de usar o balcão."));
    }
}

QString Servidor::Entrar(const QString& usuario, const QString& senha) {
    if (!exigeEntrada_) {
        return QString();
    }
    if (entrou_) {
        throw Error(
            QStringLiteral("Esta estação já entrou como %1.").arg(sqlConexao.settings().userName));
    }
    // Nothing of a name Firebird would read otherwise goes to it.
    if (const QString recusa = ControleDeEntrada::recusaDoNome(usuario, senha); !recusa.isEmpty()) {
        throw Error(recusa);
    }
    const QString nome = usuario.trimmed();
    if (nome.isEmpty() || senha.isEmpty()) {
        throw Error(QStringLiteral("Informe o usuário e a senha."));
    }
    if (nome.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0) {
        throw Error(QStringLiteral(
            "O usuário SYSDBA não entra no balcão: entre com o seu próprio usuário."));
    }
    ControleDeEntrada& controle = ControleDeEntrada::doProcesso();
    controle.conferir(nome, conta_);
    QElapsedTimer inicio;
    inicio.start();
    QString papel;
    try {
        // A copy of its own, which the connection overwrites (forgetPassword).
        papel = entrarNoBanco(nome, QString(senha.constData(), senha.size()));
    } catch (const Error& error) {
        if (error.code() == WrongLogin) {
            controle.falhou(nome, conta_);
            controle.esperarPiso(inicio);
        }
        throw;
    }
    controle.entrou(nome);
    // The password has served its purpose: no copy of it is kept. An ADMIN's
    // link keeps it until it closes, for the attachment of "Usuários"
    // (UsuariosProvider), opened as the ADMIN on first use.
    if (papel != QLatin1String("ADMIN")) {
        sqlConexao.forgetPassword();
    }
    if (aoEntrar_) {
        aoEntrar_(nome);
    }
    return papel;
}

QString Servidor::entrarNoBanco(const QString& nome, const QString& senha) {
    const db::ConnectionSettings before = sqlConexao.settings();
    db::ConnectionSettings settings = before;
    settings.userName = nome;
    settings.password = senha;
    settings.roleName.clear();
    const QString refusal = oldDefaultPasswordRefusal(settings);
    if (!refusal.isEmpty()) {
        throw Error(refusal);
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
                    .arg(nome),
                WrongLogin);
        }
        return Error(
            QStringLiteral("Não foi possível entrar como %1: %2").arg(nome, error.message()),
            error.code());
    };
    sqlConexao.close();

    // Once a desk of this process has logged in, the role of the others is
    // read for them and each attaches once, with it. Firebird takes a role
    // that is not granted (any more) as none: the attachment must show the
    // role it was opened with, else the login reads the role itself below.
    bool fornece = false;
    // A login of a name or account with wrong tries on record (a guess,
    // likely) never makes the others wait for it: it takes no turn of
    // giving its attachment, and waits for none.
    const bool suspeito = ControleDeEntrada::doProcesso().suspeito(nome, conta_);
    const std::optional<QString> lido =
        leitor_ ? leitor_->papelDe(nome, fornece, suspeito ? 0 : 3000) : std::nullopt;
    if (fornece && suspeito) {
        leitor_->desistiu();
        fornece = false;
    }
    // The login the others wait for lets them go however it ends.
    struct Desiste {
        LeitorDePapeis* leitor;
        ~Desiste() {
            if (leitor) {
                leitor->desistiu();
            }
        }
    } desiste{fornece ? leitor_.get() : nullptr};
    if (lido && !lido->isEmpty()) {
        settings.roleName = *lido;
        sqlConexao.setSettings(settings);
        try {
            sqlConexao.open();
            if (papelDaConexao(sqlConexao) == *lido) {
                leitor_->entrou(nullptr);
                return entrouComo(*lido);
            }
            sqlConexao.close();
        } catch (const Error& error) {
            throw falhou(error);
        }
        settings.roleName.clear();
    }

    // The role granted is read on an attachment without a role, which stays
    // (here, or in the reader) until the link's own, with the role, is open:
    // so the process holds an
    // attachment to the database meanwhile, and many desks logging in at
    // once attach side by side instead of each opening the database anew.
    auto semPapel = std::make_unique<db::Connection>(settings);
    QString papel;
    try {
        semPapel->open();
        papel = papelConcedido(*semPapel);
    } catch (const Error& error) {
        throw falhou(error);
    }
    if (papel.isEmpty()) {
        restore();
        throw Error(
            QStringLiteral("O usuário %1 não tem papel no balcão (BALCAO, ACERVO ou ADMIN): "
                           "peça a um administrador.")
                .arg(nome));
    }
    // The link's attachment, with the role: its rights are the role's. The
    // attachment without a role goes to the reader first, so that the
    // logins waiting for this one go on meanwhile; this login counts from
    // then on, and no longer once its own attachment failed.
    if (leitor_) {
        leitor_->entrou(std::move(semPapel));
        desiste.leitor = nullptr;
    }
    settings.roleName = papel;
    sqlConexao.setSettings(settings);
    try {
        sqlConexao.open();
    } catch (const Error& error) {
        if (leitor_) {
            leitor_->saiu();
        }
        throw falhou(error);
    }
    return entrouComo(papel);
}

QString Servidor::entrouComo(const QString& papel) {
    entrou_ = true;
    papel_ = papel;
    return papel;
}

void Servidor::usarLeitorDePapeis(std::shared_ptr<LeitorDePapeis> leitor) {
    leitor_ = std::move(leitor);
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
        const QString draw = QStringLiteral("Não foi possível gerar o código de %1").arg(column);
        // A database fault (the link lost, the server stopped) is said as
        // such, not as a fault of the key: the draw is the administrator's detail.
        if (!detailsOf(drawError_).isEmpty()) {
            throw Error(withDetails(faceOf(drawError_),
                                    draw + QStringLiteral(": ") + detailsOf(drawError_)));
        }
        throw Error(draw + QStringLiteral(": ") + drawError_);
    }
    return key;
}

} // namespace folio::server
