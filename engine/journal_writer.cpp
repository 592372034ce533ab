// The engine's journal writer: appends big-endian records behind a 36-byte header
// and rewrites the header only after the bytes it vouches for are in the file.
// Independent of the module's journal reader on purpose; the two check each other.
#include "journal_writer.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "file_bytes.h"
#include "structure_desc.h"
#include "zp_files.h"

namespace zy {

namespace {

const uint32_t kHeaderSize = 36;
const uint32_t kRecordHeaderSize = 24;
const size_t kBufferSize = 1u << 20;   // records are gathered this far before a write
const uint64_t kMaxLength = 0xFFFFFFFFull;

// A counter as the file holds it: high half signed, low half unsigned, high first.
void PutPos64(uint8_t *p, int64_t v) {
    PutBE32(p, (uint32_t)((uint64_t)v >> 32));
    PutBE32(p + 4, (uint32_t)(uint64_t)v);
}

int64_t GetPos64(const uint8_t *p) { return (int64_t)GetBE64(p); }

}  // namespace

struct JournalWriter {
    int fd = -1;
    std::string path;
    JournalState state;           // what the header will say at the next flush
    uint32_t spare = 0;           // kept as read: nobody else's business
    uint32_t fileEnd = 0;         // bytes written to the file so far
    std::vector<uint8_t> pending; // bytes that follow fileEnd, not written yet
    bool wide = true;             // tag of the records that follow
    std::string error;
};

namespace {

void EncodeHeader(const JournalWriter *w, uint8_t *h) {
    PutBE32(h + 0, w->state.opcount);
    PutBE32(h + 4, w->spare);
    PutPos64(h + 8, w->state.lastop);
    PutPos64(h + 16, w->state.firstop);
    PutBE32(h + 24, w->state.lognum);
    PutBE32(h + 28, w->state.baseid);
    PutBE32(h + 32, w->state.lastpos);
}

// Writes the pending bytes. On failure the file is cut back to what it held before,
// so no half record stays behind, and the pending bytes are kept for another try.
bool WritePending(JournalWriter *w) {
    if (w->pending.empty()) return true;
    if (!WriteAllAt(w->fd, w->pending.data(), w->pending.size(), w->fileEnd)) {
        w->error = SysError("cannot write", w->path);
        if (ftruncate(w->fd, (off_t)w->fileEnd) != 0) {
            // The header still vouches only for fileEnd; the stray tail is dropped
            // by the next OpenJournalForAppend.
        }
        return false;
    }
    w->fileEnd += (uint32_t)w->pending.size();
    w->pending.clear();
    return true;
}

void MarkAsJournal(int fd) {
    // Ignored when the file system keeps no extended attributes: the layer then
    // goes by the name's extension.
    (void)fsetxattr(fd, "user.zy.type", "ZLOG", 4, 0);
    (void)fsetxattr(fd, "user.zy.creator", "Zy06", 4, 0);
}

bool AppendRaw(JournalWriter *w, uint32_t stamp, uint8_t kind, int16_t process,
               int16_t user, int32_t recnum, int16_t tablenum, const uint8_t *data,
               size_t datalen) {
    uint64_t pos = (uint64_t)w->fileEnd + w->pending.size();
    if (datalen > kMaxLength || pos + kRecordHeaderSize + datalen > kMaxLength) {
        w->error = "journal " + w->path + " would pass 4 GiB";
        return false;
    }
    size_t before = w->pending.size();
    w->pending.resize(before + kRecordHeaderSize);
    uint8_t *h = w->pending.data() + before;
    PutBE32(h + 0, w->wide ? kWideTag : kNarrowTag);
    PutBE32(h + 4, stamp);
    h[8] = kind;
    h[9] = 0;
    PutBE16(h + 10, (uint16_t)process);
    PutBE16(h + 12, (uint16_t)user);
    PutBE32(h + 14, (uint32_t)recnum);
    PutBE16(h + 18, (uint16_t)tablenum);
    PutBE32(h + 20, (uint32_t)datalen);
    if (datalen) w->pending.insert(w->pending.end(), data, data + datalen);
    if (w->pending.size() >= kBufferSize && !WritePending(w)) {
        w->pending.resize(before);
        return false;
    }
    w->state.lastpos = (uint32_t)pos;
    return true;
}

// fsync of the folder that holds `path`, which makes a name made there durable.
bool SyncFolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

JournalWriter *Fail(JournalWriter *w, std::string *error, const std::string &message) {
    if (error) *error = message;
    if (w) {
        if (w->fd >= 0) close(w->fd);
        delete w;
    }
    return nullptr;
}

}  // namespace

JournalWriter *CreateJournal(const std::string &path, uint32_t lognum, uint32_t baseid,
                             int64_t firstop, std::string *error) {
    JournalWriter *w = new JournalWriter;
    w->path = path;
    // Never over an existing file: it may be a journal that still matters.
    w->fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (w->fd < 0) return Fail(w, error, SysError("cannot create journal", path));
    // One writer at a time: with the lock held, the layer's opens for writing of this
    // journal (the module's) are refused with opWrErr instead of writing beside us.
    if (!ClaimWriterLock(w->fd)) {
        return Fail(w, error, path + ": another writer holds the journal");
    }
    MarkAsJournal(w->fd);
    w->state.lognum = lognum;
    w->state.baseid = baseid;
    w->state.firstop = firstop;
    w->state.lastop = firstop;
    w->state.lastpos = 0;
    w->fileEnd = kHeaderSize;
    uint8_t h[kHeaderSize];
    EncodeHeader(w, h);
    // The header and the name are durable before the caller records the journal
    // anywhere (the data file names it next): a power cut must not leave a data file
    // that names a journal the disk never held.
    if (!WriteAllAt(w->fd, h, kHeaderSize, 0) || fdatasync(w->fd) != 0 || !SyncFolderOf(path)) {
        std::string message = SysError("cannot write", path);
        close(w->fd);
        w->fd = -1;
        unlink(path.c_str());
        return Fail(w, error, message);
    }
    return w;
}

JournalWriter *OpenJournalForAppend(const std::string &path, std::string *error) {
    JournalWriter *w = new JournalWriter;
    w->path = path;
    w->fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (w->fd < 0) return Fail(w, error, SysError("cannot open journal", path));
    if (!ClaimWriterLock(w->fd)) return Fail(w, error, path + ": another writer holds the journal");
    struct stat st;
    if (fstat(w->fd, &st) != 0) return Fail(w, error, SysError("cannot stat", path));
    uint64_t size = (uint64_t)st.st_size;
    if (size < kHeaderSize) return Fail(w, error, path + ": too short for a journal header");
    if (size > kMaxLength) return Fail(w, error, path + ": longer than a journal can be");
    uint8_t h[kHeaderSize];
    if (!ReadAllAt(w->fd, h, kHeaderSize, 0)) return Fail(w, error, SysError("cannot read", path));
    w->state.opcount = GetBE32(h + 0);
    w->spare = GetBE32(h + 4);
    w->state.lastop = GetPos64(h + 8);
    w->state.firstop = GetPos64(h + 16);
    w->state.lognum = GetBE32(h + 24);
    w->state.baseid = GetBE32(h + 28);
    w->state.lastpos = GetBE32(h + 32);

    // Where the vouched-for part ends: just past the record at lastpos, or lastpos
    // itself when a cut-back left it at the end of the file.
    uint64_t lastpos = w->state.lastpos;
    uint64_t end;
    if (lastpos < kHeaderSize) {
        end = kHeaderSize;
    } else if (lastpos > size) {
        return Fail(w, error, path + ": header vouches for bytes past the end of the file");
    } else if (lastpos == size) {
        end = size;
    } else {
        uint8_t r[kRecordHeaderSize];
        if (lastpos + kRecordHeaderSize > size || !ReadAllAt(w->fd, r, kRecordHeaderSize, lastpos) ||
            !IsJournalTag(GetBE32(r)))
            return Fail(w, error, path + ": header's last position holds no record");
        end = lastpos + kRecordHeaderSize + GetBE32(r + 20);
        if (end > size)
            return Fail(w, error, path + ": last record runs past the end of the file");
        w->wide = GetBE32(r) == kWideTag;
    }
    if (lastpos < kHeaderSize || lastpos == size) {
        // No record at lastpos to take the tag from: the first record tells it.
        uint8_t t[4];
        if (end >= kHeaderSize + kRecordHeaderSize && ReadAllAt(w->fd, t, 4, kHeaderSize) &&
            IsJournalTag(GetBE32(t)))
            w->wide = GetBE32(t) == kWideTag;
    }
    if (size > end && ftruncate(w->fd, (off_t)end) != 0)
        return Fail(w, error, SysError("cannot cut the unvouched tail of", path));
    w->fileEnd = (uint32_t)end;
    return w;
}

bool AppendRecord(JournalWriter *w, const JournalRecord &rec, int64_t counterAfter) {
    w->error.clear();
    if (rec.kind == 7 || (rec.kind >= 11 && rec.kind <= 13)) {
        w->error = "structure records are written by AppendStructure";
        return false;
    }
    bool counted = rec.kind >= 1 && rec.kind <= 3;
    if (counted && (w->state.lastop == INT64_MAX || counterAfter != w->state.lastop + 1)) {
        w->error = "counter after a record operation must be lastop + 1 (" +
                   std::to_string(w->state.lastop) + " + 1), not " + std::to_string(counterAfter);
        return false;
    }
    if (!AppendRaw(w, rec.stamp, rec.kind, rec.process, rec.user, rec.recnum, rec.tablenum,
                   rec.data.data(), rec.data.size()))
        return false;
    if (counted) {
        w->state.lastop = counterAfter;
        if (w->state.opcount != UINT32_MAX) w->state.opcount++;   // a hint: stop at the top
    }
    return true;
}

bool AppendStructure(JournalWriter *w, const Schema &schema, uint8_t kind, int16_t process,
                     uint32_t stamp) {
    w->error.clear();
    if (!(kind == 7 || (kind >= 11 && kind <= 13))) {
        w->error = "kind " + std::to_string(kind) + " carries no structure description";
        return false;
    }
    std::vector<uint8_t> desc;
    if (!BuildStructureDescription(schema, schema.wide, &desc, &w->error)) return false;
    bool wasWide = w->wide;
    w->wide = schema.wide;
    if (!AppendRaw(w, stamp, kind, process, 0, 0, 0, desc.data(), desc.size())) {
        w->wide = wasWide;
        return false;
    }
    return true;
}

bool FlushJournal(JournalWriter *w, bool sync) {
    w->error.clear();
    const bool records = !w->pending.empty();
    if (!WritePending(w)) return false;
    // The records must be on the device before a header that vouches for them: a disk
    // may write the header's page first, and after a power cut that header would vouch
    // for records that are not there. Without new records the header vouches for what
    // an earlier sync made durable already.
    if (records && fdatasync(w->fd) != 0) {
        w->error = SysError("cannot sync", w->path);
        return false;
    }
    uint8_t h[kHeaderSize];
    EncodeHeader(w, h);
    if (!WriteAllAt(w->fd, h, kHeaderSize, 0)) {
        w->error = SysError("cannot write the header of", w->path);
        return false;
    }
    if (sync && fdatasync(w->fd) != 0) {
        w->error = SysError("cannot sync", w->path);
        return false;
    }
    return true;
}

const JournalState &JournalHeader(const JournalWriter *w) { return w->state; }

const std::string &JournalLastError(const JournalWriter *w) { return w->error; }

uint32_t JournalLength(const JournalWriter *w) {
    return w->fileEnd + (uint32_t)w->pending.size();
}

void CloseJournal(JournalWriter *w) {
    if (!w) return;
    FlushJournal(w, true);
    close(w->fd);
    delete w;
}

}  // namespace zy
