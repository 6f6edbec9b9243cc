#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace folio {

// What a program's command line asks before anything starts: nothing (the
// program runs), or an exit status to end with at once. "--help" (or "-h")
// prints usage on the standard output and gives 0; an argument that accepts
// does not take prints a message naming it on the standard error and gives 2.
std::optional<int> optionsEndTheProgram(int argc, char* argv[], const char* program,
                                        const char* usage,
                                        const std::function<bool(const QString&)>& accepts = {});

} // namespace folio
