// zyengine journal: prints a journal's header and one line per record, the way a
// restore would walk it (from offset 36, or 72 when 36 holds no record, up to the
// record at lastpos), and stops with a message at the first record it cannot trust.
// It reads only what the file holds, so garbage ends the listing, never the program.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "commands.h"
#include "file_bytes.h"
#include "moments.h"

namespace zy {

namespace {

// An open journal and the size fstat gave for it. ReadAt checks its reads against that size, and
// the walk below measures record ends by it too. ListJournal owns the descriptor and closes it.
struct Source {
    int fd;
    uint64_t size;
};

// True when all n bytes at `at` lie in the file and were read.
bool ReadAt(const Source &src, uint64_t at, void *buf, size_t n) {
    // The first test must come before the subtraction: with `at` beyond the size, src.size - at
    // would wrap to a huge number and let the read through. Comparing n with what is left also
    // avoids computing at + n, which could overflow.
    if (at > src.size || n > src.size - at) return false;
    return ReadAllAt(src.fd, static_cast<uint8_t *>(buf), n, at);
}

const char *KindName(int kind) {
    static const char *names[] = {"unknown",     "create",      "delete",    "modify",
                                  "StartTrans",  "CommitTrans", "CancelTrans", "OpenData",
                                  "CloseData",   "StartFlush",  "EndFlush",  "Structure11",
                                  "Structure12", "Structure13"};
    // The kind is a raw byte of the file, so the range is checked before it indexes the table; 0
    // and anything above 13 give "unknown".
    return kind >= 1 && kind <= 13 ? names[kind] : names[0];
}


// A counted name from the journal (Windows-1252) as printable UTF-8; control bytes
// are shown as escapes so a damaged name cannot steer the terminal.
std::string NameText(const uint8_t *field, size_t width) {
    // Code points for bytes 0x80 to 0x9F, the only ones translated here; other bytes serve as
    // their own code point. A 0 marks a byte without a character, which the loop then prints as an
    // escape.
    static const uint16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    // The first byte is the length. It is cut to width - 1, so a damaged length cannot lead past
    // the field: in a 16-byte field, 200 becomes 15.
    size_t len = field[0] < width ? field[0] : width - 1;
    std::string s = "\"";
    for (size_t i = 1; i <= len; i++) {
        uint8_t b = field[i];
        uint32_t c = b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
        // Quotes and backslashes are escaped too, so that the closing quote and the escapes stay
        // unambiguous. The escape shows the original byte b, since c is 0 for the table's gaps.
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == 0) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02X", b);
            s += esc;
        } else if (c < 0x80) {
            // UTF-8 in one, two or three bytes. Byte 0xE9 becomes C3 A9; byte 0x80 maps to 0x20AC
            // and becomes E2 82 AC.
            s += (char)c;
        } else if (c < 0x800) {
            s += (char)(0xC0 | (c >> 6));
            s += (char)(0x80 | (c & 0x3F));
        } else {
            s += (char)(0xE0 | (c >> 12));
            s += (char)(0x80 | ((c >> 6) & 0x3F));
            s += (char)(0x80 | (c & 0x3F));
        }
    }
    return s + "\"";
}

// Walks one structure description from `at`; on success *end is where it stops.
bool ReadDescription(const Source &src, uint64_t at, bool wide, uint64_t *end,
                     std::vector<std::string> *names, std::string *why) {
    // Sizes for the two layouts: the name field, the fixed bytes after a block's field count, and
    // the fixed bytes after a field's name and the two bytes following it. A narrow field thus
    // takes 16 + 2 + 28 = 46 bytes, a wide one 32 + 2 + 32 = 66.
    const size_t width = wide ? 32 : 16, headFixed = wide ? 30 : 24, fieldFixed = wide ? 32 : 28;
    // Must hold the largest read below, a wide name and two bytes more: 34.
    uint8_t buf[64];
    if (!ReadAt(src, at, buf, 2)) {
        *why = "table count runs past the end of the file";
        return false;
    }
    uint32_t tables = GetBE16(buf);
    at += 2;
    for (uint32_t t = 0; t < tables; t++) {
        if (!ReadAt(src, at, buf, width + 2)) {
            *why = "table " + std::to_string(t + 1) + " runs past the end of the file";
            return false;
        }
        names->push_back(NameText(buf, width));
        // Only the name is stepped over. The two bytes read after it are the field count, which
        // the block loop reads again, as it does for blocks that have no name before them.
        at += width;
        // A counter, not a queue: the blocks still to read are only counted.
        uint64_t pendingBlocks = 0;
        bool first = true;
        // The first pass reads the table's own block, and each later pass one that a field of type
        // 7 announced. A narrow table with two fields, neither of type 7, takes 16 + 2 + 24 + 2 *
        // 46 = 134 bytes. Each pass must read a count from the file at an advancing offset, so a
        // damaged file cannot keep the loop going.
        while (first || pendingBlocks > 0) {
            if (!first) pendingBlocks--;
            first = false;
            if (!ReadAt(src, at, buf, 2)) {
                *why = "fields of table " + std::to_string(t + 1) + " run past the end of the file";
                return false;
            }
            uint32_t fields = GetBE16(buf);
            at += 2 + headFixed;
            for (uint32_t f = 0; f < fields; f++) {
                if (!ReadAt(src, at, buf, width + 2)) {
                    *why = "fields of table " + std::to_string(t + 1) + " run past the end of the file";
                    return false;
                }
                if (buf[width] == 7) pendingBlocks++;
                at += width + 2 + fieldFixed;
            }
            // The fixed parts are skipped without being read, so the last skip may have passed the
            // end of the file; no later read would notice if this were the last block.
            if (at > src.size) {
                *why = "fields of table " + std::to_string(t + 1) + " run past the end of the file";
                return false;
            }
        }
    }
    *end = at;
    return true;
}

int ListJournal(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "zyengine journal: error: cannot open %s: %s\n", path, strerror(errno));
        return 1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "zyengine journal: error: %s is not a file\n", path);
        close(fd);
        return 1;
    }
    Source src{fd, (uint64_t)st.st_size};
    uint8_t h[36];
    if (!ReadAt(src, 0, h, 36)) {
        fprintf(stderr, "zyengine journal: error: %s holds %" PRIu64 " bytes, fewer than a journal header\n", path,
                src.size);
        close(fd);
        return 1;
    }
    uint32_t opcount = GetBE32(h), spare = GetBE32(h + 4), lognum = GetBE32(h + 24), baseid = GetBE32(h + 28);
    int64_t lastop = (int64_t)GetBE64(h + 8), firstop = (int64_t)GetBE64(h + 16);
    uint64_t lastpos = GetBE32(h + 32);
    printf("journal %s, %" PRIu64 " bytes\n", path, src.size);
    printf("header: opcount %u  spare %u  lastop %" PRId64 "  firstop %" PRId64
           "  lognum %u  baseid %u  lastpos %" PRIu64 "\n",
           opcount, spare, lastop, firstop, lognum, baseid, lastpos);
    // This bounds where a record may start, not where it ends: with lastpos 36, the record at 36
    // is still listed in full.
    uint64_t limit = lastpos;
    if (lastpos > src.size) {
        printf("note: lastpos lies past the end of the file; listing to the end of the file\n");
        limit = src.size;
    }

    int status = 0;
    uint64_t pos = 36, records = 0, recordOps = 0;
    while (pos <= limit && pos < src.size) {
        uint8_t r[24];
        if (!ReadAt(src, pos, r, 24)) {
            fprintf(stderr, "zyengine journal: error: record at %" PRIu64 ": header runs past the end of the file\n", pos);
            status = 1;
            break;
        }
        uint32_t tag = GetBE32(r);
        if (!IsJournalTag(tag)) {
            // The second place is tried only for the first record. This read overwrites r, but tag
            // keeps the word found at 36 for the error message if 72 holds no record either.
            if (pos == 36 && ReadAt(src, 72, r, 24) &&
                IsJournalTag(GetBE32(r))) {
                printf("note: no record at 36; the first record is at 72\n");
                pos = 72;
                // Moving to 72 may have passed lastpos, and the loop's own test has already run
                // for this round.
                if (pos > limit) break;
                tag = GetBE32(r);
            } else {
                fprintf(stderr, "zyengine journal: error: record at %" PRIu64 ": bad tag 0x%08X\n", pos, tag);
                status = 1;
                break;
            }
        }
        int kind = r[8];
        uint32_t datalen = GetBE32(r + 20);
        printf("@%" PRIu64 "  kind %d %s  process %d  user %d  table %d  record %d  datalen %u  %s\n",
               pos, kind, KindName(kind), (int16_t)GetBE16(r + 10), (int16_t)GetBE16(r + 12),
               (int16_t)GetBE16(r + 18), (int32_t)GetBE32(r + 14), datalen, FormatStamp(GetBE32(r + 4)).c_str());
        records++;
        if (kind >= 1 && kind <= 3) recordOps++;
        uint64_t next;
        // These kinds carry a structure description, whose own counts decide where the next record
        // starts; datalen is only compared with it.
        if (kind == 7 || (kind >= 11 && kind <= 13)) {
            std::vector<std::string> names;
            std::string why;
            bool wide = tag == kWideTag;
            if (!ReadDescription(src, pos + 24, wide, &next, &names, &why)) {
                fprintf(stderr, "zyengine journal: error: record at %" PRIu64 ": structure description: %s\n", pos,
                        why.c_str());
                status = 1;
                break;
            }
            printf("    %s structure, %" PRIu64 " bytes, %zu tables:", wide ? "wide" : "narrow",
                   next - pos - 24, names.size());
            for (const std::string &n : names) printf(" %s", n.c_str());
            printf("\n");
            if (next != pos + 24 + (uint64_t)datalen)
                printf("    note: datalen says %u bytes; a restore goes by the description\n", datalen);
        } else {
            // The sum is made in 64 bits, so a datalen near 4 GiB cannot wrap round to an earlier
            // offset. The data is not read, only checked to fit; ending exactly at the end of the
            // file is accepted.
            next = pos + 24 + (uint64_t)datalen;
            if (next > src.size) {
                fprintf(stderr, "zyengine journal: error: record at %" PRIu64 ": %u data bytes run past the end of the file\n",
                        pos, datalen);
                status = 1;
                break;
            }
        }
        // next lies at least 24 bytes further on in both branches, so the walk always advances.
        pos = next;
    }
    if (status == 0) {
        // The subtraction is unsigned because extreme header values could overflow a signed one,
        // which is undefined in C++. The two figures are printed side by side, and a difference
        // leaves the status at 0.
        printf("%" PRIu64 " records, %" PRIu64 " record operations (lastop - firstop = %" PRId64 ")\n",
               records, recordOps, (int64_t)((uint64_t)lastop - (uint64_t)firstop));
        if (pos < src.size)
            printf("note: %" PRIu64 " bytes from %" PRIu64 " on lie past the record at lastpos; a restore does not read them\n",
                   src.size - pos, pos);
    }
    close(fd);
    return status;
}

}  // namespace

int RunJournal(const CommandArgs &a) { return ListJournal(a.operands[0].c_str()); }

}  // namespace zy
