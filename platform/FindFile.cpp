// What both platforms' enumeration (FindFilePosix.cpp, FindFileWin.cpp) does alike.
#include "FindFile.h"

#include "FileUtils.h"

std::string ListedDirectory(const std::string& mask) {
    const std::string dirPart = ExtractFilePath(mask);
    return dirPart.empty() ? "." : dirPart;
}

void TSearchRec::SelectByMask(const std::string& mask) {
    filePart.assign(mask, ExtractFilePath(mask).size());
    everything = filePart == "*.*" || filePart == "*";
}
