/*
 * Answers the calls of remote clients by handing each to the provider it names. An operation runs
 * beforeCall() first and then, when it names a provider, admitted(); an error thrown by either
 * ends the call before the provider does any work. The registered providers are held as plain
 * pointers in registration order, and are looked up by name without regard to case.
 */
#include "platform/provider/RemoteDataModule.h"

#include "platform/variant/Error.h"

namespace folio::provider {

void RemoteDataModule::registerProvider(DataSetProvider* provider) {
    // Since lookup ignores case, "Orders" and "ORDERS" count as the same name. Refusing the second
    // keeps findProvider(), which returns the first match, unambiguous.
    if (findProvider(provider->name())) {
        throw Error(QStringLiteral("A provider named %1 already exists").arg(provider->name()));
    }
    providers_.append(provider);
    // Brings a late provider up to a setting made earlier; with none made, the provider keeps its
    // own number of days.
    if (ledgerDays_) {
        provider->setLedgerDays(*ledgerDays_);
    }
}

void RemoteDataModule::setLedgerDays(int days) {
    ledgerDays_ = days;
    for (DataSetProvider* provider : providers_) {
        provider->setLedgerDays(days);
    }
}

DataSetProvider* RemoteDataModule::findProvider(const QString& name) const {
    for (DataSetProvider* provider : providers_) {
        if (provider->name().compare(name, Qt::CaseInsensitive) == 0) {
            return provider;
        }
    }
    return nullptr;
}

DataSetProvider& RemoteDataModule::providerByName(const QString& name) const {
    DataSetProvider* provider = findProvider(name);
    if (!provider) {
        throw Error(QStringLiteral("Provider not exported: %1").arg(name));
    }
    return *provider;
}

// The order matters: the name is resolved first, then the module's check runs, and the provider's
// own admission comes last. Operations get their provider through here so that none skips a check.
DataSetProvider& RemoteDataModule::admitted(const QString& name) const {
    DataSetProvider& provider = providerByName(name);
    beforeProvider(provider);
    provider.admit();
    return provider;
}

Variant RemoteDataModule::AS_ApplyUpdates(const QString& providerName, const Variant& delta,
                                          int maxErrors, int& errorCount, Variant& ownerData) {
    beforeCall();
    DataSetProvider& provider = admitted(providerName);
    if (delta.type() != Variant::Type::Bytes) {
        throw Error(QStringLiteral("%1: the change log must be a byte string").arg(providerName));
    }
    // ownerData goes by reference, so what the batch leaves in it reaches the caller. If decoding
    // or applying throws, errorCount keeps the value it came with.
    data::ApplyResult result =
        provider.applyUpdates(data::Delta::decode(delta.toBytes()), maxErrors, ownerData);
    errorCount = result.errorCount;
    return Variant(result.encode());
}

Variant RemoteDataModule::AS_GetRecords(const QString& providerName, int count, int& recsOut,
                                        int /*options*/, const QString& commandText,
                                        Variant& params, Variant& /*ownerData*/) {
    beforeCall();
    DataSetProvider& provider = admitted(providerName);
    if (!commandText.isEmpty()) {
        // No provider takes a statement from its client.
        throw Error(QStringLiteral("%1: CommandText changes are not allowed").arg(providerName));
    }
    // Counted in a local, so recsOut changes only once the fetch has succeeded.
    int records = 0;
    QByteArray packet = provider.getRecords(data::unpackParams(params), count, &records);
    recsOut = records;
    return Variant(packet);
}

Variant RemoteDataModule::AS_DataRequest(const QString& providerName, const Variant& data) {
    beforeCall();
    return admitted(providerName).dataRequest(data);
}

Variant RemoteDataModule::AS_GetProviderNames() {
    beforeCall();
    VariantList names;
    // No provider is named by this call, so neither beforeProvider() nor admit() is asked about
    // the names listed.
    for (DataSetProvider* provider : providers_) {
        names.append(provider->name());
    }
    return Variant(names);
}

Variant RemoteDataModule::AS_GetParams(const QString& providerName, Variant& /*ownerData*/) {
    beforeCall();
    return data::packParams(admitted(providerName).getParams());
}

Variant RemoteDataModule::AS_RowRequest(const QString& providerName, const Variant& /*row*/,
                                        int /*requestType*/, Variant& /*ownerData*/) {
    // The provider is still looked up and admitted, so an unknown name or a refused caller gets an
    // error, not an Empty answer.
    beforeCall();
    // Every packet already carries all nested rows; there is nothing to fetch
    // row by row.
    admitted(providerName);
    return {};
}

void RemoteDataModule::AS_Execute(const QString& providerName, const QString& /*commandText*/,
                                  Variant& /*params*/, Variant& /*ownerData*/) {
    beforeCall();
    // Comes before the refusal below, so a caller who is not admitted gets the admission error
    // instead.
    admitted(providerName);
    throw Error(QStringLiteral("%1: executing statements is not supported").arg(providerName));
}

} // namespace folio::provider
