// Entry point: the folder the program starts in is its root folder.
#include <QApplication>
#include <QMessageBox>

#include <filesystem>

#include "app/program.h"
#include "core/paths.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The working directory counts, not the executable's own folder, so whatever launches the
    // program has to set it.
    core::Folders folders = core::Folders::fromRoot(std::filesystem::current_path().string());
    // Without the data folder no Program is built: the message shows the path tried and the
    // process ends with 1.
    if (!std::filesystem::is_directory(folders.data)) {
        QMessageBox::critical(nullptr, QString::fromUtf8("Aplicativo VAKO"),
                              QString::fromUtf8("No se encuentra la carpeta de datos: %1")
                                  .arg(QString::fromStdString(folders.data)));
        return 1;
    }
    Program program(folders);
    return program.run();
}
