#include "server/LinkContext.h"

#include "platform/variant/Error.h"
#include "server/untServidor.h"

namespace folio::server {

LinkContext::LinkContext(const db::ConnectionSettings& settings)
    : own_(std::make_unique<Servidor>(settings)), servidor_(*own_) {}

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
