// Address tokens: 32-bit stand-ins for addresses and routines that must travel in
// 32-bit slots of records shared with the engine.
//
// Tokens count up from a base far from small integers, so that a count or an id put
// in a token slot by mistake resolves to nothing. A released token is never handed
// out again, so a slot still holding it resolves to nothing rather than to a new
// address.
#include "zp_memory.h"

#include <mutex>
#include <unordered_map>

namespace {

constexpr uint32_t kFirstToken = 0x5A000001u;

struct TokenTable {
    std::mutex lock;
    std::unordered_map<const void *, uint32_t> byAddress;
    std::unordered_map<uint32_t, void *> byToken;
    uint32_t next = kFirstToken;
};

TokenTable &Table() {
    static TokenTable *table = new TokenTable;   // routines may be resolved at exit
    return *table;
}

}  // namespace

uint32_t AddressToToken(const void *address) {
    if (address == nullptr) return 0;
    TokenTable &t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.byAddress.find(address);
    if (found != t.byAddress.end()) return found->second;
    if (t.next == 0) return 0;   // all four thousand million used: refuse, never reuse
    uint32_t token = t.next++;
    t.byAddress.emplace(address, token);
    t.byToken.emplace(token, const_cast<void *>(address));
    return token;
}

void *TokenToAddress(uint32_t token) {
    if (token == 0) return nullptr;
    TokenTable &t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.byToken.find(token);
    return found != t.byToken.end() ? found->second : nullptr;
}

void ReleaseToken(uint32_t token) {
    if (token == 0) return;
    TokenTable &t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.byToken.find(token);
    if (found == t.byToken.end()) return;
    t.byAddress.erase(found->second);
    t.byToken.erase(found);
}
