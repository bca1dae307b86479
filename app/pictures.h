// The pictures and icons of the root's imagen folder, found without regard to letter
// case. A missing or unreadable file gives an empty picture: the window shows without it.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <string>

namespace app {

// The file's path, or "" when the folder does not hold it.
QString picturePath(const std::string& imagesFolder, const std::string& file);
QPixmap picture(const std::string& imagesFolder, const std::string& file);
QIcon icon(const std::string& imagesFolder, const std::string& file);

}  // namespace app
