// Starting programs and opening documents, standing in for the shell's "open" verb.
//
// A started program is detached: it runs in a session of its own and is never left
// as a zombie of the caller; the caller does not wait for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Starts `executable` with `arguments` (each one argument, passed unchanged). False
// when it could not be started (missing, not executable).
bool program_start(const std::filesystem::path& executable,
                   const std::vector<std::string>& arguments);

// Opens a document with the desktop's default application (xdg-open). False when
// xdg-open itself could not be started; whether the document exists is its business.
bool document_open(const std::filesystem::path& document);

}  // namespace platform
