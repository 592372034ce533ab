// zyrezc -o OUT [-I DIR]... SOURCES...: compiles resource sources into one resource
// file. Everything is read and checked before anything is written, and the output
// appears whole or not at all: on any error the old output (if any) is left alone.
#include "rezc.h"
#include "zp_resources.h"

#include <cstdio>
#include <cstring>

namespace {

int Usage() {
    fprintf(stderr, "usage: zyrezc -o OUT [-I DIR]... SOURCE...\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string output;
    rezc::Options options;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "-o") == 0) {
            if (++i >= argc) return Usage();
            output = argv[i];
        } else if (strcmp(a, "-I") == 0) {
            if (++i >= argc) return Usage();
            options.includeDirs.push_back(argv[i]);
        } else if (strncmp(a, "-I", 2) == 0) {
            options.includeDirs.push_back(a + 2);
        } else if (a[0] == '-' && a[1] != '\0') {
            return Usage();
        } else {
            sources.push_back(a);
        }
    }
    if (output.empty() || sources.empty()) return Usage();

    std::vector<rezc::Resource> resources;
    if (!rezc::CompileSources(sources, options, &resources)) return 1;

    std::vector<std::vector<unsigned char>> names(resources.size());
    std::vector<ResourceImageEntry> entries(resources.size());
    for (size_t i = 0; i < resources.size(); i++) {
        const rezc::Resource &r = resources[i];
        names[i].push_back((unsigned char)r.name.size());
        names[i].insert(names[i].end(), r.name.begin(), r.name.end());
        entries[i].type = r.type;
        entries[i].id = r.id;
        entries[i].attrs = 0;
        entries[i].name = r.hasName ? names[i].data() : nullptr;
        entries[i].data = r.data.data();
        entries[i].size = (int32_t)r.data.size();
    }
    OSErr err = WriteResourceImage(output.c_str(), entries.data(), (int32_t)entries.size());
    if (err != noErr) {
        if (err == addResFailed)
            fprintf(stderr, "%s: the resources do not fit in one resource file\n", output.c_str());
        else
            fprintf(stderr, "%s: cannot write (status %d)\n", output.c_str(), err);
        return 1;
    }
    return 0;
}
