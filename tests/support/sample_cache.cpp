#include "tests/support/sample_cache.h"

#include <string>
#include <system_error>

#include "sampledisc/sample_disc.h"

#if !defined(_WIN32) && defined(QAR_TEST_CACHE_DIR)
#include <sys/stat.h>
#include <unistd.h>
#define QAR_SAMPLE_CACHE 1
#endif

namespace qar::test {
namespace {

namespace fs = std::filesystem;
using Writer = int (*)(const fs::path&);

#if defined(QAR_SAMPLE_CACHE)

// The cache belongs to one build of the test program: a rebuild may bring
// changed writers, so its size and time name the cache.
std::string BuildKey() {
    struct stat program {};
    if (::stat("/proc/self/exe", &program) != 0) return {};
    return std::to_string(program.st_size) + "-" + std::to_string(program.st_mtim.tv_sec) + "-" +
           std::to_string(program.st_mtim.tv_nsec);
}

// Writes the tree once into the cache, then copies it. Test processes run
// side by side: each writes its tree beside the final name and renames it into
// place, a rename that fails when another process was first, whose tree then
// serves (a folder cannot be renamed over one that holds files).
int FromCache(const fs::path& root, const char* name, Writer write) {
    const std::string key = BuildKey();
    if (key.empty()) return write(root);
    const fs::path base(QAR_TEST_CACHE_DIR);
    const fs::path keyed = base / key;
    const fs::path tree = keyed / name;
    std::error_code error;
    if (!fs::is_directory(tree, error)) {
        fs::create_directories(keyed, error);
        const fs::path part = keyed / (std::string(name) + ".part-" + std::to_string(::getpid()));
        fs::remove_all(part, error);
        if (write(part) != 0) {
            fs::remove_all(part, error);
            return write(root);
        }
        fs::rename(part, tree, error);
        if (error) fs::remove_all(part, error);
        // Trees of earlier builds are of no more use.
        for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
            std::error_code ignored;
            if (entry.path().filename() != key) fs::remove_all(entry.path(), ignored);
        }
    }
    error.clear();
    fs::create_directories(root, error);
    fs::copy(tree, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return error ? -1 : 0;
}

#else

// The Windows suite runs in one process: there is nothing to share.
int FromCache(const fs::path& root, const char*, Writer write) {
    return write(root);
}

#endif

}  // namespace

int CopySampleDisc(const fs::path& root) {
    return FromCache(root, "disc", sample::WriteSampleDisc);
}

int CopySampleFighters(const fs::path& root) {
    return FromCache(root, "fighters", sample::WriteSampleFighters);
}

}  // namespace qar::test
