// The application root and its folders, and how stored Windows folders map onto it.
#pragma once

#include <string>
#include <string_view>

namespace core {

// The folders built from the root at start-up; each ends with "/".
struct Folders {
    std::string root;        // _pathraiz
    std::string data;        // _pathdatos: root + "Data/"
    std::string temp;        // root + "Temp/"
    std::string templates;   // root + "Plantillas/"
    std::string images;      // root + "imagen/"
    std::string tramaEgr;    // _pathtramaegr: root + "interfa/egresos/trama/"
    std::string tramaEme;    // _pathtramaeme: root + "interfa/emergencia/trama/"

    static Folders fromRoot(std::string root);
};

// A folder or file as stored by the system ("C:\vak_app\interfa\egresos\input") turned
// into a path on this machine: the "C:\vak_app\" prefix means the root folder, another
// drive letter means "/", and "\" means "/". Existing components are matched without
// regard to letter case.
std::string localPath(std::string_view stored, const Folders& folders);

// The path with each existing component spelled as it is on disk (letter case ignored).
std::string resolveNoCase(const std::string& path);

// Whether the path names an existing folder.
bool isFolder(const std::string& path);

}  // namespace core
