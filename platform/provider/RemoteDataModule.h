#pragma once

#include "platform/provider/AppServer.h"
#include "platform/provider/DataSetProvider.h"

#include <QList>

#include <optional>

namespace folio::provider {

// A remote data module: answers the IAppServer operations for the providers
// it holds, by name. A module instance keeps its providers' parameter values
// and its search statements from one call to the next. IAppServer is a
// virtual base, so that a module's dispatch interface, itself derived from
// IAppServer, reaches these operations.
class RemoteDataModule : public virtual IAppServer {
public:
    RemoteDataModule() = default;
    RemoteDataModule(const RemoteDataModule&) = delete;
    RemoteDataModule& operator=(const RemoteDataModule&) = delete;

    // The provider must outlive its registration (modules hold theirs as members).
    void registerProvider(DataSetProvider* provider);
    // The days the identities of saves are kept (DataSetProvider::setLedgerDays),
    // for every provider registered, before or after.
    void setLedgerDays(int days);
    DataSetProvider* findProvider(const QString& name) const;
    // Throws folio::Error naming the provider when the module holds none of that name.
    DataSetProvider& providerByName(const QString& name) const;

    Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors,
                            int& errorCount, Variant& ownerData) override;
    Variant AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                          const QString& commandText, Variant& params, Variant& ownerData) override;
    Variant AS_DataRequest(const QString& providerName, const Variant& data) override;
    Variant AS_GetProviderNames() override;
    Variant AS_GetParams(const QString& providerName, Variant& ownerData) override;
    Variant AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                          Variant& ownerData) override;
    void AS_Execute(const QString& providerName, const QString& commandText, Variant& params,
                    Variant& ownerData) override;

protected:
    // Called first by every IAppServer operation above: a module that serves
    // only some callers (a link that has logged in) throws folio::Error here,
    // and nothing of the call is done.
    virtual void beforeCall() {}
    // Called next, with the provider the call names: a module whose callers
    // may use only some of its providers throws folio::Error here.
    virtual void beforeProvider(const DataSetProvider& provider) const { (void)provider; }

private:
    // The provider of that name once it admits the call (DataSetProvider::admit).
    DataSetProvider& admitted(const QString& name) const;

    QList<DataSetProvider*> providers_;
    std::optional<int> ledgerDays_;
};

} // namespace folio::provider
