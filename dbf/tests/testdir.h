// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Each instance owns one directory, whose unique name mkdtemp makes by replacing the X's in place;
// the destructor deletes the whole tree and discards errors.
struct TestDir {
    std::filesystem::path path;
    TestDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vak-test-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TestDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};
