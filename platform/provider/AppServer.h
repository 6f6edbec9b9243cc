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

    virtual Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta,
                                    int maxErrors, int& errorCount, Variant& ownerData) = 0;
    virtual Variant AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                                  const QString& commandText, Variant& params,
                                  Variant& ownerData) = 0;
    virtual Variant AS_DataRequest(const QString& providerName, const Variant& data) = 0;
    virtual Variant AS_GetProviderNames() = 0;
    virtual Variant AS_GetParams(const QString& providerName, Variant& ownerData) = 0;
    virtual Variant AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                                  Variant& ownerData) = 0;
    virtual void AS_Execute(const QString& providerName, const QString& commandText,
                            Variant& params, Variant& ownerData) = 0;
};

// What a client dataset reaches its provider through: a connection that leads
// to one module's IAppServer and opens on first use.
class AppServerConnection {
public:
    virtual ~AppServerConnection() = default;
    // Opens the connection when it is not open yet; throws folio::Error when
    // it cannot, leaving it closed so that the next call tries again.
    virtual IAppServer& appServer() = 0;
};

// A connection to a module in the same process (tests, tools).
class LocalConnection : public AppServerConnection {
public:
    explicit LocalConnection(IAppServer& server) : server_(server) {}
    IAppServer& appServer() override { return server_; }

private:
    IAppServer& server_;
};

} // namespace folio::provider
