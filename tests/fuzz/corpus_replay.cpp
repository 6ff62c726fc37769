// Runs every input of a corpus folder through the fuzz target once, without
// libFuzzer: the committed seeds (and any finding added to them) stay
// checked by every build. The target aborts at its first finding.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// The target's own start, as libFuzzer would call it, where it has one: it
// may take options of its own out of the command line.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc != 2) {
        fprintf(stderr, "usage: corpus_replay [TARGET OPTIONS] CORPUS_FOLDER\n");
        return 2;
    }
    std::vector<std::string> names;
    DIR *dir = opendir(argv[1]);
    if (!dir) {
        fprintf(stderr, "corpus_replay: cannot read %s\n", argv[1]);
        return 1;
    }
    while (struct dirent *entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string path = std::string(argv[1]) + "/" + name, bytes;
        FILE *f = fopen(path.c_str(), "rb");
        if (!f) {
            fprintf(stderr, "corpus_replay: cannot read %s\n", path.c_str());
            return 1;
        }
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        fclose(f);
        fprintf(stderr, "%s\n", name.c_str());
        LLVMFuzzerTestOneInput((const uint8_t *)bytes.data(), bytes.size());
    }
    printf("%zu inputs, no finding\n", names.size());
    return names.empty() ? 1 : 0;
}
