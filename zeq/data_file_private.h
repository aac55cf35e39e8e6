// Opening a data file for reading, as the library's loaders of fonts, pictures and sprite
// files do. The library's own.
#pragma once

#include <sys/stat.h>  // fstat: a directory in place of a data file

#include <cstdio>

// A data file opened for binary reading, or none. The C library opens a directory as well,
// and then fails every read (setting the stream's error indicator); a directory is no data
// file, so it counts as not opened.
inline FILE* __zeq_open_data_file(const char* path) {
  FILE* fp = std::fopen(path, "rb");
  struct stat info;
  if (fp && fstat(fileno(fp), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(fp);
    return nullptr;
  }
  return fp;
}
