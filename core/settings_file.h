// The settings file vak_app.mem: every `_vm` report setting by name with its kind and
// value, one per line as "name<TAB>kind<TAB>value" (kinds C text, N number, D date
// dd-mm-yyyy, L logical T/F), UTF-8, tabs and line breaks escaped.
#pragma once

#include <map>
#include <string>

#include "core/session.h"
#include "dbf/value.h"

namespace core {

using StoredSettings = std::map<std::string, dbf::Value>;

// The longest settings file read: a real one is about 700 bytes.
inline constexpr size_t kSettingsFileLimit = 256 * 1024;

// What the file holds; empty when it does not exist, is not a regular file (a device, a
// FIFO, a folder) or is longer than kSettingsFileLimit. Lines that cannot be read are
// skipped.
StoredSettings readSettingsFile(const std::string& path);
// Writes every setting, replacing the file (through a new file renamed over it).
void writeSettingsFile(const std::string& path, const ReportSettings& vm);

// Takes each stored setting of the right kind; the others keep their defaults, with the
// pairs that belong together (scope level and unit, the two period dates) reset together.
// The period defaults to the current year.
ReportSettings restoreSettings(const StoredSettings& stored, int currentYear);

}  // namespace core
