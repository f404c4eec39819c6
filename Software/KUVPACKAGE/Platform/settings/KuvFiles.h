#pragma once
// How the programs make their own files and folders in places that other local users may reach
// (the data directory, the folder beside it, the logs and INI files in it): never through a
// symbolic link that someone planted there, and never readable or writable by more people than
// the installation says. Files are made 0600 and folders 0700; when the platform configuration
// names a group ([Files] Group), 0660 and 0770 and owned by that group, so that programs run by
// several users of that group can share them.

#include <QString>

#include <sys/types.h>

namespace KuvFiles {

// The modes for new files and folders, and the group they get ((gid_t)-1: none configured).
mode_t FileMode();
mode_t FolderMode();
gid_t Group();

// Opens a file of ours like open(2) without following a symbolic link (errno ELOOP then). A file
// that O_CREAT makes gets FileMode and the group whatever the umask; an existing file keeps its
// own. Returns the descriptor (close-on-exec) or -1 with errno set.
int Open(const QString &path, int flags);
// The same for a name inside the folder of a descriptor (AT_FDCWD: the working directory).
int OpenAt(int folderFd, const QString &name, int flags);

// Makes a folder of ours with its missing parents (FolderMode, the group); an existing folder is
// left as it is. False, with the reason in *error, when it cannot be made or when the folder is a
// symbolic link.
bool MakeFolder(const QString &path, QString *error = nullptr);

// True when the path itself is a symbolic link (the link is not followed).
bool IsLink(const QString &path);

// The message for a link found where a file or folder of ours should be.
QString LinkRefused(const QString &path);

// Where the path component "data" (any case) starts in a path with '/' separators: the index of
// the separator before it, or -1 when no whole component is called so ("/database" is not).
int DataComponent(const QString &path);

} // namespace KuvFiles
