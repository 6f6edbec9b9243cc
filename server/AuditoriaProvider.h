#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/Contract.h"

namespace folio::server {

// dspAuditoria: the audit trail (FOLIO_AUDITORIA) as the form "Auditoria"
// reads it. A data request (schema::AuditRequest) chooses the day and,
// optionally, the user, the table and the key of the record; the fetch then
// delivers those rows, oldest first, at most schema::AuditMost + 1. The
// statement is made of fixed pieces, one per filter asked for, and every
// value is a bound parameter. Before any request it delivers today's rows.
// The trail is only read: a save through it is refused. The database lets
// only the role ADMIN read it; any other role's fetch is refused with
// Firebird's refusal in Portuguese, naming the right. Used by one module, on
// its thread.
class AuditoriaProvider {
public:
    explicit AuditoriaProvider(db::Connection* connection);

    db::SqlDataset sqlAuditoria;
    provider::DataSetProvider dspAuditoria;

    Variant dspAuditoriaDataRequest(provider::DataSetProvider* Sender, const Variant& Input);

private:
    void select(const schema::AuditRequest& request);
};

} // namespace folio::server
