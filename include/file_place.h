// Telling files apart by what they are, not by how they are named.
#pragma once

#include <sys/types.h>

#include <string>

// Where a path would be written: the file itself (device and inode) when it
// exists, else its name in its folder, so that another path to the same
// file ("x", "./x", a link) is the same place, before and after it exists.
struct file_place_t {
    bool known = false;  // false: neither the file nor its folder exists
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;  // empty for an existing file
    bool same(const file_place_t &o) const
    {
        return known && o.known && dev == o.dev && ino == o.ino && name == o.name;
    }
};

file_place_t place_of(const std::string &path);
