// What a program asked of the virtual PC (program.h): nothing, until it asks.
#include "vpc/machine/program.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "vpc/hosts/host.h"
#include "vpc/machine.h"

namespace vpc {

namespace {
ProgramOptions asked;
const char* title = nullptr;
}  // namespace

void ask_of_the_machine(const ProgramOptions& options) { asked = options; }

const ProgramOptions& program_options() { return asked; }

void set_program_title(const char* given) { title = given; }

const char* program_title() { return title; }

// The executable's folder, found once; on a page (no /proc) the root of its files.
const char* program_folder() {
  static const std::string folder = [] {
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || binary.empty()) return std::string("/");
    std::string found = binary.parent_path().string();
    return found.empty() || found.back() != '/' ? found + "/" : found;
  }();
  return folder.c_str();
}

}  // namespace vpc
