#pragma once

#include <optional>

namespace folio::client {

// The library's figures from the command line, for a scheduled job:
//
//   ClientFolio --report NAME [--from AAAA-MM-DD] [--to AAAA-MM-DD]
//               [--pdf FILE] [--csv FILE]
//
// writes the report NAME (emprestimos, titulos, editoras, leitores, atrasos,
// acervo) over the period (this year so far unless given) as the form
// "Estatísticas" prints and exports it, reaching the server as the desk
// does and logging in as the other commands do (CommandLogin), without a
// window. Answers nothing when the command line does not ask for a report;
// otherwise the program's exit status: 0 once the files are written
// (readable by their owner only), 1 when the report could not be made (the
// reason on the standard error, in Portuguese), 2 for a command line it
// does not take. Makes its own application object; call it before any
// other.
std::optional<int> runReportCommand(int argc, char* argv[]);

// The lines of the usage text that describe it.
extern const char* const ReportUsage;

} // namespace folio::client
