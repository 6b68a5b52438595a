// Writing files whole: temporary files in the targets' folders, renamed
// once every one of them is complete.
#include "whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pelingar.h"

void check_written(FILE *f, const char *name)
{
    if (std::fflush(f) != 0 || std::ferror(f)) FATAL("Could not write ", name);
}

namespace {

// ".<name>.XXXXXX" in the folder of `path`, as mkstemp wants it.
std::string temp_template(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "." + path + ".XXXXXX";
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
}

mode_t new_file_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// All of `bytes` to `fd`, short writes continued; false with errno set.
bool write_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

// Creates a temporary file beside `f.path` holding f.bytes; its name goes to
// `temp` as soon as it exists, so that it can be removed on failure.
bool write_temp(const out_file_t &f, mode_t mode, std::string &temp)
{
    std::string name = temp_template(f.path);
    const int fd = mkstemp(&name[0]);
    if (fd < 0) return false;
    temp = name;
    if (fchmod(fd, mode) != 0 || !write_all(fd, f.bytes)) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return false;
    }
    return ::close(fd) == 0;
}

}  // namespace

bool write_files_whole(const std::vector<out_file_t> &files, write_failure_t &failure)
{
    std::vector<std::string> temps(files.size());
    auto give_up = [&](size_t k) {
        failure = write_failure_t{files[k].path, std::strerror(errno)};
        for (const std::string &t : temps)
            if (!t.empty()) std::remove(t.c_str());
        return false;
    };
    const mode_t mode = new_file_mode();
    for (size_t k = 0; k < files.size(); k++) {
        if (!write_temp(files[k], mode, temps[k])) return give_up(k);
    }
    for (size_t k = 0; k < files.size(); k++) {
        if (std::rename(temps[k].c_str(), files[k].path.c_str()) != 0) return give_up(k);
        temps[k].clear();
    }
    return true;
}

void write_files_or_fail(const std::vector<out_file_t> &files)
{
    write_failure_t failure;
    if (!write_files_whole(files, failure)) FATAL("Could not write ", failure.path.c_str());
}
