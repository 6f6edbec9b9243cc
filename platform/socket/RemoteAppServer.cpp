/*
 * Turns each application server operation into one dispatch call on a remote object. A method lays
 * its arguments out by position and hands the list to call; the connection's invoke overwrites the
 * entries for which the answer brings values, and the method reads its by-reference arguments from
 * the same positions. The order of each list is therefore part of the protocol. When the call
 * throws, the caller's variables keep their values.
 */
#include "platform/socket/RemoteAppServer.h"

#include "platform/com/Message.h"
#include "platform/socket/SocketConnection.h"

namespace folio::socket {

// Keeps only a reference: the connection must outlive this object.
RemoteAppServer::RemoteAppServer(SocketConnection& connection, quint64 object)
    : connection_(connection), object_(object) {}

Variant RemoteAppServer::call(qint32 dispid, VariantList& args) {
    return connection_.invoke(object_, dispid, com::DispatchMethod, args);
}

Variant RemoteAppServer::AS_ApplyUpdates(const QString& providerName, const Variant& delta,
                                         int maxErrors, int& errorCount, Variant& ownerData) {
    // errorCount only comes back, so an empty value holds its position 3; ownerData travels both
    // ways in position 4.
    VariantList args{providerName, delta, maxErrors, Variant(), ownerData};
    Variant result = call(DispidApplyUpdates, args);
    errorCount = args[3].toInt();
    ownerData = args[4];
    return result;
}

Variant RemoteAppServer::AS_GetRecords(const QString& providerName, int count, int& recsOut,
                                       int options, const QString& commandText, Variant& params,
                                       Variant& ownerData) {
    // recsOut returns in position 2, params and ownerData in 5 and 6. An entry the answer does not
    // mention keeps what was sent.
    VariantList args{providerName, count, Variant(), options, commandText, params, ownerData};
    Variant result = call(DispidGetRecords, args);
    recsOut = args[2].toInt();
    params = args[5];
    ownerData = args[6];
    return result;
}

Variant RemoteAppServer::AS_DataRequest(const QString& providerName, const Variant& data) {
    VariantList args{providerName, data};
    return call(DispidDataRequest, args);
}

Variant RemoteAppServer::AS_GetProviderNames() {
    VariantList args;
    return call(DispidGetProviderNames, args);
}

Variant RemoteAppServer::AS_GetParams(const QString& providerName, Variant& ownerData) {
    VariantList args{providerName, ownerData};
    Variant result = call(DispidGetParams, args);
    ownerData = args[1];
    return result;
}

Variant RemoteAppServer::AS_RowRequest(const QString& providerName, const Variant& row,
                                       int requestType, Variant& ownerData) {
    VariantList args{providerName, row, requestType, ownerData};
    Variant result = call(DispidRowRequest, args);
    ownerData = args[3];
    return result;
}

void RemoteAppServer::AS_Execute(const QString& providerName, const QString& commandText,
                                 Variant& params, Variant& ownerData) {
    VariantList args{providerName, commandText, params, ownerData};
    // The returned value is dropped; results come back only through params and ownerData.
    call(DispidExecute, args);
    params = args[2];
    ownerData = args[3];
}

} // namespace folio::socket
