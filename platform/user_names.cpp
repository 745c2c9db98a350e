#include "platform/user_names.h"

#include <pwd.h>

namespace kivot {

std::string userName(uid_t uid) {
  char buf[4096];
  passwd pw{}, *found = nullptr;
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found) return found->pw_name;
  return "uid " + std::to_string(uid);
}

}  // namespace kivot
