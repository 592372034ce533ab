// Basic types shared by the porting layer, the module and the engine: status codes,
// 32-bit handles, counted strings, geometry and four-character codes.
#pragma once
#include <stdint.h>
#include <stddef.h>

typedef int16_t OSErr;
typedef uint32_t OSType;     // four-character code, first character in the high byte
typedef uint32_t Handle;     // 32-bit token of a relocatable block; 0 = none
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char *StringPtr;
typedef const unsigned char *ConstStringPtr;

// Four-character code from a literal: FOURCC('Z','L','O','G').
#define FOURCC(a, b, c, d) \
    ((OSType)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
              ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

// Classic status codes, passed on unchanged by every layer.
enum : OSErr {
    noErr = 0,
    dirFulErr = -33,
    dskFulErr = -34,
    nsvErr = -35,
    ioErr = -36,
    bdNamErr = -37,
    fnOpnErr = -38,
    eofErr = -39,
    posErr = -40,
    tmfoErr = -42,
    fnfErr = -43,
    wPrErr = -44,
    fLckdErr = -45,
    vLckdErr = -46,
    fBsyErr = -47,
    dupFNErr = -48,
    opWrErr = -49,
    paramErr = -50,
    rfNumErr = -51,
    permErr = -54,
    // The name is a symbolic link and the open was asked not to follow links
    // (fsNoFollow, zp_files.h).
    linkErr = -1303,
    wrPermErr = -61,
    dirNFErr = -120,
    memFullErr = -108,
    nilHandleErr = -109,
    memWZErr = -111,
    memLockedErr = -117,
    resourceInMemory = -188,
    writingPastEnd = -186,
    badExtResource = -185,
    resNotFound = -192,
    resFNotFound = -193,
    addResFailed = -194,
    rmvResFailed = -196,
    mapReadErr = -199,
};

struct Point {
    int16_t v;
    int16_t h;
};

// Stored as in item lists: top, left, bottom, right.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(Rect) == 8, "Rect is four int16");
