#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"

namespace folio::server {

// dspParametros: the library's circulation rules, the one row of PARAMETROS,
// delivered and saved as one record. A save changes that row only: it may
// neither insert nor delete one. Each number must be a whole number within
// the bounds of schema/Contract.h and BLOQUEAR_ATRASO 'S' or 'N'; otherwise
// the save is refused naming the rule, and the rules stay as they were.
// The row is written where every column still holds what the desk fetched,
// so that of two desks saving at once one wins whole and the other is
// refused, to fetch the rules again. Used by one module, on its thread.
class ParametrosProvider {
public:
    explicit ParametrosProvider(db::Connection* connection);

    db::SqlDataset sqlParametros;
    provider::DataSetProvider dspParametros;

    void dspParametrosBeforeUpdateRecord(provider::DataSetProvider* Sender,
                                         db::SqlDataset* SourceDS, provider::DeltaDataSet& DeltaDS,
                                         data::UpdateKind UpdateKind, bool& Applied);
};

} // namespace folio::server
