/*
 * Checks each inserted or modified record of a batch before it is written. The constructor ties
 * the provider to its dataset and registers a handler that, for one record, either returns or
 * throws an Error in Portuguese. The checks run in a fixed order, the name first, because the
 * later messages quote it. A new record may also get a default protocol, and it gets its key once
 * it has passed them all.
 */
#include "server/CatalogosProvider.h"

#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/ChangedFields.h"
#include "server/TextCheck.h"
#include "server/untServidor.h"

#include <QRegularExpression>

namespace folio::server {

using data::UpdateKind;

// The dataset is built before the provider that takes its address; the member order in the header
// decides that, not this list.
CatalogosProvider::CatalogosProvider(Servidor& servidor)
    : sqlCatalogos(&servidor.sqlConexao, QStringLiteral("sqlCatalogos")),
      dspCatalogos(QString::fromLatin1(schema::dspCatalogos), &sqlCatalogos), servidor_(servidor) {
    sqlCatalogos.setCommandText(schema::sqlCatalogosText());
    sqlCatalogos.setDeclaredFields(schema::catalogosLayout());
    dspCatalogos.setOptions(provider::poIncFieldProps | provider::poPropogateChanges |
                            provider::poUseQuoteChar);
    compareChangedFields(dspCatalogos);
    // The handler captures this, so it is good only while this object lives and stays where it is.
    dspCatalogos.setBeforeUpdateRecord(
        [this](provider::DataSetProvider*, db::SqlDataset*, provider::DeltaDataSet& delta,
               UpdateKind kind, bool&) { dspCatalogosBeforeUpdateRecord(delta, kind); });
}

void CatalogosProvider::dspCatalogosBeforeUpdateRecord(provider::DeltaDataSet& DeltaDS,
                                                       UpdateKind UpdateKind) {
    if (UpdateKind == UpdateKind::Delete) {
        return;
    }
    refuseUnstorableTexts(DeltaDS);
    // The value the record will hold: a modification's new one, or the one read.
    auto value = [&](const QString& name) {
        const int index = DeltaDS.indexOf(name);
        if (UpdateKind == UpdateKind::Insert) {
            return DeltaDS.value(index);
        }
        // An empty new value counts as a field left alone, so a record whose port alone changed is
        // still checked with its old name and host.
        const Variant changed = DeltaDS.newValue(index);
        return changed.isEmpty() ? DeltaDS.oldValue(index) : changed;
    };
    const QString name = value(QStringLiteral("NOME")).toString().trimmed();
    if (name.isEmpty()) {
        throw Error(QStringLiteral("O servidor de catálogo precisa de um nome"));
    }
    // The group is optional, so a single letter or digit passes; "biblio-1" passes too, while
    // "-biblio", "biblio." and an empty host do not.
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    const QString host = value(QStringLiteral("HOST")).toString().trimmed();
    if (!hostName.match(host).hasMatch()) {
        throw Error(QStringLiteral("O endereço \"%1\" do servidor de catálogo %2 não é válido: um "
                                   "endereço tem letras, dígitos, pontos e hífens")
                        .arg(host, name));
    }
    // Kept in 64 bits up to the test, so 65616 is refused as it is; cut to 16 bits it would pass
    // as 80.
    const qint64 port = value(QStringLiteral("PORTA")).toInt64();
    if (port < 1 || port > 65535) {
        throw Error(QStringLiteral("A porta %1 do servidor de catálogo %2 não é válida: vai de 1 a "
                                   "65535")
                        .arg(port)
                        .arg(name));
    }
    static const QRegularExpression databaseName(QStringLiteral("^[\\x21-\\x7E]+$"));
    const QString database = value(QStringLiteral("BASE")).toString().trimmed();
    if (!databaseName.match(database).hasMatch()) {
        throw Error(QStringLiteral("A base \"%1\" do servidor de catálogo %2 não é válida: uma "
                                   "base tem letras, dígitos e sinais, sem espaços nem acentos")
                        .arg(database, name));
    }
    const QString syntax = value(QStringLiteral("SINTAXE")).toString().trimmed().toUpper();
    bool known = false;
    for (const char* one : schema::CatalogueSyntaxes) {
        known = known || syntax == QLatin1String(one);
    }
    if (!known) {
        throw Error(QStringLiteral("A sintaxe \"%1\" do servidor de catálogo %2 não é válida: use "
                                   "MARC21 ou UNIMARC")
                        .arg(syntax, name));
    }
    QString protocol = value(QStringLiteral("PROTOCOLO")).toString().trimmed().toUpper();
    // Only a new record gets the default: a modification that leaves the protocol blank goes on to
    // the refusal below.
    if (protocol.isEmpty() && UpdateKind == UpdateKind::Insert) {
        // A desk that names no protocol asks Z39.50, as before there was a
        // choice.
        protocol = QStringLiteral("Z3950");
        DeltaDS.fieldByName(QStringLiteral("PROTOCOLO")).setNewValue(protocol);
    }
    // Still true from the syntax check; without the reset any protocol would pass.
    known = false;
    for (const char* one : schema::CatalogueProtocols) {
        known = known || protocol == QLatin1String(one);
    }
    if (!known) {
        throw Error(QStringLiteral("O protocolo \"%1\" do servidor de catálogo %2 não é válido: "
                                   "use Z3950 ou SRU")
                        .arg(protocol, name));
    }
    // Done last, so a refused record draws no key.
    if (UpdateKind == UpdateKind::Insert) {
        DeltaDS.fieldByName(QStringLiteral("IDCATALOGO_REMOTO"))
            .setNewValue(servidor_.codigoNovo(QStringLiteral("IDCATALOGO_REMOTO")));
    }
}

} // namespace folio::server
