#pragma once

#include <optional>

namespace folio::client {

// The copy labels from the command line, for scripts and batches of new
// copies:
//
//   ClientFolio --labels FIRST-LAST --format a4-3x10|a4-2x7|roll-62x29
//               [--start N] --pdf FILE
//
// writes the labels of copies FIRST to LAST as a PDF, reaching the server
// as the desk does (the socket server at 127.0.0.1, FOLIO_SOCKET_PORT),
// without a window. Answers nothing when the command line does not ask for
// labels; otherwise the program's exit status: 0 once the file is written,
// 1 when the labels could not be made (the reason on the standard error,
// no file left), 2 for a command line it does not take. Makes its own
// application object; call it before any other.
std::optional<int> runLabelsCommand(int argc, char* argv[]);

// The lines of the usage text that describe it.
extern const char* const LabelsUsage;

} // namespace folio::client
