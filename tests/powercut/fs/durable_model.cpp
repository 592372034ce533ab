// The durable state of a tree and what a power cut leaves of it (see durable_model.h).
#include "durable_model.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace powercut {

namespace {

constexpr uint64_t kPage = 4096;

// Replaces `out` with the whole file. On a failed read it returns false with the bytes got so far
// still in `out`, so callers must not use it then.
bool ReadFile(const std::string &path, std::vector<uint8_t> *out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out->clear();
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        // A signal that interrupts the read is no failure; without the retry a scan could stop at
        // random.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        out->insert(out->end(), chunk, chunk + n);
    }
    close(fd);
    return true;
}

// Makes a new file holding `bytes`. O_EXCL refuses a name that is already there, which is why the
// target folder has to be empty. The mask leaves just the permission bits of `mode`.
bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing counts as a failure too, or the loop might not end.
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += (size_t)n;
    }
    // The result of close counts, since some file systems report a failed write there.
    return close(fd) == 0;
}

// Adds everything below `path` to the model under `folder`, depth first. Names go in through
// AddNode and so are still pending when it returns; file bytes go straight into `durable`. It
// stops at the first failure, leaving the model half filled.
bool ScanInto(const std::string &path, Model *m, NodeId folder, std::string *why) {
    DIR *d = opendir(path.c_str());
    if (d == nullptr) {
        *why = path + ": " + strerror(errno);
        return false;
    }
    bool ok = true;
    while (struct dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + name;
        struct stat st;
        // lstat does not follow a symbolic link, so a link is seen as itself and refused below.
        if (lstat(child.c_str(), &st) != 0) {
            *why = child + ": " + strerror(errno);
            ok = false;
            break;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            *why = child + ": neither a file nor a folder";
            ok = false;
            break;
        }
        const NodeId n = AddNode(m, folder, name, S_ISDIR(st.st_mode), st.st_mode & 07777);
        if (S_ISDIR(st.st_mode)) {
            ok = ScanInto(child, m, n, why);
        } else if (!ReadFile(child, &m->nodes[n].durable)) {
            *why = child + ": " + strerror(errno);
            ok = false;
        }
        if (!ok) break;
    }
    closedir(d);
    return ok;
}

// Plays one change in its order. A rename of a to b of node 7 is {a, 0}, {b, 7}: a goes, then b
// names 7, replacing what b named. Removing an absent name does nothing.
void Apply(const NameChange &c, std::map<std::string, NodeId> *names) {
    for (const NameEdit &e : c) {
        if (e.node == 0) names->erase(e.name);
        else (*names)[e.name] = e.node;
    }
}

// A write beyond the end fills the gap with zeros, as a file does: 5 bytes at offset 10 of a 4
// byte file give 15 bytes, with 4 to 9 zero.
void ApplyPiece(std::vector<uint8_t> *data, uint64_t offset, const uint8_t *bytes, size_t size) {
    if (offset + size > data->size()) data->resize(offset + size, 0);
    memcpy(data->data() + offset, bytes, size);
}

// For a truncation `offset` is the new length: shorter drops the tail, longer adds zeros.
void ApplyChange(std::vector<uint8_t> *data, const DataChange &c) {
    if (c.truncate) data->resize(c.offset, 0);
    else ApplyPiece(data, c.offset, c.bytes.data(), c.bytes.size());
}

// What a cut leaves: the names of each folder and the bytes of each file.
struct Survivors {
    std::map<NodeId, std::map<std::string, NodeId>> names;
    std::map<NodeId, std::vector<uint8_t>> data;
};

// Builds the survivors without touching the model. The same model and seed give the same result,
// because nodes are walked in id order and the random numbers drawn in a fixed order; an added or
// moved draw changes what a given seed yields.
Survivors Choose(const Model &m, const CutOptions &o) {
    Survivors s;
    std::mt19937 rng(o.seed);
    for (const auto &[id, n] : m.nodes) {
        if (n.folder) {
            std::map<std::string, NodeId> names = n.durableNames;
            // The +1 lets every length of prefix come up: with 3 pending changes, 0, 1, 2 or 3 are
            // kept.
            const size_t kept = o.keepSome ? (size_t)(rng() % (n.pendingNames.size() + 1)) : 0;
            for (size_t i = 0; i < kept; i++) Apply(n.pendingNames[i], &names);
            s.names[id] = names;
            continue;
        }
        std::vector<uint8_t> data = n.durable;
        if (o.keepSome) {
            for (const DataChange &c : n.pending) {
                if (c.truncate) {
                    if (rng() % 2) ApplyChange(&data, c);
                    continue;
                }
                // Page by page of the file, as a cache writes back.
                uint64_t at = c.offset;
                const uint64_t end = c.offset + c.bytes.size();
                while (at < end) {
                    // The piece ends at the next page border or at the end of the write. 5000
                    // bytes at 4000 split into 4000-4096, 4096-8192 and 8192-9000. If only the
                    // last stays on an empty file, the file is 9000 long and zero up to 8192.
                    const uint64_t stop = std::min(end, (at / kPage + 1) * kPage);
                    if (rng() % 2) ApplyPiece(&data, at, c.bytes.data() + (at - c.offset), (size_t)(stop - at));
                    at = stop;
                }
            }
        }
        s.data[id] = std::move(data);
    }
    return s;
}

// Writes one folder's surviving names and goes down into its folders. `written` keeps the first
// path of each file, `folders` the folders already made; both are shared by the whole walk.
bool WriteFolder(const Model &m, const Survivors &s, NodeId folder, const std::string &path,
                 std::map<NodeId, std::string> *written, std::set<NodeId> *folders, std::string *why) {
    // Noted before the walk below, so that a surviving name leading back to this folder ends there
    // instead of recursing for ever.
    folders->insert(folder);
    for (const auto &[name, id] : s.names.at(folder)) {
        const auto it = m.nodes.find(id);
        if (it == m.nodes.end()) continue;
        const std::string child = path + "/" + name;
        if (it->second.folder) {
            // A folder reached again (renames of folders synced on one side only) is
            // written once, at the first name: a tree has no folder links.
            if (folders->count(id)) continue;
            if (mkdir(child.c_str(), it->second.mode & 07777) != 0) {
                *why = child + ": " + strerror(errno);
                return false;
            }
            if (!WriteFolder(m, s, id, child, written, folders, why)) return false;
            continue;
        }
        const auto before = written->find(id);
        if (before != written->end()) {
            // The file was already written under another name, so this one becomes a hard link to
            // it.
            if (link(before->second.c_str(), child.c_str()) != 0) {
                *why = child + ": " + strerror(errno);
                return false;
            }
            continue;
        }
        if (!WriteFile(child, s.data.at(id), it->second.mode)) {
            *why = child + ": " + strerror(errno);
            return false;
        }
        (*written)[id] = child;
    }
    return true;
}

}  // namespace

bool ScanFolder(const std::string &folder, Model *m, std::string *why) {
    *m = Model();
    // The root takes id 1, as a fresh model starts at 1 and 0 means no node.
    m->root = m->next++;
    // The reference stays good while the scan adds nodes, since a std::map does not move its
    // elements.
    Node &root = m->nodes[m->root];
    root.folder = true;
    root.mode = 0755;
    if (!ScanInto(folder, m, m->root, why)) return false;
    // The scan left its names pending; this makes them the durable state that later changes are
    // measured against.
    SyncEverything(m);
    return true;
}

// Walks the live names from the root, skipping repeated slashes. "" and "/" both give the root,
// which SplitPath relies on for "/a". A component below a file, or one that is missing, gives 0.
NodeId Lookup(const Model &m, const std::string &path) {
    NodeId at = m.root;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') i++;
        if (i == path.size()) break;
        const size_t end = path.find('/', i);
        const std::string name = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
        const auto n = m.nodes.find(at);
        if (n == m.nodes.end() || !n->second.folder) return 0;
        const auto e = n->second.live.find(name);
        if (e == n->second.live.end()) return 0;
        at = e->second;
        i = end == std::string::npos ? path.size() : end;
    }
    return at;
}

// "/a/b/" gives the folder /a and the name b. The last component need not exist, so this serves
// names about to be made. "/" fails, as it leaves an empty name.
bool SplitPath(const Model &m, const std::string &path, NodeId *parent, std::string *name) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') end--;
    const size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return false;
    *name = path.substr(slash + 1, end - slash - 1);
    *parent = Lookup(m, path.substr(0, slash));
    const auto n = m.nodes.find(*parent);
    return !name->empty() && n != m.nodes.end() && n->second.folder;
}

// Ids are not reused, so an old durable name cannot come to mean a newer file.
NodeId AddNode(Model *m, NodeId parent, const std::string &name, bool folder, mode_t mode) {
    const NodeId id = m->next++;
    Node &n = m->nodes[id];
    n.folder = folder;
    n.mode = mode;
    AddLink(m, id, parent, name);
    return id;
}

// Only the name goes. The node stays in the model, because a durable name, another link or an open
// handle may still lead to it.
void RemoveName(Model *m, NodeId parent, const std::string &name) {
    Node &p = m->nodes[parent];
    p.live.erase(name);
    p.pendingNames.push_back({NameEdit{name, 0}});
}

// `live` and `pendingNames` must change together: SyncNames copies the first and drops the second,
// taking them to agree.
void AddLink(Model *m, NodeId node, NodeId parent, const std::string &name) {
    Node &p = m->nodes[parent];
    p.live[name] = node;
    p.pendingNames.push_back({NameEdit{name, node}});
}

void MoveName(Model *m, NodeId fromParent, const std::string &from, NodeId toParent, const std::string &to) {
    if (fromParent == toParent && from == to) return;
    const NodeId node = m->nodes[fromParent].live[from];
    if (fromParent == toParent) {
        Node &p = m->nodes[fromParent];
        p.live.erase(from);
        p.live[to] = node;
        // Both edits form one change, so a cut keeps the old name or the new one, not both and not
        // neither.
        p.pendingNames.push_back({NameEdit{from, 0}, NameEdit{to, node}});
        return;
    }
    // Each folder gets its own change. After /x/f moves to /y/g, syncing only y can leave the file
    // under both names, and syncing only x can leave it under none.
    RemoveName(m, fromParent, from);
    AddLink(m, node, toParent, to);
}

// Copies the bytes, so the caller's buffer may go once this returns. `durable` is unchanged until
// SyncData.
void RecordWrite(Model *m, NodeId node, uint64_t offset, const void *bytes, size_t size) {
    DataChange c;
    c.offset = offset;
    c.bytes.assign((const uint8_t *)bytes, (const uint8_t *)bytes + size);
    m->nodes[node].pending.push_back(std::move(c));
}

void RecordTruncate(Model *m, NodeId node, uint64_t length) {
    DataChange c;
    c.truncate = true;
    c.offset = length;
    m->nodes[node].pending.push_back(std::move(c));
}

void SyncData(Model *m, NodeId node) {
    Node &n = m->nodes[node];
    // Order matters: 10 bytes written at 0 and then a truncation to 4 leave 4 bytes; the other way
    // round leaves 10.
    for (const DataChange &c : n.pending) ApplyChange(&n.durable, c);
    n.pending.clear();
}

void SyncNames(Model *m, NodeId folder) {
    Node &n = m->nodes[folder];
    n.durableNames = n.live;
    n.pendingNames.clear();
}

void SyncEverything(Model *m) {
    for (auto &[id, n] : m->nodes) {
        if (n.folder) SyncNames(m, id);
        else SyncData(m, id);
    }
}

// The model is const here, so one model can be cut again with other options, each time into
// another empty folder.
bool WriteSurvivors(const Model &m, const CutOptions &options, const std::string &folder, std::string *why) {
    const Survivors s = Choose(m, options);
    std::map<NodeId, std::string> written;
    std::set<NodeId> folders;
    return WriteFolder(m, s, m.root, folder, &written, &folders, why);
}

}  // namespace powercut
