/*
 * Builds the packets that stand in for provider answers, and declares matching fields on a client
 * dataset. Publisher and book packets take their columns from the schema's layouts, and their row
 * values are written by position, so a change of column order there must be followed here. Books
 * add a nested field whose copies travel as detail rows inside the book's row. On the dataset
 * side, helpers bind a connection and provider, then add fields by hand or straight from a layout.
 */
#pragma once

// Small packets and declarations for the client dataset tests, in the
// layouts of the desk's providers.

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "schema/Contract.h"

#include <QDate>

namespace folio::test {

// One detail row of a book. The owning book's key is left out because booksPacket fills it in from
// the enclosing Book.
struct Copy {
    int key;
    int item;
    QString status = QStringLiteral("D");
};

struct Book {
    int key;
    QString title;
    QList<Copy> copies;
};

// Values follow the layout's order, key before name; the second brace of a row is its detail list,
// empty as publishers have no nested field.
inline data::DataPacket publishersPacket(const QList<QPair<int, QString>>& rows) {
    data::DataPacket packet;
    packet.fields = schema::editoraLayout();
    for (const auto& [key, name] : rows) {
        packet.rows.append(data::Row{{key, name}, {}});
    }
    return packet;
}

// The publishers most tests start from.
inline data::DataPacket threePublishers() {
    return publishersPacket({{1, QStringLiteral("ATICA")},
                             {2, QStringLiteral("SARAIVA")},
                             {3, QStringLiteral("ROCCO")}});
}

// dataSet bound to dspEditora behind connection.
inline void bindToPublishers(clientdataset::ClientDataSet& dataSet,
                             provider::AppServerConnection& connection) {
    dataSet.setConnection(&connection);
    dataSet.setProviderName(QStringLiteral("dspEditora"));
}

// The key and name fields of cdsEditora, the name nameSize characters long.
struct PublisherFields {
    clientdataset::Field* key;
    clientdataset::Field* name;
};
inline PublisherFields declarePublisherFields(clientdataset::ClientDataSet& dataSet,
                                              int nameSize = 100) {
    PublisherFields fields;
    fields.key =
        dataSet.addField({QStringLiteral("cdsEditoraIDEDITORA"), QStringLiteral("IDEDITORA"),
                          data::FieldType::Integer, 0, true, Variant(0), QStringLiteral("000000"),
                          data::pfInUpdate | data::pfInWhere | data::pfInKey});
    fields.name = dataSet.addField({QStringLiteral("cdsEditoraEDITORA"), QStringLiteral("EDITORA"),
                                    data::FieldType::String, nameSize, true, Variant(), QString(),
                                    data::pfInUpdate | data::pfInWhere});
    return fields;
}

inline data::FieldDefs bookFields() {
    data::FieldDefs fields = schema::livroLayout();
    data::FieldDef nested(QStringLiteral("sqlLivro_Item"), data::FieldType::Nested);
    nested.fields = schema::livroItemLayout();
    // Master and detail are joined by the same column name on both sides.
    nested.masterLink = QStringLiteral("IDLIVRO");
    nested.detailLink = QStringLiteral("IDLIVRO");
    // Appended last, so the nested field's place in a row's values is the final one.
    fields.append(nested);
    return fields;
}

inline data::DataPacket booksPacket(const QList<Book>& books) {
    data::DataPacket packet;
    packet.fields = bookFields();
    for (const Book& book : books) {
        data::Rows copies;
        for (const Copy& copy : book.copies) {
            // Repeats the book's key in the copy, so that parent and detail rows agree on it.
            copies.append(
                data::Row{{copy.key, book.key, copy.item, copy.status, QDate(2024, 3, 1)}, {}});
        }
        // The fourth value is the number of copies, and the closing Empty holds the nested field's
        // place. The copies themselves go in the detail list, which has one entry for that one
        // nested field, even for a book with no copies.
        packet.rows.append(
            data::Row{{book.key, 1, book.title, int(book.copies.size()), QStringLiteral("ATICA"),
                       Variant::null(), Variant::null(), Variant::null(), Variant::null(),
                       Variant::null(), Variant::null(), Variant()},
                      {copies}});
    }
    return packet;
}

// Declares every field of a layout on a dataset, as a data module does; the
// nested field as a dataset field.
inline void declareLayout(clientdataset::ClientDataSet& dataSet, const data::FieldDefs& fields) {
    for (const data::FieldDef& def : fields) {
        if (def.isNested()) {
            // Field names start with the dataset's name, so it must be set before this runs. The
            // nested layout's own fields are not declared here.
            dataSet.addDataSetField(dataSet.name() + def.name, def.name);
            continue;
        }
        clientdataset::FieldDeclaration declaration;
        declaration.name = dataSet.name() + def.name;
        declaration.fieldName = def.name;
        declaration.type = def.type;
        declaration.size = def.size;
        declaration.required = def.required;
        declaration.displayFormat = def.displayFormat;
        declaration.providerFlags = def.flags;
        dataSet.addField(declaration);
    }
}

} // namespace folio::test
