#include "server/LinkContext.h"

#include "platform/variant/Error.h"
#include "server/Settings.h"
#include "server/untServidor.h"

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
    own_->usarContaDeServico(std::move(conta));
}

LinkContext::LinkContext(Servidor& servidor) : servidor_(servidor) {}

LinkContext::~LinkContext() = default;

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

void LinkContext::beginBatch() {
    UltimoCodigoLivro = -1;
    UltimoCodigoEmprestimo = -1;
}

} // namespace folio::server
