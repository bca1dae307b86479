// Errors raised by the table engine. Every message is in Spanish and names the file.
#pragma once

#include <stdexcept>
#include <string>

namespace dbf {

enum class ErrorCode {
    NotFound,       // the file does not exist
    Io,             // a read or write of the operating system failed
    Damaged,        // not a dBase table, or a header that contradicts the file
    CodePage,       // a code page the engine does not know, or text it cannot hold
    InUse,          // exclusive use refused while another holder has the table
    ValueTooWide,   // a value that does not fit its column
    BadValue,       // a value of the wrong kind for its column (or an invalid date)
    NoSuchField,    // a column name the table does not have
    NoSuchRecord,   // a record number beyond the table
    ReadOnly,       // a write through a table opened read-only
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, std::string path, const std::string& message)
        : std::runtime_error(message + (path.empty() ? std::string() : " (" + path + ")")),
          code_(code), path_(std::move(path)) {}
    ErrorCode code() const { return code_; }
    const std::string& path() const { return path_; }

private:
    ErrorCode code_;
    std::string path_;
};

// What a system error number means, said in Spanish for the user: a full disk, a missing
// permission, a read-only disk, a missing file... Never the system's English text.
std::string systemReason(int err);

}  // namespace dbf
