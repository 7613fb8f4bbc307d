#pragma once

#include <string>

namespace kestrova::platform {

// A FOLDER or FILE named on the command line, as the folder tree takes it.
struct StartPath {
  // The folder in the tree's form: absolute, links resolved, no trailing
  // separator but at a root. For a file, the folder that holds it.
  std::string folder;
  // The file's own name when a file was named (a link: the link's name).
  std::string file_name;
  int error = 0;  // errno of why the path cannot be opened or entered; 0 when it can
  bool neither_folder_nor_file = false;

  bool ok() const { return error == 0 && !neither_folder_nor_file; }
};

// A relative path is taken from the process's current folder. A link that
// leads nowhere counts as a file, as the file list shows it.
StartPath ResolveStartPath(const std::string& path);

// The folder as the journal names it: absolute, links resolved while it
// exists; as given (made absolute) otherwise, so that a run in a folder since
// removed is still found and told.
std::string FolderAsTheJournalNamesIt(const std::string& path);

}  // namespace kestrova::platform
