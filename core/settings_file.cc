/*
 * Saves the report settings as lines of text and brings them back as a usable set. Writing runs
 * every setting through eachSetting and put into one string, which goes to a temporary file that
 * then replaces the target. Reading takes two steps: readSettingsFile turns the lines into typed
 * values by name without judging them, and restoreSettings picks the known names, checks their
 * kind and form, and falls back to defaults. Damaged or absent input therefore ends in default
 * settings, while a failed write throws.
 */
#include "core/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <vector>

#include "core/dates.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/temp_files.h"

namespace core {
namespace {

// Tabs separate the fields and line breaks end the entries, so neither may appear raw in a value.
// The backslash is doubled too, so that a folder such as C:\temp is stored as C:\\temp and its \t
// is not read back as a tab.
std::string escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\\') o += "\\\\";
        else if (c == '\t') o += "\\t";
        else if (c == '\n') o += "\\n";
        else if (c == '\r') o += "\\r";
        else o += c;
    }
    return o;
}

// Undoes escape in one pass from left to right, consuming two characters per escape. A backslash
// before any other character yields that character, and a lone backslash at the end is kept.
std::string unescape(const std::string& s) {
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            o += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            o += s[i];
        }
    }
    return o;
}

void put(std::string& out, const std::string& name, const dbf::Value& v) {
    char kind = v.isText() ? 'C' : v.isNumber() ? 'N' : v.isDate() ? 'D' : 'L';
    std::string value;
    // Whole numbers are written with 0 decimals and others with 6, so 5 is formatted with none and
    // 2.5 with six.
    if (v.isText()) value = escape(v.text());
    else if (v.isNumber()) value = formatNumber(v.number(), v.number() == static_cast<long long>(v.number()) ? 0 : 6);
    else if (v.isDate()) value = formatDate(v.date());
    else value = v.logical() ? "T" : "F";
    out += name + '\t' + kind + '\t' + value + '\n';
}

// The names given here are the keys in the file, and restoreSettings asks for the same ones. A
// setting added or renamed in one place must be changed in the other, or it falls back to its
// default on the next load.
template <typename F>
void eachSetting(ReportSettings& vm, F&& f) {
    f("_vmnivel", vm._vmnivel);
    f("_vmentorno", vm._vmentorno);
    f("_vmcatestablecimiento", vm._vmcatestablecimiento);
    f("_vmservicio", vm._vmservicio);
    f("_vmfechaini", vm._vmfechaini);
    f("_vmfechafin", vm._vmfechafin);
    for (int i = 1; i <= 9; ++i) f("_vmgrupoetareo" + std::to_string(i), vm.grupoEtareo(i));
    f("_vmgrupoetareo", vm._vmgrupoetareo);
    f("_vmgrupoprofesional", vm._vmgrupoprofesional);
    f("_vmpersonal", vm._vmpersonal);
    f("_vmgrupomedicos", vm._vmgrupomedicos);
    f("_vmfinanciador", vm._vmfinanciador);
    f("_vmgrupoetnico", vm._vmgrupoetnico);
    f("_vmetnia", vm._vmetnia);
    f("_vmpathqordat", vm._vmpathqordat);
}

// Each take overload writes to out only when the name is stored with the matching kind. Otherwise
// it returns false and leaves out alone, which is how the defaults of a fresh ReportSettings
// survive.
bool take(const StoredSettings& s, const std::string& name, double& out) {
    auto it = s.find(name);
    if (it == s.end() || !it->second.isNumber()) return false;
    out = it->second.number();
    return true;
}
bool take(const StoredSettings& s, const std::string& name, std::string& out) {
    auto it = s.find(name);
    if (it == s.end() || !it->second.isText()) return false;
    out = it->second.text();
    return true;
}
bool take(const StoredSettings& s, const std::string& name, dbf::Date& out) {
    auto it = s.find(name);
    if (it == s.end() || !it->second.isDate()) return false;
    out = it->second.date();
    return true;
}
bool take(const StoredSettings& s, const std::string& name, bool& out) {
    auto it = s.find(name);
    if (it == s.end() || !it->second.isLogical()) return false;
    out = it->second.logical();
    return true;
}

// A restored code must have its column's width, with no blank in it; else the none value.
void fixedCode(std::string& code, size_t width, const char* none) {
    // With width 2, "7", "7 " and "123" all become the none value, while "07" stays. Only the form
    // is checked, not whether the code exists in a table.
    if (code.size() != width || code.find(' ') != std::string::npos) code = none;
}

// The scope unit holds the codes its level reads, each of its width (directorate,
// network, micro-network 2, establishment 10; department, province, district 2).
bool scopeFits(double level, const std::string& unit) {
    // Fractions such as 2.5 are refused here, so the cast in the switch below loses nothing.
    if (level != static_cast<int>(level) || level < 1 || level > 8) return false;
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t semi = unit.find(';', start);
        // Empty parts keep their place: "15;;01" gives "15", "" and "01", so the second code is
        // part 3. An empty unit gives one empty part.
        f.push_back(unit.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    // Positions count from 1, and outer blanks are ignored: for " 15 " a is 1 and b is 2, which
    // makes width 2. A part that is absent or all blanks fails.
    auto code = [&](size_t n, size_t width) {
        if (n > f.size()) return false;
        std::string c = f[n - 1];
        size_t a = c.find_first_not_of(' '), b = c.find_last_not_of(' ');
        return a != std::string::npos && b - a + 1 == width;
    };
    switch (static_cast<int>(level)) {
    case 1: return code(1, 2) && code(3, 2) && code(5, 2) && code(7, 10);
    case 2: return code(1, 2) && code(3, 2) && code(5, 2);
    case 3: return code(1, 2) && code(3, 2);
    case 4: return code(1, 2);
    // This level needs no code, so the default pair of level 5 and an empty unit fits.
    case 5: return true;
    case 6: return code(1, 2);
    case 7: return code(1, 2) && code(3, 2);
    default: return code(1, 2) && code(3, 2) && code(5, 2);
    }
}

// The bytes of a regular file of at most `limit` bytes; nothing for anything else (a
// device, a FIFO, a folder, a longer file). A FIFO does not hold the open up.
std::optional<std::string> readBoundedFile(const std::string& path, size_t limit) {
    // The type and size are checked on the open descriptor rather than on the path, so the file
    // examined is the very one that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= limit) {
        // Read one byte past the limit: a file that grew meanwhile is refused as well.
        std::string bytes(limit + 1, '\0');
        size_t got = 0;
        for (;;) {
            // The loop ends as soon as got passes the limit, so the length asked for is never 0
            // and a result of 0 really means end of file.
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Only a clean end of file within the limit yields the bytes; a read error gives
                // nothing rather than a partial file.
                if (n == 0 && got <= limit) {
                    bytes.resize(got);
                    out = std::move(bytes);
                }
                break;
            }
            got += static_cast<size_t>(n);
            if (got > limit) break;
        }
    }
    ::close(fd);
    return out;
}

}  // namespace

StoredSettings readSettingsFile(const std::string& path) {
    StoredSettings out;
    const std::optional<std::string> bytes = readBoundedFile(dbf::findNoCase(path).value_or(path), kSettingsFileLimit);
    if (!bytes) return out;
    std::istringstream in(*bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t a = line.find('\t');
        // The kind is exactly one character between two tabs. In the line for _vmnivel with value
        // 5, the first tab is at 8, the kind at 9, the second tab at 10 and the value starts at
        // 11. An empty value is accepted at this point.
        if (a == std::string::npos || line.size() < a + 3 || line[a + 2] != '\t') continue;
        std::string name = line.substr(0, a);
        char kind = line[a + 1];
        std::string value = line.substr(a + 3);
        switch (kind) {
        // When a name occurs twice, the last line with a readable value wins.
        case 'C': out[name] = unescape(value); break;
        case 'N':
            if (auto n = parseNumber(value)) out[name] = *n;
            break;
        case 'D':
            if (auto d = parseDate(value)) out[name] = *d;
            break;
        case 'L':
            if (value == "T" || value == "F") out[name] = value == "T";
            break;
        default: break;
        }
    }
    return out;
}

void writeSettingsFile(const std::string& path, const ReportSettings& vmIn) {
    // A copy is needed because eachSetting takes a non-const reference, as grupoEtareo does not
    // work on a const object.
    ReportSettings vm = vmIn;
    std::string out;
    eachSetting(vm, [&](const std::string& name, const auto& v) { put(out, name, dbf::Value(v)); });
    dbf::TempFile made = dbf::createSiblingTemp(dbf::findNoCase(path).value_or(path));
    const int fd = made.fd;
    const std::string& tmp = made.path;
    // A short write counts as a failure. The target has not been touched by then, so the previous
    // settings remain.
    bool ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    if (!ok) {
        ::close(fd);
        dbf::discardTemp(tmp);
        throw dbf::Error(dbf::ErrorCode::Io, path, "No se pudo grabar el archivo de configuración de reportes");
    }
    try {
        dbf::durableRename(fd, tmp, dbf::findNoCase(path).value_or(path));
    } catch (...) {
        ::close(fd);
        dbf::discardTemp(tmp);
        throw;
    }
    ::close(fd);
}

ReportSettings restoreSettings(const StoredSettings& s, int currentYear) {
    ReportSettings vm;
    bool levelOk = take(s, "_vmnivel", vm._vmnivel);
    bool unitOk = take(s, "_vmentorno", vm._vmentorno);
    // A unit only has meaning for its level, and a take may already have filled one of the two, so
    // both go back to their defaults if either is missing or they do not match.
    if (!levelOk || !unitOk || !scopeFits(vm._vmnivel, vm._vmentorno)) {
        vm._vmnivel = 5;
        vm._vmentorno.clear();
    }
    take(s, "_vmcatestablecimiento", vm._vmcatestablecimiento);
    if (vm._vmcatestablecimiento.size() != 1 || vm._vmcatestablecimiento[0] < '0' || vm._vmcatestablecimiento[0] > '9')
        vm._vmcatestablecimiento = "0";
    take(s, "_vmservicio", vm._vmservicio);
    fixedCode(vm._vmservicio, 6, "000000");
    bool iniOk = take(s, "_vmfechaini", vm._vmfechaini);
    bool finOk = take(s, "_vmfechafin", vm._vmfechafin);
    // Both dates are reset only when one is not a date: a period that spans two years
    // stays, for the reports that count across them or say they cannot.
    bool periodOk = iniOk && finOk && vm._vmfechaini.valid() && vm._vmfechafin.valid();
    if (!periodOk) {
        vm._vmfechaini = {currentYear, 1, 1};
        vm._vmfechafin = {currentYear, 12, 31};
    }
    // The group names are free text and are taken without a check of their form.
    for (int i = 1; i <= 9; ++i) take(s, "_vmgrupoetareo" + std::to_string(i), vm.grupoEtareo(i));
    take(s, "_vmgrupoetareo", vm._vmgrupoetareo);
    take(s, "_vmgrupoprofesional", vm._vmgrupoprofesional);
    fixedCode(vm._vmgrupoprofesional, 2, "00");
    take(s, "_vmpersonal", vm._vmpersonal);
    fixedCode(vm._vmpersonal, 11, "00000000000");
    take(s, "_vmgrupomedicos", vm._vmgrupomedicos);
    take(s, "_vmfinanciador", vm._vmfinanciador);
    fixedCode(vm._vmfinanciador, 2, "00");
    take(s, "_vmgrupoetnico", vm._vmgrupoetnico);
    fixedCode(vm._vmgrupoetnico, 2, "00");
    take(s, "_vmetnia", vm._vmetnia);
    fixedCode(vm._vmetnia, 2, "00");
    take(s, "_vmpathqordat", vm._vmpathqordat);
    return vm;
}

}  // namespace core
