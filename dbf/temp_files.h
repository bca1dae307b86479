// The one owner of temporary files, whatever layer makes them. Their names carry the
// id of the process that made them:
//   <target>.~<pid>_<n>   a file written beside <target>, to be put in its place
//   ~<7 capitals or digits>.tmp   a work file of the temporary folder, whose first five
//                                 characters are the process id in base 36
// The files this process owns go when it ends by exit(), SIGINT or SIGTERM, and those
// of processes that no longer run are removed by the sweeps of files.h.
#pragma once

#include <string>

namespace dbf {

// Takes `path` (made, or about to be made, by this process) into the owner's care: it is
// removed should the process end by exit(), SIGINT or SIGTERM before it is forgotten.
void ownTemp(const std::string& path);
// The file was put in place (or removed): it is no longer the owner's.
void forgetTemp(const std::string& path);
// Removes the file now and forgets it; a missing file is no failure.
void discardTemp(const std::string& path);

// A step that makes a file appear under a name in the owner's care (its creation, its
// rename into place) on any thread: a stop waits for the steps under way before it
// removes the files, and a step begun after a stop never runs.
class TempStep {
public:
    TempStep();
    ~TempStep();
    TempStep(const TempStep&) = delete;
    TempStep& operator=(const TempStep&) = delete;
};

// A temporary file in the owner's care for as long as this object holds it: discarded
// when the object goes, unless released once the file is in place.
class OwnedTemp {
public:
    OwnedTemp() = default;
    explicit OwnedTemp(std::string path);
    // Holds a file already in the owner's care (from createSiblingTemp).
    static OwnedTemp adopt(std::string path);
    ~OwnedTemp();
    OwnedTemp(OwnedTemp&& other) noexcept;
    OwnedTemp& operator=(OwnedTemp&& other) noexcept;
    OwnedTemp(const OwnedTemp&) = delete;
    OwnedTemp& operator=(const OwnedTemp&) = delete;

    const std::string& path() const { return path_; }
    bool empty() const { return path_.empty(); }
    void discard();
    void release();

private:
    std::string path_;
};

// A name for a new work file in the temporary folder `folder` (ending in "/") that no
// file has yet; nothing is created. Empty when none of the names tried is free.
std::string workFileName(const std::string& folder);

// The process id a work file's name carries ("~" + 7 capitals or digits + ".tmp"), or 0.
long workFileOwner(const std::string& name);

// Whether a process of that id runs (ids of 0 and below never do).
bool processRuns(long pid);

}  // namespace dbf
