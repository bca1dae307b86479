// File helpers the engine and the layers above share: case-blind lookup, durable renames.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dbf {

// The path of an existing file whose last component matches the given one without
// regard to letter case (exact spelling first). Empty when none exists.
std::optional<std::string> findNoCase(const std::string& path);

// A fresh name beside `path` (`path`.~<pid>_<n>) for a table that Table::create makes and
// that is then renamed over `path`: create never follows a link planted under a name.
// A file opened under such a name by the caller itself comes from createSiblingTemp.
std::string siblingTempName(const std::string& path);

// A new file beside `path` that will be renamed over it.
struct TempFile {
    int fd = -1;
    std::string path;
};

// Creates the file under a fresh name (`path`.~<pid>_<n>): never one that exists, and a
// link planted under that name is not followed; another name is tried instead. It gets
// the permissions of the file now at `path` (a rewrite keeps them, whatever the umask),
// or `mode` less the umask when there is none. It is in the care of the temporary files'
// owner (temp_files.h) until durableRename or replaceTogether puts it in place.
TempFile createSiblingTemp(const std::string& path, int mode = 0644);

// Removes the unfinished files that stopped processes left beside `path`
// (createSiblingTemp names, and what libzip and earlier versions' workbooks wrote beside
// their files, of processes that no longer run), and finishes the replacements of notes
// whose writers are gone (see replaceTogether). A file a note names is left to it.
// Returns how many were removed.
int removeStaleTemps(const std::string& path);
// The same for every file of the folder.
int removeStaleTempsIn(const std::string& folder);
// The same for the temporary folder, its work files (temp_files.h) included.
int removeStaleWorkFiles(const std::string& folder);

// Flushes a file and renames it over the target, then flushes the folder, so the
// target is either the old file or the complete new one.
void durableRename(int fd, const std::string& from, const std::string& to);
// The same for a file that is not open.
void durableRename(const std::string& from, const std::string& to);

// Flushes a file and gives it the name `to` in one step that never replaces a file nor
// leaves `to` empty or partial (a rename that refuses an existing name, or a link). False,
// and nothing changed, when `to` exists.
bool durablePublishNew(int fd, const std::string& from, const std::string& to);

// One flushed temporary file (createSiblingTemp) and the file it replaces; without
// `from`, a file to remove.
struct Move {
    std::string from, to;
};

// Flushes the files and renames them over theirs as one step, then removes the files to
// remove, so that a crash at any moment leaves all of them old or all of them new: a note
// naming the moves (`note`) is flushed first and removed last, and a replacement it names
// that a stopped process left half done is finished by finishReplace. Every `from` lies in
// the note's folder; a target may lie in another folder of the same disk. `committed`
// turns true once the note is in place: from then on the new files belong to the note,
// and a failure must leave them where they are.
void replaceTogether(const std::vector<Move>& moves, const std::string& note, bool& committed);

// The note of a table's replacements: the table's path with ".~replace".
std::string replaceNoteOf(const std::string& tablePath);

// Finishes the replacement a note names when its writer is gone (a writer holds a lock
// on its note until it removes it): the files still beside their targets are renamed
// over them, the files to remove go, then the note goes. False when there is no note,
// its writer still runs, or it removes files or reaches into another folder and another
// user wrote it; throws Error when there is one that cannot be finished (a folder
// without write access).
bool finishReplace(const std::string& note);

}  // namespace dbf
