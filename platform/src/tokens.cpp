// Address tokens: 32-bit stand-ins for addresses and routines that must travel in
// 32-bit slots of records shared with the engine.
//
// Tokens count up from a base far from small integers, so that a count or an id put
// in a token slot by mistake resolves to nothing. A released token is never handed
// out again, so a slot still holding it resolves to nothing rather than to a new
// address.
#include "layer_state.h"
#include "zp_memory.h"

#include <mutex>
#include <unordered_map>

uint32_t AddressToToken(const void *address) {
    if (address == nullptr) return 0;
    TokenState &t = Layer().tokens;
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
    TokenState &t = Layer().tokens;
    std::lock_guard<std::mutex> guard(t.lock);
    if (token == t.lastToken) return t.lastAddress;
    auto found = t.byToken.find(token);
    if (found == t.byToken.end()) return nullptr;
    t.lastToken = token;
    t.lastAddress = found->second;
    return found->second;
}

void ReleaseToken(uint32_t token) {
    if (token == 0) return;
    TokenState &t = Layer().tokens;
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.byToken.find(token);
    if (found == t.byToken.end()) return;
    t.byAddress.erase(found->second);
    t.byToken.erase(found);
    if (token == t.lastToken) {
        t.lastToken = 0;
        t.lastAddress = nullptr;
    }
}
