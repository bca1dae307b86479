// The main window's icon, imagen/VAK.ICO, drawn here so the demo root needs no binary file.
#pragma once

#include <string>

namespace demo {

// A 32x32, 32-bit Windows icon file.
std::string vakIcon();

}  // namespace demo
