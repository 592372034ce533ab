// Small helpers for the commands' arguments.
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zy {

// A number in decimal or 0x hexadecimal, within [0, max].
inline bool ParseArgNumber(const char *text, uint64_t max, uint64_t *value) {
    if (!text || !*text || *text == '-' || *text == '+') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno || *end || v > max) return false;
    *value = v;
    return true;
}

// Splits argv into positional words and "--name value" / "--flag" options. `valued`
// lists the options that take a value. False on an unknown option or a missing value.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    bool Has(const std::string &name) const {
        for (const auto &o : options)
            if (o.first == name) return true;
        return false;
    }
    const char *Get(const std::string &name) const {
        const char *v = nullptr;
        for (const auto &o : options)
            if (o.first == name) v = o.second.c_str();
        return v;
    }
};

inline bool SplitArgs(int argc, char **argv, const std::vector<std::string> &valued,
                      const std::vector<std::string> &flags, Args *out, std::string *bad) {
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
            bool isValued = false, isFlag = false;
            for (const auto &v : valued) isValued |= v == a;
            for (const auto &f : flags) isFlag |= f == a;
            if (isValued && i + 1 < argc) {
                out->options.emplace_back(a, argv[++i]);
            } else if (isFlag) {
                out->options.emplace_back(a, std::string());
            } else {
                *bad = isValued ? "option " + a + " needs a value" : "unknown option " + a;
                return false;
            }
        } else {
            out->positional.push_back(a);
        }
    }
    return true;
}

}  // namespace zy
