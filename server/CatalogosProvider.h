#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"

namespace folio::server {

class Servidor;

// The Z39.50 servers of CATALOGO_REMOTO (dspCatalogos), on the servidor's
// connection: delivered whole, in key order; a new one gets its key from
// GEN_IDCATALOGO_REMOTO, and each saved one is checked first (a name, a
// host name of letters, digits, dots and hyphens, a port from 1 to 65535, a
// database, a known record syntax), refused with the field's name. Used on
// its link's thread only.
class CatalogosProvider {
public:
    explicit CatalogosProvider(Servidor& servidor);

    db::SqlDataset sqlCatalogos;
    provider::DataSetProvider dspCatalogos;

private:
    void dspCatalogosBeforeUpdateRecord(provider::DeltaDataSet& DeltaDS,
                                        data::UpdateKind UpdateKind);

    Servidor& servidor_;
};

} // namespace folio::server
