/*
 * Walks the arguments in order and lets the first one that asks for help or is not accepted decide
 * the exit status.
 */
#include "platform/variant/ProgramOptions.h"

#include <cstdio>
#include <cstring>

namespace folio {

std::optional<int> optionsEndTheProgram(int argc, char* argv[], const char* program,
                                        const char* usage,
                                        const std::function<bool(const QString&)>& accepts) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        // Without accepts, every argument other than the help ones is refused; the empty function
        // is tested first, since calling it would throw.
        if (!accepts || !accepts(QString::fromLocal8Bit(argv[i]))) {
            std::fprintf(stderr,
                         "%s: unknown option \"%s\"\n"
                         "Try '%s --help' for its usage.\n",
                         program, argv[i], program);
            return 2;
        }
    }
    return std::nullopt;
}

} // namespace folio
