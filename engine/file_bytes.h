// The engine's small helpers for the bytes of its files: big-endian integers, reads
// and writes that go on until every byte is through, whole files as text, the text of
// a failed system call, and the tags that open every journal record. The engine's
// writers and its journal listing share these; the module's readers have their own, so
// that each side checks the other against the formats themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zy {

// ---- Journal record tags ----------------------------------------------------------

// The first word of every journal record: its structure records carry names of 15
// (narrow) or 31 (wide) characters.
const uint32_t kNarrowTag = 0x04049988u;
const uint32_t kWideTag = 0x04049999u;

inline bool IsJournalTag(uint32_t tag) { return tag == kNarrowTag || tag == kWideTag; }

// ---- Big-endian integers ----------------------------------------------------------

inline void PutBE16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void PutBE32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline uint16_t GetBE16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t GetBE32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline uint64_t GetBE64(const uint8_t *p) { return static_cast<uint64_t>(GetBE32(p)) << 32 | GetBE32(p + 4); }

// The same, appended to a growing buffer.
inline void AppendBE16(std::vector<uint8_t> *out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

inline void AppendBE32(std::vector<uint8_t> *out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

inline void AppendBE64(std::vector<uint8_t> *out, uint64_t v) {
    AppendBE32(out, static_cast<uint32_t>(v >> 32));
    AppendBE32(out, static_cast<uint32_t>(v));
}

// ---- Whole reads and writes -------------------------------------------------------

// Each goes on through short transfers and interruptions until all n bytes are
// through. false, with errno telling why, when a call fails; a transfer that moves
// nothing (a read at the end of the file, a write to a full device that says 0)
// fails with EIO. The At forms leave the file's offset alone.
bool WriteAll(int fd, const uint8_t *p, size_t n);
bool WriteAllAt(int fd, const uint8_t *p, size_t n, uint64_t at);
bool ReadAllAt(int fd, uint8_t *p, size_t n, uint64_t at);

// The whole file at `path` into *text; false with "PATH: cannot be read" in *error.
bool ReadWholeFile(const std::string &path, std::string *text, std::string *error);

// "WHAT PATH: REASON", REASON being the system's text for errno as it is now; taken
// right after the call that failed.
std::string SysError(const char *what, const std::string &path);

}  // namespace zy
