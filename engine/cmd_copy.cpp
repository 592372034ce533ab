// zyengine copy: a database backup, the database copied at its counter.
#include "commands.h"

#include "database.h"

namespace zy {

int RunCopy(const CommandArgs &a) {
    std::string why;
    if (!CopyDatabase(a.operands[0], a.operands[1], &why)) return Failure(a, why);
    return kExitOk;
}

}  // namespace zy
