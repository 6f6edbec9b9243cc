#pragma once

#include <optional>

namespace folio::client {

// "ClientFolio --notices [--day AAAA-MM-DD] [--dry-run] [--letters FILE]":
// the run of the day's notices to readers (the courtesy notices, the
// reminders, the holds set aside), for a nightly job
// (packaging/systemd/folio-notices.timer). ServerFolio decides, records and
// sends the e-mails; --letters records the letters too and writes every
// letter of the day, one page each, to FILE (a PDF only its owner may read).
// --dry-run shows what the run would send and records nothing (its letters,
// with --letters, are a preview). Logs in as --overdue does (CommandLogin.h),
// prints one line per notice and exits 0; exits 1, with the reason on the
// standard error, when any notice could not be sent (the next run sends it)
// or the run failed, and 2 for a wrong command line. Answers nothing when the
// command line does not ask for it.
std::optional<int> runNoticesCommand(int argc, char* argv[]);

extern const char* const NoticesUsage;

} // namespace folio::client
