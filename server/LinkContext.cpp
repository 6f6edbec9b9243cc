#include "server/LinkContext.h"

#include "platform/variant/Error.h"
#include "server/EntradasAbertas.h"
#include "server/Settings.h"
#include "server/untServidor.h"

#include <unistd.h>

namespace folio::server {

namespace {

// The staff login of a desk's link: through a Firebird server the link logs
// in before anything is served (Servidor::Entrar), and its attachment is
// opened then, as ServerFolio's own user; no password of the settings is used.
db::ConnectionSettings withoutPassword(db::ConnectionSettings settings) {
    if (throughServer(settings.database)) {
        settings.password.clear();
    }
    return settings;
}

} // namespace

LinkContext::LinkContext(const db::ConnectionSettings& settings,
                         std::shared_ptr<const ContaDeServico> conta)
    : own_(std::make_unique<Servidor>(withoutPassword(settings))), servidor_(*own_) {
    own_->marcarExigeEntrada(throughServer(settings.database));
    EntradaDoBalcao& entrada = own_->entrada();
    entrada.usarContaDeServico(std::move(conta));
    // A user changed in "Usuários" loses this link at once; so does a link
    // whose attachment was lost, which has no password to open another.
    entrada.aoEntrar(
        [this](const QString& usuario) { EntradasAbertas::doProcesso().registrar(usuario, this); });
    entrada.aoPerderAnexo([this] { requestClose(); });
}

LinkContext::LinkContext(Servidor& servidor) : servidor_(servidor) {}

LinkContext::~LinkContext() {
    EntradasAbertas::doProcesso().retirar(this);
}

bool LinkContext::loggedIn() const {
    return !servidor_.ExigeEntrada() || !servidor_.papel().isEmpty();
}

QString LinkContext::refusal() const {
    if (!own_ || servidor_.ExigeEntrada()) {
        return QString();
    }
    const std::optional<quint32>& account = peerAccount();
    if (!account) {
        return QStringLiteral("Com o banco embutido, o servidor de aplicação atende só a conta "
                              "local que o iniciou, e não foi possível saber de que conta vem "
                              "esta conexão.");
    }
    if (*account != quint32(::geteuid())) {
        return QStringLiteral("Com o banco embutido, o servidor de aplicação atende só a conta "
                              "local que o iniciou (uid %1); esta conexão vem de outra (uid %2).")
            .arg(::geteuid())
            .arg(*account);
    }
    return QString();
}

void LinkContext::setPeerAccount(std::optional<quint32> account) {
    LinkState::setPeerAccount(account);
    servidor_.entrada().marcarConta(account ? QString::number(*account) : QString());
}

LinkContext& LinkContext::of(com::LinkState* link) {
    auto* context = dynamic_cast<LinkContext*>(link);
    if (!context) {
        throw Error(
            QStringLiteral("The module is made only on a desk's link, which has none here"));
    }
    return *context;
}

const db::ConnectionSettings& LinkContext::settings() const {
    return servidor_.sqlConexao.settings();
}

} // namespace folio::server
