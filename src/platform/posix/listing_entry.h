#pragma once

namespace kestrova::platform::posix {

enum class EntryKind { File, Folder, Gone };

// What a folder entry counts as, from its d_type where that tells and from
// fstatat otherwise: a link is what it points to, a dangling link a file, and
// an entry removed since the folder was read is Gone.
EntryKind KindOfEntry(int folder_fd, const char* name, unsigned char d_type);

}  // namespace kestrova::platform::posix
