// Files by device and inode.
#include "file_place.h"

#include <sys/stat.h>

// Stats the path first and, failing that, its folder, because a file not yet created has no inode
// of its own.
file_place_t place_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return file_place_t{true, st.st_dev, st.st_ino, ""};
    const size_t slash = path.rfind('/');
    // Keeps the slash, so "/x" gives the folder "/" rather than an empty path.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (stat(folder.c_str(), &st) != 0) return file_place_t{};
    return file_place_t{true, st.st_dev, st.st_ino, path.substr(slash == std::string::npos ? 0 : slash + 1)};
}
