// Choosing a host: VPC_HOST's name looked up in the table the build wrote.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vpc/hosts/host_table.h"

namespace vpc {

// Walks the table until the entry whose name is null. A null result for "none" means running
// without a host, while an unmatched name never returns: the message built from the same table
// goes to stderr and the process exits with status 2.
std::unique_ptr<Host> make_host(const Settings& settings) {
  if (settings.host == "none") return nullptr;
  for (const HostEntry* entry = kHostTable; entry->name; ++entry)
    if (settings.host == entry->name) return entry->make(settings);
  if (settings.host == "window")
    std::fprintf(stderr, "vpc: this build has no window host (it was built without SDL2): set VPC_HOST to %s\n",
                 host_choices().c_str());
  else
    std::fprintf(stderr, "vpc: unknown host \"%s\": use %s\n", settings.host.c_str(), host_choices().c_str());
  std::exit(2);
}

std::vector<std::string> host_names() {
  std::vector<std::string> names;
  for (const HostEntry* entry = kHostTable; entry->name; ++entry) names.push_back(entry->name);
  // Sorted, so messages don't depend on the table's order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string host_choices() {
  std::string choices;
  for (const std::string& name : host_names()) choices += name + ", ";
  // The last ", " becomes " or ": "headless, window, " turns into "headless, window or ". An empty
  // table skips this, since size() - 2 would wrap around, and gives just "none".
  if (!choices.empty()) choices.replace(choices.size() - 2, 2, " or ");
  return choices + "none";
}

}  // namespace vpc
