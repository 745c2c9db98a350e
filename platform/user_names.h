#pragma once
// Users by the number the kernel gives them, named as a SysOp knows them.

#include <sys/types.h>

#include <string>

namespace kivot {

// The login name of `uid`, or "uid <n>" for a number no account has.
std::string userName(uid_t uid);

}  // namespace kivot
