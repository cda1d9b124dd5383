#pragma once
// A benchmark's own program folder and settings file: a new folder of this run's (mkdtemp), never
// a fixed name in the temp folder that another user could have made first or linked elsewhere.
// ZENTHARION_HOME and ZENTHARION_REGISTRY name it for as long as it lives; it is removed at the end.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace zt::bench {

class TBenchHome {
public:
    explicit TBenchHome(const std::string& tag) {
        std::string pattern = (std::filesystem::temp_directory_path() / ("zt-bench-" + tag + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root_ = pattern;
        ::setenv("ZENTHARION_HOME", root_.c_str(), 1);
        ::setenv("ZENTHARION_REGISTRY", (root_ + "/registry.reg").c_str(), 1);
    }
    ~TBenchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TBenchHome(const TBenchHome&) = delete;
    TBenchHome& operator=(const TBenchHome&) = delete;

    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

} // namespace zt::bench
