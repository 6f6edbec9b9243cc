/*
 * Logs the desk in each time its connection opens, and remembers three things between openings:
 * the login taken, whether the server asks for one, and a refusal. opened tests the refusal first,
 * then a remembered login, then the server's answer, and only after these asks the user. sair
 * forgets the login and role but not the other two.
 */
#include "client/Entrada.h"

#include "client/untEntrada.h"
#include "platform/variant/Error.h"

namespace folio::client {

namespace {

constexpr quint32 CallMethod = 1;
constexpr quint32 ReadProperty = 2;

std::optional<Entrada::Dados> caixaDeEntrada(const QString& erro) {
    // A try refused keeps the name typed: only the password is asked again.
    static QString ultimoUsuario;
    TfrmEntrada caixa(erro);
    if (!erro.isEmpty() && !ultimoUsuario.isEmpty()) {
        caixa.edtUsuario->setText(ultimoUsuario);
        caixa.edtSenha->setFocus();
    }
    if (caixa.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    ultimoUsuario = caixa.edtUsuario->text();
    return Entrada::Dados{caixa.edtUsuario->text(), caixa.edtSenha->text()};
}

QString entrar(socket::SocketConnection& connection, const Entrada::Dados& dados) {
    return connection
        .invokeByName(QStringLiteral("Entrar"), CallMethod,
                      {Variant(dados.usuario), Variant(dados.senha)})
        .toString();
}

} // namespace

Entrada::Entrada(Pedir pedir) : pedir_(pedir ? std::move(pedir) : Pedir(&caixaDeEntrada)) {}

void Entrada::sair() {
    dados_.reset();
    papel_.clear();
}

void Entrada::opened(socket::SocketConnection& connection) {
    if (recusada_) {
        throw Error(QStringLiteral("A entrada no balcão foi recusada: feche-o e abra-o de novo."));
    }
    if (dados_) {
        // Nothing is caught here: if the server refuses the remembered login, the exception leaves
        // opened and dados_ stays set for the next opening.
        papel_ = entrar(connection, *dados_);
        return;
    }
    if (!exige_) {
        // If this call throws, exige_ stays empty, so the next opening asks the server again.
        exige_ = connection.invokeByName(QStringLiteral("ExigeEntrada"), ReadProperty).toBool();
    }
    if (!*exige_) {
        return;
    }
    QString erro;
    for (int tentativa = 1; tentativa <= Tentativas; ++tentativa) {
        std::optional<Dados> dados = pedir_(erro);
        if (!dados) {
            recusada_ = true;
            throw Error(QStringLiteral("A entrada foi cancelada: o balcão será fechado."));
        }
        try {
            papel_ = entrar(connection, *dados);
            // Kept only once entrar has returned, so a refused try is not sent again at later
            // openings.
            dados_ = std::move(dados);
            return;
        } catch (const Error& error) {
            erro = error.message();
        }
    }
    recusada_ = true;
    throw Error(QStringLiteral("%1 tentativas de entrada sem sucesso: o balcão será fechado.\n%2")
                    .arg(Tentativas)
                    .arg(erro));
}

} // namespace folio::client
