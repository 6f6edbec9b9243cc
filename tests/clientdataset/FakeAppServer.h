#pragma once

// A module that answers a client dataset from packets held in memory and
// records what it was asked, so that tests see exactly what a dataset sends.

#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/provider/AppServer.h"
#include "platform/variant/Error.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

namespace folio::test {

class FakeAppServer : public provider::IAppServer {
public:
    // What AS_GetRecords delivers, per provider.
    QMap<QString, data::DataPacket> packets;
    // What AS_GetParams reports.
    data::Params reportedParams;
    // The answer to AS_ApplyUpdates; by default every record is stored and
    // the server sets nothing.
    std::function<data::ApplyResult(const data::Delta&)> onApply;
    // The ErrorCount that AS_ApplyUpdates reports beside its result; by
    // default the result's own count. A server may disagree with itself.
    std::optional<int> reportedErrorCount;

    // What was asked: one entry per call, "Operation provider".
    QStringList calls;
    int lastCount = 0;
    data::Params lastParams;
    data::Delta lastDelta;
    int lastMaxErrors = 0;
    Variant lastRequest;
    // The OwnerData of the last save as it came, and what goes back in it
    // (left as it came when Empty).
    Variant lastOwnerData;
    Variant ownerDataAnswer;

    Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors,
                            int& errorCount, Variant& ownerData) override {
        calls << QStringLiteral("ApplyUpdates ") + providerName;
        lastOwnerData = ownerData;
        if (!ownerDataAnswer.isEmpty()) {
            ownerData = ownerDataAnswer;
        }
        lastDelta = data::Delta::decode(delta.toBytes());
        lastMaxErrors = maxErrors;
        data::ApplyResult result = onApply ? onApply(lastDelta) : data::ApplyResult();
        errorCount = reportedErrorCount.value_or(result.errorCount);
        return Variant(result.encode());
    }
    Variant AS_GetRecords(const QString& providerName, int count, int& recsOut, int,
                          const QString& commandText, Variant& params, Variant&) override {
        calls << QStringLiteral("GetRecords ") + providerName;
        if (!commandText.isEmpty()) {
            throw Error(QStringLiteral("no statements from the client"));
        }
        lastCount = count;
        lastParams = data::unpackParams(params);
        if (!packets.contains(providerName)) {
            throw Error(QStringLiteral("Provider not exported: %1").arg(providerName));
        }
        recsOut = int(packets[providerName].rows.size());
        return Variant(packets[providerName].encode());
    }
    Variant AS_DataRequest(const QString& providerName, const Variant& data) override {
        calls << QStringLiteral("DataRequest ") + providerName;
        lastRequest = data;
        return {};
    }
    Variant AS_GetProviderNames() override { return {}; }
    Variant AS_GetParams(const QString& providerName, Variant&) override {
        calls << QStringLiteral("GetParams ") + providerName;
        return data::packParams(reportedParams);
    }
    Variant AS_RowRequest(const QString&, const Variant&, int, Variant&) override { return {}; }
    void AS_Execute(const QString&, const QString&, Variant&, Variant&) override {}
};

} // namespace folio::test
