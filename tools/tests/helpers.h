// Shared by the tools tests: scratch folders and reading built tables.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/record.h"
#include "dbf/table.h"

namespace demo::test {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("vak_tools_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string str() const { return path_.string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::vector<dbf::Record> load(const std::string& dataDir, const std::string& table) {
    dbf::Table t = dbf::Table::open(dataDir + "/" + table + ".dbf", dbf::Access::ReadOnly);
    return t.readAll();
}

// A text column without its trailing blanks.
inline std::string txt(const dbf::Record& r, const char* column) {
    std::string s = r.text(column);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline int num(const dbf::Record& r, const char* column) { return static_cast<int>(r.number(column)); }

}  // namespace demo::test
