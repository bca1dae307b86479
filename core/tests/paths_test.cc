/*
 * Checks how stored Windows paths become local ones: C:\vak_app stands for the root, existing
 * folders are found whatever their case, and a final separator is kept.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "dbf/tests/testdir.h"

using namespace core;

TEST(Paths, StoredWindowsFoldersMapOntoTheRootWhateverTheirCase) {
    TestDir dir;
    // The capitals on disk differ from those in the stored paths, so the expected results can only
    // come from looking at the real folders.
    std::filesystem::create_directories(dir.path / "Interfa" / "Egresos" / "Input");
    std::filesystem::create_directories(dir.path / "Data");
    Folders f = Folders::fromRoot(dir.path.string());
    EXPECT_EQ(f.data, dir.file("Data") + "/");
    EXPECT_EQ(localPath("C:\\vak_app\\interfa\\egresos\\input", f), dir.file("Interfa/Egresos/Input"));
    EXPECT_EQ(localPath("c:\\VAK_APP\\interfa\\egresos\\input\\", f), dir.file("Interfa/Egresos/Input") + "/");
    // A missing tail keeps its spelling so it can be created.
    EXPECT_EQ(localPath("C:\\vak_app\\interfa\\egresos\\output\\x.dbf", f), dir.file("Interfa/Egresos/output/x.dbf"));
    // A folder outside vak_app is not put under the root; it only loses its drive letter and gets
    // forward slashes.
    EXPECT_EQ(localPath("C:\\QOR\\QORV4\\QORDAT\\", f), "/QOR/QORV4/QORDAT/");
    EXPECT_EQ(resolveNoCase(dir.file("data")), dir.file("Data"));
}
