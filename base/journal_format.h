// The journal's bytes: its header, the record header, the record kinds, the two tags
// and the 64-bit operation counts.
//
// A journal file (type ZLOG), all integers big-endian:
//
//   offset  size  content
//   0       36    headerlog: nine 32-bit words
//   36      ...   records: a 24-byte headerrec, then datalen data bytes, no gap
//
// headerlog                       headerrec
//   0  u32  opcount                 0  u32  tag (0x04049988 narrow, 0x04049999 wide)
//   4  u32  spare                   4  u32  stamp (seconds since 1904)
//   8  pos  lastop (FilePos64)      8  u8   kind
//   16 pos  firstop                 9  u8   spare
//   24 u32  lognum                  10 i16  process
//   28 u32  baseid                  12 i16  user
//   32 u32  lastpos                 14 i32  recnum
//                                   18 i16  tablenum
//                                   20 u32  datalen
//
// Headers are converted to native order in place right after a read and back right
// before a write; record data is never converted here.
#pragma once
#include "zp_types.h"

// A 64-bit count as a signed high half and an unsigned low half, high half first.
struct FilePos64 {
    int32_t hi;
    uint32_t lo;
};
static_assert(sizeof(FilePos64) == 8, "FilePos64 is 8 bytes");

#pragma pack(push, 1)
struct headerlog {
    uint32_t opcount;
    uint32_t spare;
    FilePos64 lastop;
    FilePos64 firstop;
    uint32_t lognum;
    uint32_t baseid;
    uint32_t lastpos;
};

struct headerrec {
    uint32_t tag;
    uint32_t stamp;
    uint8_t kind;
    uint8_t spare;
    int16_t process;
    int16_t user;
    int32_t recnum;
    int16_t tablenum;
    uint32_t datalen;
};
#pragma pack(pop)

static_assert(sizeof(headerlog) == 36, "headerlog is 36 bytes");
static_assert(offsetof(headerlog, lastop) == 8 && offsetof(headerlog, firstop) == 16 &&
                  offsetof(headerlog, lognum) == 24 && offsetof(headerlog, lastpos) == 32,
              "headerlog layout");
static_assert(sizeof(headerrec) == 24, "headerrec is 24 bytes");
static_assert(offsetof(headerrec, kind) == 8 && offsetof(headerrec, process) == 10 &&
                  offsetof(headerrec, recnum) == 14 && offsetof(headerrec, tablenum) == 18 &&
                  offsetof(headerrec, datalen) == 20,
              "headerrec layout");

enum : uint32_t { kTagNarrow = 0x04049988u, kTagWide = 0x04049999u };
enum { kJournalHeaderSize = 36, kRecordHeaderSize = 24, kFirstRecordPos = 36, kSecondChancePos = 72 };

// Record kinds.
enum OperationKind : uint8_t {
    RecordOp1 = 1,       // create: record image
    RecordOp2 = 2,       // delete: no image
    RecordOp3 = 3,       // modify: record image
    StartTrans = 4,
    CommitTrans = 5,
    CancelTrans = 6,
    OpenData = 7,        // structure description
    CloseData = 8,
    StartFlush = 9,
    EndFlush = 10,
    Structure11 = 11,
    Structure12 = 12,
    Structure13 = 13,
};

inline bool IsStructureKind(int kind) { return kind >= 0 && kind < 32 && ((0x3880u >> kind) & 1); }   // 7, 11 to 13
inline bool IsRecordKind(int kind) { return kind >= 1 && kind <= 3; }

void SwapHeaderlog(headerlog *h);
void SwapHeaderrec(headerrec *h);
uint32_t ByteReverse32(uint32_t value);
inline bool IsValidTag(uint32_t tag) { return tag == kTagNarrow || tag == kTagWide; }
OSErr ReadRecordHeader(int16_t ref, uint32_t position, headerrec *h);
OSErr SkipRecordData(int16_t ref, uint32_t datalen);
OSErr WriteHeaderlog(int16_t ref, const headerlog *h);

// Operations on FilePos64, kept here so that the walks that count every record inline
// them. Comparisons take the high halves as signed, then the low halves as unsigned.
inline int ComparePos64(const FilePos64 *a, const FilePos64 *b)
{
    if (a->hi != b->hi)
        return a->hi < b->hi ? -1 : 1;
    if (a->lo != b->lo)
        return a->lo < b->lo ? -1 : 1;
    return 0;
}
inline void Pos64Clear(FilePos64 *a)
{
    a->hi = 0;
    a->lo = 0;
}
inline bool Pos64IsZero(const FilePos64 *a) { return a->hi == 0 && a->lo == 0; }
inline bool Pos64Equal(const FilePos64 *a, const FilePos64 *b) { return a->hi == b->hi && a->lo == b->lo; }
inline bool Pos64Greater(const FilePos64 *a, const FilePos64 *b) { return ComparePos64(a, b) > 0; }
inline bool Pos64GreaterEq(const FilePos64 *a, const FilePos64 *b) { return ComparePos64(a, b) >= 0; }
inline bool Pos64Less(const FilePos64 *a, const FilePos64 *b) { return ComparePos64(a, b) < 0; }
inline bool Pos64LessEq(const FilePos64 *a, const FilePos64 *b) { return ComparePos64(a, b) <= 0; }
inline void Pos64Add(FilePos64 *a, uint32_t n)
{
    uint32_t lo = a->lo + n;   // unsigned: wraps modulo 2^32
    if (lo < a->lo)
        // The carry goes through unsigned arithmetic, so a high half at INT32_MAX wraps
        // like the 64-bit two's-complement number it is part of instead of overflowing.
        a->hi = (int32_t)((uint32_t)a->hi + 1u);
    a->lo = lo;
}
