/*
 * Builds the application's folders from its root and maps stored Windows paths onto a file system
 * where letter case matters. Both fromRoot and localPath end in resolveNoCase, which looks at the
 * disk, so a result depends on what exists at the time of the call.
 */
#include "core/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace core {
namespace {

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool startsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ::strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

// An empty root becomes "/". The closing "/" is added after resolving, so folders that do not
// exist yet still get their usual form.
Folders Folders::fromRoot(std::string root) {
    if (root.empty() || root.back() != '/') root += '/';
    Folders f;
    f.root = root;
    f.data = resolveNoCase(root + "Data") + "/";
    f.temp = resolveNoCase(root + "Temp") + "/";
    f.templates = resolveNoCase(root + "Plantillas") + "/";
    f.images = resolveNoCase(root + "imagen") + "/";
    f.tramaEgr = resolveNoCase(root + "interfa/egresos/trama") + "/";
    f.tramaEme = resolveNoCase(root + "interfa/emergencia/trama") + "/";
    return f;
}

// A path that exists as written is returned untouched. Otherwise it is rebuilt component by
// component: with "/app/Data" on disk, "/app/data/new.dbf" becomes "/app/Data/new.dbf". Repeated
// slashes shrink to one in the rebuilt path.
std::string resolveNoCase(const std::string& path) {
    if (path.empty() || exists(path)) return path;
    std::string out = path[0] == '/' ? "/" : "";
    size_t pos = path[0] == '/' ? 1 : 0;
    bool lost = false;   // once a component is missing, the rest is kept as written
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (!part.empty()) {
            std::string candidate = out + part;
            // The exact spelling wins over one that differs in case. The flag is set before the
            // folder is searched and cleared only by a match, so an unreadable folder also counts
            // as a miss.
            if (!lost && !exists(candidate)) {
                lost = true;
                if (DIR* d = ::opendir(out.empty() ? "." : out.c_str())) {
                    while (dirent* e = ::readdir(d))
                        if (::strcasecmp(e->d_name, part.c_str()) == 0) {
                            candidate = out + e->d_name;
                            lost = false;
                            break;
                        }
                    ::closedir(d);
                }
            }
            out = candidate;
            if (next < path.size()) out += '/';
        } else if (next < path.size() && !out.empty() && out.back() != '/') {
            out += '/';
        }
        pos = next + 1;
    }
    return out;
}

std::string localPath(std::string_view stored, const Folders& folders) {
    std::string rest;
    std::string base;
    if (startsNoCase(stored, "C:\\vak_app\\") || startsNoCase(stored, "C:/vak_app/")) {
        base = folders.root;
        // 11 is the length of either prefix, its last separator included; the root already ends
        // with "/".
        rest = std::string(stored.substr(11));
    } else if (stored.size() >= 2 && stored[1] == ':') {
        base = "/";
        // Drops the drive letter and colon, then the leading separators, since base supplies the
        // "/": "D:\x\y" becomes "/x/y".
        rest = std::string(stored.substr(2));
        while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
    } else {
        // Without a drive the base stays empty, so a relative path stays relative.
        rest = std::string(stored);
    }
    for (char& c : rest)
        if (c == '\\') c = '/';
    return resolveNoCase(base + rest);
}

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace core
