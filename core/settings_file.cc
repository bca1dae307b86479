#include "core/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/dates.h"
#include "dbf/error.h"
#include "dbf/files.h"

namespace core {
namespace {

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
    if (v.isText()) value = escape(v.text());
    else if (v.isNumber()) value = formatNumber(v.number(), v.number() == static_cast<long long>(v.number()) ? 0 : 6);
    else if (v.isDate()) value = formatDate(v.date());
    else value = v.logical() ? "T" : "F";
    out += name + '\t' + kind + '\t' + value + '\n';
}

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

}  // namespace

StoredSettings readSettingsFile(const std::string& path) {
    StoredSettings out;
    std::ifstream in(dbf::findNoCase(path).value_or(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t a = line.find('\t');
        if (a == std::string::npos || line.size() < a + 3 || line[a + 2] != '\t') continue;
        std::string name = line.substr(0, a);
        char kind = line[a + 1];
        std::string value = line.substr(a + 3);
        switch (kind) {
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
    ReportSettings vm = vmIn;
    std::string out;
    eachSetting(vm, [&](const std::string& name, const auto& v) { put(out, name, dbf::Value(v)); });
    std::string tmp = dbf::siblingTempName(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw dbf::Error(dbf::ErrorCode::Io, path, "No se pudo grabar el archivo de configuración de reportes");
    bool ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    if (!ok) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw dbf::Error(dbf::ErrorCode::Io, path, "No se pudo grabar el archivo de configuración de reportes");
    }
    try {
        dbf::durableRename(fd, tmp, dbf::findNoCase(path).value_or(path));
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    ::close(fd);
}

ReportSettings restoreSettings(const StoredSettings& s, int currentYear) {
    ReportSettings vm;
    bool levelOk = take(s, "_vmnivel", vm._vmnivel);
    bool unitOk = take(s, "_vmentorno", vm._vmentorno);
    if (!levelOk || !unitOk) {
        vm._vmnivel = 5;
        vm._vmentorno.clear();
    }
    take(s, "_vmcatestablecimiento", vm._vmcatestablecimiento);
    take(s, "_vmservicio", vm._vmservicio);
    bool iniOk = take(s, "_vmfechaini", vm._vmfechaini);
    bool finOk = take(s, "_vmfechafin", vm._vmfechafin);
    if (!iniOk || !finOk) {
        vm._vmfechaini = {currentYear, 1, 1};
        vm._vmfechafin = {currentYear, 12, 31};
    }
    for (int i = 1; i <= 9; ++i) take(s, "_vmgrupoetareo" + std::to_string(i), vm.grupoEtareo(i));
    take(s, "_vmgrupoetareo", vm._vmgrupoetareo);
    take(s, "_vmgrupoprofesional", vm._vmgrupoprofesional);
    take(s, "_vmpersonal", vm._vmpersonal);
    take(s, "_vmgrupomedicos", vm._vmgrupomedicos);
    take(s, "_vmfinanciador", vm._vmfinanciador);
    take(s, "_vmgrupoetnico", vm._vmgrupoetnico);
    take(s, "_vmetnia", vm._vmetnia);
    take(s, "_vmpathqordat", vm._vmpathqordat);
    return vm;
}

}  // namespace core
