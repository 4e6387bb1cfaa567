#pragma once
// A fresh folder for one test, removed with it. Its name is made unique by
// mkdtemp, so tests running at once (ctest -j, the same test twice) never
// share one.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace karvoth::testing {

class TestDir {
public:
    // <temp>/karvoth-<tag>-XXXXXX
    explicit TestDir(const std::string& tag) {
        std::string name =
            (std::filesystem::temp_directory_path() / ("karvoth-" + tag + "-XXXXXX")).string();
        if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a folder " + name);
        path_ = name;
    }
    ~TestDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& part) const { return path_ / part; }

private:
    std::filesystem::path path_;
};

}  // namespace karvoth::testing
