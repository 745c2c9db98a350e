#include "door/share_rules.h"

#include "files/file_system.h"

namespace kivot::door {

ShareRules shareRulesFor(ShareSetting setting, const std::vector<SharedDirectory>& directories) {
  ShareRules rules;
  std::string found;
  bool sharedFound = false;
  for (const SharedDirectory& d : directories) {
    std::optional<files::FileSystem> fs = files::fileSystemOf(d.dosPath);
    sharedFound = sharedFound || (fs && fs->shared());
    found += " " + std::string(d.label) + "=" + (fs ? fs->name : std::string("unknown"));
  }
  rules.network = setting == ShareSetting::Network || (setting == ShareSetting::Auto && sharedFound);
  rules.description = std::string("rules=") + (rules.network ? "network" : "local") + found;
  if (setting != ShareSetting::Auto) rules.description += " (KIVOT_FS)";
  rules.description += rules.network ? " leases=off look=1s" : " leases=on";
  return rules;
}

}  // namespace kivot::door
