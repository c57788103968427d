#include "TrashDirectories.h"

#include "Win32.h"
#include "WinPath.h"

TrashDirectories::TrashDirectories() = default;

bool TrashDirectories::IsTrash(DirRef dir, const std::string& name) const {
    return dir != nullptr && dir->volumeRoot && winpath::IsSystemFolderName(name);
}

bool TrashDirectories::Contains(DirRef dir) const {
    return dir != nullptr && winpath::IsInSystemFolder(Narrow(dir->path));
}
