// Texts of the operation list that the export writes as well, so that a row and its
// exported line always name the same user.
#pragma once
#include "zp_types.h"

struct RestoreContext;

// The name of user number u of a record header, into out (a 256-byte buffer): 1 to
// usercount name the first group, -11 downwards the second (-11 is slot usercount).
// Any other number, or no users at all, names nobody: false with out empty.
bool UserName(RestoreContext *ctx, int16_t u, Str255 out);
