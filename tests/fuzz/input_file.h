// For loaders that take a file name: each fuzz input is written to one file per
// process, in /dev/shm when there is one (so runs do not wear a disk), and removed
// when the process ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& fuzz_input_file(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
    std::string p = std::string(dir) + "/pds-fuzz-" + std::to_string(getpid()) + ".bin";
    static std::string for_cleanup;
    for_cleanup = p;
    std::atexit([] { unlink(for_cleanup.c_str()); });
    return p;
  }();
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) std::abort();
  if (size && std::fwrite(data, 1, size, fp) != size) std::abort();
  if (std::fclose(fp) != 0) std::abort();
  return path;
}
