/*
 * Makes an update fail when the values it replaces have changed, and holds the Portuguese text
 * that ParametrosProvider shares.
 */
#include "server/ChangedFields.h"

namespace folio::server {

const QString RecordChangedElsewhere = QStringLiteral(
    "O registro foi alterado por outra estação. Pesquise-o de novo antes de salvar !");

void compareChangedFields(provider::DataSetProvider& provider) {
    provider.setUpdateMode(provider::UpdateMode::WhereChanged);
    provider.setRecordChangedMessage(RecordChangedElsewhere);
}

} // namespace folio::server
