#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"

namespace folio::server {

class Servidor;

// The readers' PINs for the web catalogue, set or reset at the desk
// (dspPinLeitor, see schema/ContratoLeitor.h), for the roles BALCAO and
// ADMIN (and the embedded engine's owner). The PIN is kept only as its
// Argon2id string; setting it ends the reader's sessions on the web and
// clears a card held after wrong PINs. Used by one registration module, on
// its link's thread.
class PinLeitorProvider {
public:
    explicit PinLeitorProvider(Servidor& servidor);

    provider::DataSetProvider dspPinLeitor;

private:
    Variant definir(const Variant& input);

    Servidor& servidor_;
    db::SqlDataset sqlNada_;
    db::SqlDataset person_;
    db::SqlDataset set_;
    db::SqlDataset remove_;
    db::SqlDataset sessions_;
};

} // namespace folio::server
