#pragma once

// Calls a module's IAppServer the way a client does, and builds change logs
// the way a client dataset sends them: values by field name, untouched fields
// without a new value.

#include "platform/data/DataPacket.h"
#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/provider/AppServer.h"

#include <QMap>

namespace folio::test {

using Values = QMap<QString, Variant>;

class ModuleClient {
public:
    explicit ModuleClient(provider::IAppServer& server) : server_(server) {}

    // AS_GetRecords with the given parameter values (none: the values held).
    data::DataPacket fetch(const QString& provider, const Values& params = {});
    data::Params params(const QString& provider);
    void request(const QString& provider, const Variant& data);
    // AS_ApplyUpdates with MaxErrors 0.
    data::ApplyResult apply(const QString& provider, const data::Delta& delta, int maxErrors = 0);
    // The same with an OwnerData, which holds the server's answer afterwards.
    data::ApplyResult apply(const QString& provider, const data::Delta& delta, int maxErrors,
                            Variant& ownerData);

private:
    provider::IAppServer& server_;
};

// Changes over a level's fields (as the packet defines them); fields not
// named hold Null (inserts, old values) or no new value (modifications).
data::Change insertOf(const data::FieldDefs& fields, const Values& values);
data::Change modifyOf(const data::FieldDefs& fields, const Values& old, const Values& changed);
data::Change deleteOf(const data::FieldDefs& fields, const Values& old);
data::Change unmodifiedOf(const data::FieldDefs& fields, const Values& old);

// The nested field's definitions of a packet's fields.
const data::FieldDefs& nestedFields(const data::FieldDefs& fields, const QString& name);

// The value that the server set on the record at path, Empty when none.
Variant valueSet(const data::ApplyResult& result, const data::RecordPath& path,
                 const QString& field);

} // namespace folio::test
