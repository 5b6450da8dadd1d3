// The shop lock of a program that only looks: the lock file opened read-only,
// never created.
#include "looklock.h"

#include <fcntl.h>

#include <cerrno>

ShopLookLock::ShopLookLock() {
    // A read-only descriptor takes an flock just as well.
    file_ = shopfile::Descriptor(shopfile::openShopFile(shopfile::kLockName, O_RDONLY, false));
    if (!file_.valid()) {
        held_ = errno == ENOENT;
        return;
    }
    held_ = shopfile::lockWithin(file_.get(), shopfile::kLockWaitMillis);
}
