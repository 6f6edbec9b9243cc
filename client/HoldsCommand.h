#pragma once

#include <optional>

namespace folio::client {

// "ClientFolio --holds-expire": the holds whose copy was not picked up by
// its day expire, and each copy passes to the next reader in its queue or
// back to the shelf. Logs in as the overdue list's command does
// (CommandLogin.h), prints one line per change on the standard output and
// exits 0; prints the reason on the standard error and exits non-zero when it
// cannot. For a nightly job (packaging/systemd/folio-holds-expire.timer).
// Answers nothing when the command line does not ask for it.
std::optional<int> runHoldsExpireCommand(int argc, char* argv[]);

extern const char* const HoldsUsage;

} // namespace folio::client
