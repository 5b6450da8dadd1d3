// The shop lock as a program that only looks at the shop takes it (check): the
// lock file is opened as it is and never made, so that looking changes nothing.
#pragma once

#include "lockfile.h"

// An exclusive lock on the shop's lock file for the scope's lifetime, taken within
// the programs' wait. A shop with no lock file has had no change made under the
// lock yet: held() is true, with nothing locked. held() is false when another
// program kept the lock for all the wait or the file could not be opened.
class ShopLookLock {
public:
    ShopLookLock();
    ShopLookLock(const ShopLookLock&) = delete;
    ShopLookLock& operator=(const ShopLookLock&) = delete;

    bool held() const { return held_; }

private:
    shopfile::Descriptor file_;
    bool held_ = false;
};
