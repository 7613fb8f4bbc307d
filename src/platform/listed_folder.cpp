#include "platform/listed_folder.h"

// What every system does alike; opening, holding and comparing the folder
// are each system's own.
namespace kestrova::platform {

std::shared_ptr<const ListedFolder> ListedFolder::Identity() const {
  std::shared_ptr<ListedFolder> closed(new ListedFolder);
  closed->path_ = path_;
  closed->error_ = error_;
  closed->id_ = id_;
  return closed;
}

std::shared_ptr<const ListedFolder> ListedFolder::Reopen() const {
  std::shared_ptr<const ListedFolder> again = Open(path_);
  if (!ok() || !again->ok()) return again;
  // What is open is compared against what was listed, not against itself.
  auto listed = std::const_pointer_cast<ListedFolder>(again);
  listed->id_ = id_;
  return listed;
}

}  // namespace kestrova::platform
