#pragma once

// Figures of the client dataset engine, each a ratio against a baseline
// measured in the same run:
//
//   cds_load100k:      loading a 100,000-row packet into a client dataset,
//                      divided by the bare decode of the same packet
//                      (data::DataPacket::decode). Goal: <= 2.
//   cds_append_growth: the cost per copy row appended (insert defaults,
//                      Incrementar over the aggregates, post) to a book that
//                      has 10,000 copies, divided by the cost per row at 100
//                      copies. Goal: flat (about 1).

#include <ostream>

namespace folio::bench {

double cdsLoad100k();
double cdsAppendGrowth();

// Prints both figures, one "name: ratio" line each.
void printClientDatasetFigures(std::ostream& out);

} // namespace folio::bench
