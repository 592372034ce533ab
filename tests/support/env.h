// Environment variables set (or cleared) for one test and put back as they were when
// the Env goes, whatever the test did in between.
#pragma once
#include <stdlib.h>

#include <string>
#include <vector>

namespace zytest {

class Env {
public:
    // value nullptr clears the variable.
    void Set(const char *name, const char *value)
    {
        const char *old = getenv(name);
        saved_.push_back(Saved{name, old ? old : "", old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    Env() = default;
    Env(const Env &) = delete;
    Env &operator=(const Env &) = delete;
    // Newest first, so a variable set twice ends as it was before the first.
    ~Env()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

}  // namespace zytest
