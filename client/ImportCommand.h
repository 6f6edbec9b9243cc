#pragma once

#include <optional>

namespace folio::client {

// An existing catalogue brought in from the command line, for a site's move:
//
//   ClientFolio --import FILE [--parcial] [--verificar]
//
// reads FILE (CSV, see CatalogueImport.h) and has the server check every
// line and store the good ones in one transaction (dspImportacao): with a
// problem in any line nothing is stored, unless --parcial stores the others;
// --verificar only checks. Prints each line's problem or why it was skipped
// ("linha 12: ..."), then what was stored. Reaches the server as the desk
// does, logging in as the other command-line modes (CommandLogin.h).
// Answers nothing when the command line does not ask for an import;
// otherwise the exit status: 0 when the lines were stored (or, with
// --verificar, all are good), 1 when not, 2 for a command line it does not
// take. Makes its own application object; call it before any other.
std::optional<int> runImportCommand(int argc, char* argv[]);

// The catalogue taken out, for a library that moves on: ClientFolio
// --export FILE writes every book (CatalogueExport.h) as MARCXML when FILE
// ends in .xml, else as CSV; the same exit statuses.
std::optional<int> runExportCommand(int argc, char* argv[]);

// The lines of the usage text that describe both.
extern const char* const ImportUsage;

} // namespace folio::client
