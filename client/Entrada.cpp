#include "client/Entrada.h"

#include "client/untEntrada.h"
#include "platform/variant/Error.h"
#include "platform/variant/Wipe.h"

namespace folio::client {

namespace {

constexpr quint32 CallMethod = 1;
constexpr quint32 ReadProperty = 2;

std::optional<Entrada::Dados> caixaDeEntrada(const QString& erro, const QString& usuario) {
    // A try refused keeps the name typed, and so does a desk that asks its
    // user again: only the password is typed.
    static QString ultimoUsuario;
    TfrmEntrada caixa(erro);
    const QString nome = !usuario.isEmpty() ? usuario : !erro.isEmpty() ? ultimoUsuario : QString();
    if (!nome.isEmpty()) {
        caixa.edtUsuario->setText(nome);
        caixa.edtSenha->setFocus();
    }
    if (caixa.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    ultimoUsuario = caixa.edtUsuario->text();
    Entrada::Dados dados{caixa.edtUsuario->text(), caixa.edtSenha->text()};
    caixa.edtSenha->clear();
    return dados;
}

QString entrar(socket::SocketConnection& connection, const Entrada::Dados& dados) {
    return connection
        .invokeByName(QStringLiteral("Entrar"), CallMethod,
                      {Variant(dados.usuario), Variant(dados.senha)})
        .toString();
}

} // namespace

QString Entrada::NovaEntrada() {
    return QStringLiteral("A conexão com o servidor foi refeita: entre de novo com a sua senha.");
}

QString Entrada::Bloqueio(const QString& usuario) {
    return QStringLiteral("O balcão de %1 está bloqueado: entre de novo com a sua senha.")
        .arg(usuario);
}

Entrada::Entrada(Pedir pedir)
    : pedir_(pedir ? std::move(pedir) : Pedir([this](const QString& erro) {
          return caixaDeEntrada(erro, usuario_);
      })) {}

void Entrada::sair() {
    usuario_.clear();
    papel_.clear();
    bloqueada_ = false;
}

void Entrada::opened(socket::SocketConnection& connection) {
    if (recusada_) {
        throw Error(QStringLiteral("A entrada no balcão foi recusada: feche-o e abra-o de novo."));
    }
    if (!exige_) {
        exige_ = connection.invokeByName(QStringLiteral("ExigeEntrada"), ReadProperty).toBool();
    }
    if (!*exige_) {
        return;
    }
    // After the first login, the desk says why it asks again.
    QString erro = !entrou() ? QString() : bloqueada_ ? Bloqueio(usuario_) : NovaEntrada();
    for (int tentativa = 1; tentativa <= Tentativas; ++tentativa) {
        std::optional<Dados> dados = pedir_(erro);
        if (!dados) {
            recusada_ = true;
            throw Error(QStringLiteral("A entrada foi cancelada: o balcão será fechado."));
        }
        // A copy of its own, overwritten once sent; the one it was given too,
        // where nobody else holds it (the box's, the password file's).
        QString dada = std::move(dados->senha);
        dados->senha = QString(dada.constData(), dada.size());
        if (dada.isDetached()) {
            wipe(dada);
        }
        const QString nome = dados->usuario.trimmed().toUpper();
        if (entrou() && nome != usuario_) {
            wipe(dados->senha);
            erro = QStringLiteral("Este balcão está aberto por %1: entre como %1, ou feche o "
                                  "balcão e abra-o de novo para entrar com outro usuário.")
                       .arg(usuario_);
            continue;
        }
        try {
            papel_ = entrar(connection, *dados);
            wipe(dados->senha);
            usuario_ = nome;
            bloqueada_ = false;
            return;
        } catch (const Error& error) {
            wipe(dados->senha);
            erro = error.message();
        }
    }
    recusada_ = true;
    throw Error(QStringLiteral("%1 tentativas de entrada sem sucesso: o balcão será fechado.\n%2")
                    .arg(Tentativas)
                    .arg(erro));
}

} // namespace folio::client
