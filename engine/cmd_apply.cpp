// zyengine apply: a script of operations performed and journalled (script.h), with
// the database held for the whole run (db_hold.h).
#include "commands.h"

#include "db_hold.h"
#include "file_bytes.h"
#include "script.h"

namespace zy {

int RunApply(const CommandArgs &a) {
    const std::string &script = a.operands[1];
    std::string text, why;
    if (!ReadWholeFile(script, &text, &why)) return Failure(a, why);
    DbHold hold;
    if (!HoldDatabase(a.operands[0], "apply", &hold, &why)) return Failure(a, why);
    if (!ApplyScript(a.operands[0], text, script, &why)) return Failure(a, why);
    return kExitOk;
}

}  // namespace zy
