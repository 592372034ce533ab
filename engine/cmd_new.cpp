// zyengine new: a database made from a structure file.
#include "commands.h"

#include "database.h"

namespace zy {

int RunNew(const CommandArgs &a) {
    uint64_t id = 0;
    int status = 0;
    if (!OptionNumber(a, "baseid", 0, 0xFFFFFFFFu, &id, &status)) return status;
    const uint32_t baseid = static_cast<uint32_t>(id);
    std::string why;
    if (!CreateDatabase(a.operands[0], a.Get("structure"), a.Has("baseid") ? &baseid : nullptr, &why))
        return Failure(a, why);
    return kExitOk;
}

}  // namespace zy
