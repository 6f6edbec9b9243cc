#pragma once

// Two figures of the socket transport, each the median of interleaved
// samples of the work through our layers over the same work without them:
//
//   roundtrip       a trivial call (AS_GetProviderNames on RDMPrincipal) from
//                   a client through the socket server to ServerFolio and back,
//                   over a bare echo through the same two hops (TCP to the
//                   socket server, then a Unix socket); goal <= 1.5
//   book10k_remote  fetching a book with 10,000 copies through dspLivro from a
//                   client, over the same fetch from a module in process;
//                   goal <= 1.3
//
// Both run the real programs found beside the benchmark program (ServerFolio
// and folio-socket-server), with a registry, runtime folder and port of their
// own, against the database of settings (a fresh BIBLIOTECA, which
// book10k_remote fills). They need a QApplication, and throw folio::Error
// when something fails.

#include "platform/db/Connection.h"

#include <QString>

namespace folio::bench {

struct RemoteFigure {
    double ratio = 0;
    QString detail;
};

inline constexpr double RoundtripGoal = 1.5;
inline constexpr double Book10kRemoteGoal = 1.3;

RemoteFigure roundtripFigure(const db::ConnectionSettings& settings);
RemoteFigure book10kRemoteFigure(const db::ConnectionSettings& settings);

// The echo of roundtrip, started on demand by the socket server as it starts
// ServerFolio: the benchmark program, run with "-Embedding", calls this and
// serves until its last link closes.
int runEcho();

} // namespace folio::bench
