// zyengine dump: the database as canonical text on standard output.
#include "commands.h"

#include <cstdio>

#include "database.h"

namespace zy {

int RunDump(const CommandArgs &a) {
    std::string why, text;
    if (!DumpDatabase(a.operands[0], &text, &why)) return Failure(a, why);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace zy
