// Deleting a file as the desktop's file managers do: it goes to the trash
// of the freedesktop.org trash specification, from where the user can put
// it back. The home trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash) takes files of its own file system; a file on
// another one goes to the trash at the top of that file system
// ($topdir/.Trash/$uid when an administrator made .Trash, else
// $topdir/.Trash-$uid). Each trashed file has a record in info/ of where it
// came from and when it was trashed. Only where no trash can be had on the
// file's own file system is the file removed for good; nothing is ever
// copied across file systems.
//
// Only the file named is touched: a symbolic link goes to the trash itself,
// never what it points to, and a directory is refused.
#pragma once

#include <string>

enum class DeleteOutcome { Trashed, Removed, Failed };

struct DeleteResult {
    DeleteOutcome Outcome = DeleteOutcome::Failed;
    int Error = 0;                 // errno when Failed
    std::string TrashedAs;         // the file's path inside the trash when Trashed
};

DeleteResult MoveFileToTrash(const std::string& path);

// The home trash's folder as the environment gives it (it may not exist yet).
std::string HomeTrashDirectory();
