#pragma once

#include "platform/variant/Variant.h"

#include <QString>

namespace folio::provider {

// The application server interface of a remote data module: the seven
// operations through which a client reaches the module's providers by name.
// Failures are thrown as folio::Error; the transport carries the message to
// the caller as the call's error.
//
// Packets, change logs and apply results travel as byte-string variants (the
// CBOR forms of platform/data); parameters as the arrays of data::packParams.
class IAppServer {
public:
    virtual ~IAppServer() = default;

    static constexpr int DispidApplyUpdates = 20000000;
    static constexpr int DispidGetRecords = 20000001;
    static constexpr int DispidDataRequest = 20000002;
    static constexpr int DispidGetProviderNames = 20000003;
    static constexpr int DispidGetParams = 20000004;
    static constexpr int DispidRowRequest = 20000005;
    static constexpr int DispidExecute = 20000006;

    virtual Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors,
                                    int& errorCount, Variant& ownerData) = 0;
    virtual Variant AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                                  const QString& commandText, Variant& params,
                                  Variant& ownerData) = 0;
    virtual Variant AS_DataRequest(const QString& providerName, const Variant& data) = 0;
    virtual Variant AS_GetProviderNames() = 0;
    virtual Variant AS_GetParams(const QString& providerName, Variant& ownerData) = 0;
    virtual Variant AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                                  Variant& ownerData) = 0;
    virtual void AS_Execute(const QString& providerName, const QString& commandText, Variant& params,
                            Variant& ownerData) = 0;
};

} // namespace folio::provider
