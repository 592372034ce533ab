// libFuzzer entry of the script case (fuzz/harness/harness.h says what it runs).
#include "harness/harness.h"

#include <stdlib.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!zyfuzz::PrepareBesideProgram())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zyfuzz::ScriptCase(data, size);
    return 0;
}
