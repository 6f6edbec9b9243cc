#pragma once

#include "platform/provider/AppServer.h"

namespace folio::socket {

class SocketConnection;

// An application server in another process: each IAppServer operation is a
// dispatch call by its dispatch ID on one object of a socket connection,
// whose by-reference arguments come back into the caller's variables. A
// failure of the call is thrown as folio::Error with the server's message.
class RemoteAppServer : public provider::IAppServer {
public:
    RemoteAppServer(SocketConnection& connection, quint64 object);

    quint64 object() const { return object_; }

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

private:
    Variant call(qint32 dispid, VariantList& args);

    SocketConnection& connection_;
    quint64 object_;
};

} // namespace folio::socket
