/*
 * Holds one role text for the whole process and answers from it what the desk may offer.
 */
#include "client/DeskRole.h"

#include "schema/Contract.h"

namespace folio::client::mesa {

namespace {

QString& stored() {
    static QString papel;
    return papel;
}

} // namespace

void definirPapel(const QString& papel) {
    stored() = papel;
}

const QString& papel() {
    return stored();
}

bool podeAlterar(const QString& provider) {
    const QString& role = papel();
    if (role.isEmpty() || role == QLatin1String("ADMIN")) {
        return true;
    }
    const bool acervo = provider == QLatin1String(schema::dspEditora) ||
                        provider == QLatin1String(schema::dspLivro);
    // Any role other than ADMIN and ACERVO, BALCAO included, takes the second branch: everything
    // except dspEditora and dspLivro.
    return role == QLatin1String("ACERVO") ? acervo : !acervo;
}

bool podeLiberarAtraso(bool soAdmin) {
    return !soAdmin || papel().isEmpty() || papel() == QLatin1String("ADMIN");
}

} // namespace folio::client::mesa
