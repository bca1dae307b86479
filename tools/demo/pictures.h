// The pictures and icons of the demo root's imagen folder: every file the windows
// name, drawn here as plain artwork (the application's name and version, simple
// toolbar and window icons).
#pragma once

#include <string>
#include <vector>

#include "tools/demo/image_files.h"

namespace demo {

struct Picture {
    std::string file;   // its name in imagen/
    Canvas canvas;      // what it shows
};

// Every picture, in the file format its name says.
const std::vector<Picture>& pictures();
// The file's bytes in the format of its extension.
std::string pictureFile(const Picture& p);

}  // namespace demo
