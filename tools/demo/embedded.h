// The demo schema and catalogue files, compiled into the program.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace demo {

struct EmbeddedFile {
    std::string_view name;   // path under tools/demo, such as "data/cie10.csv"
    std::string_view bytes;
};

std::span<const EmbeddedFile> embeddedFiles();

inline std::optional<std::string_view> embeddedFile(std::string_view name) {
    for (const EmbeddedFile& f : embeddedFiles())
        if (f.name == name) return f.bytes;
    return std::nullopt;
}

}  // namespace demo
