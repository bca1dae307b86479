// For tests of the commands that open their workbook: a stand-in for the desktop's
// program, first on PATH while it lives, that notes each file it is given; or none at
// all, as on a machine where nothing opens workbooks.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/tests/testdir.h"

namespace reports::test {

class DesktopStandIn {
public:
    enum class Kind { Opens, Missing };

    explicit DesktopStandIn(Kind kind = Kind::Opens) {
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        if (kind == Kind::Opens) {
            const std::string script = bin_.file("xdg-open");
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << list_ << "'\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            ::setenv("PATH", (bin_.path.string() + ":" + saved_).c_str(), 1);
        } else {
            ::setenv("PATH", bin_.path.string().c_str(), 1);
        }
    }
    ~DesktopStandIn() { ::setenv("PATH", saved_.c_str(), 1); }
    DesktopStandIn(const DesktopStandIn&) = delete;
    DesktopStandIn& operator=(const DesktopStandIn&) = delete;

    // The files it was given, once there are `count` of them or 10 seconds have passed
    // (the opener may leave it running on its own).
    std::vector<std::string> files(size_t count) const {
        std::vector<std::string> out;
        for (int i = 0; i < 500; ++i) {
            out.clear();
            std::ifstream in(list_);
            for (std::string line; std::getline(in, line);) out.push_back(line);
            if (out.size() >= count) break;
            ::usleep(20000);
        }
        return out;
    }

private:
    TestDir bin_;
    std::string list_ = bin_.file("abiertos.txt");
    std::string saved_;
};

}  // namespace reports::test
