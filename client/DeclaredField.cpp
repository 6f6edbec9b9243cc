/*
 * Turns a column of the provider's layout into a field of a client dataset, and points a dataset
 * at its provider. The column is looked up first, so an unknown one throws before the dataset is
 * touched.
 */
#include "client/DeclaredField.h"

#include "platform/variant/Error.h"

namespace folio::client {

clientdataset::Field* declareField(clientdataset::ClientDataSet& dataSet,
                                   const data::FieldDefs& layout, const QString& column,
                                   bool required, const Variant& defaultValue,
                                   const QString& displayFormat) {
    int index = data::indexOfField(layout, column);
    if (index < 0) {
        throw Error(QStringLiteral("%1: the provider's layout has no column %2")
                        .arg(dataSet.name(), column));
    }
    const data::FieldDef& def = layout[index];
    clientdataset::FieldDeclaration declaration;
    // The name comes from the layout's entry, not from the caller's text, so the layout's spelling
    // is the one the field carries.
    declaration.name = dataSet.name() + def.name;
    declaration.fieldName = def.name;
    declaration.type = def.type;
    declaration.size = def.size;
    declaration.required = required;
    declaration.defaultValue = defaultValue;
    declaration.displayFormat = displayFormat;
    declaration.providerFlags = def.flags;
    return dataSet.addField(declaration);
}

void bindToProvider(clientdataset::ClientDataSet& dataSet,
                    provider::AppServerConnection* connection, const char* provider) {
    dataSet.setConnection(connection);
    // The name is read as Latin-1, one character per byte, so provider must not hold UTF-8 text
    // beyond ASCII.
    dataSet.setProviderName(QString::fromLatin1(provider));
}

} // namespace folio::client
