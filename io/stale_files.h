#pragma once
#include <filesystem>
#include <string>

namespace tally::io {

// Temporary files and folders carry the tag of the process that made them:
// "<host>-<boot>-<pid>-<start>" (hashes of the host name and of the boot,
// the process id and its start time), so that a later process can tell a
// leftover of a process that no longer runs from the work of a running one,
// also when the process id has been reused since.
const std::string& process_tag();

// The tag of another process, by its id; empty when it cannot be seen.
std::string process_tag_of(long pid);

// Whether the process that made a name with this tag may still run. A name
// made on another host always may: a shared folder is never cleaned of
// another machine's files.
bool tag_owner_may_run(const std::string& tag);

// The tag inside a name "<prefix><tag>-...", or empty when it holds none.
std::string tag_in_name(const std::string& name, const std::string& prefix);

// Removes, in `folder`, the staged outputs (".~tally-<tag>-...") of processes
// that no longer run. Errors are ignored: cleaning never fails an operation.
void remove_stale_staged_files(const std::filesystem::path& folder);

// Hands `folder` on to the process `pid`, which goes on using it after its
// maker has ended: the folder's owner file (kFolderOwnerFile) then names that
// process's tag. False when the process cannot be seen or the file cannot be
// written.
bool hand_folder_on(const std::filesystem::path& folder, long pid);

// Removes, in `folder`, the folders "<prefix><tag>-..." of processes that no
// longer run, with all they hold (never through a link). A folder handed on
// stays while the process it was handed to may run. Errors are ignored.
void remove_stale_folders(const std::filesystem::path& folder, const std::string& prefix);

// Removes, in the temporary folder, the engine's spill folders
// ("tally-engine-<tag>-...") of processes that no longer run.
void remove_stale_spill_folders(const std::filesystem::path& temp_folder);
void remove_stale_spill_folders();

inline constexpr const char* kStagedFilePrefix = ".~tally-";
inline constexpr const char* kSpillFolderPrefix = "tally-engine-";
inline constexpr const char* kFolderOwnerFile = ".tally-owner";

} // namespace tally::io
