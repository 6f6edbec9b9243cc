#pragma once

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "platform/provider/AppServer.h"
#include "schema/KeyFormat.h"

namespace folio::client {

// Six digits, with leading zeros: how keys are shown.
inline const QString SixDigits = schema::KeyDisplayFormat;

// Binds dataSet to the provider of that name behind connection.
void bindToProvider(clientdataset::ClientDataSet& dataSet,
                    provider::AppServerConnection* connection, const char* provider);

// Declares on dataSet the field of column, named dataSet's name plus the
// column ("cdsLivroIDLIVRO"). Type, size and provider flags are those of the
// provider's layout, so the client's declaration can never drift from the
// contract; required, default and display format are the client's own.
// Throws folio::Error when the layout has no such column.
clientdataset::Field* declareField(clientdataset::ClientDataSet& dataSet,
                                   const data::FieldDefs& layout, const QString& column,
                                   bool required, const Variant& defaultValue = Variant(),
                                   const QString& displayFormat = QString());

} // namespace folio::client
