/*
 * Finds a picture in the images folder whatever the case of its name, and gives an empty path,
 * pixmap or icon when there is none.
 */
#include "app/pictures.h"

#include "dbf/files.h"

namespace app {

QString picturePath(const std::string& imagesFolder, const std::string& file) {
    // The two parts are joined as they stand, so the folder must end in a separator.
    auto found = dbf::findNoCase(imagesFolder + file);
    return found ? QString::fromStdString(*found) : QString();
}

QPixmap picture(const std::string& imagesFolder, const std::string& file) {
    const QString path = picturePath(imagesFolder, file);
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QIcon icon(const std::string& imagesFolder, const std::string& file) {
    const QString path = picturePath(imagesFolder, file);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

}  // namespace app
