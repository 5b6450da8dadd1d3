// What the programs and the shop tool say of a shop's disk by its kind in the
// mount table: a network disk that keeps every sale is named with the settings
// that keep a sale short, never warned about; one that can lose sales is warned
// about, never praised.
#include <gtest/gtest.h>

#include <string>

#include "bookstore.h"

namespace {

ShopDisk diskOf(const std::string& type, const std::string& options) {
    ShopDisk disk{};
    disk.type = type;
    disk.options = options;
    for (size_t i = 0; i < kDiskKindCount; ++i)
        if (type == kDiskKinds[i].type) disk.kind = &kDiskKinds[i];
    return disk;
}

TEST(DiskKindsTest, CephFSIsNamedAsKeepingEverySaleAndNoOtherDiskIs) {
    struct Case {
        const char* type;
        const char* options;
        bool warned;
        bool keepsEverySale;
    };
    const Case cases[] = {
        {"ceph", "rw,relatime,name=till1,secret=<hidden>,acl", false, true},
        {"fuse.ceph-fuse", "rw,nosuid,nodev,relatime,user_id=0,group_id=0,allow_other", false,
         true},
        {"fuse.glusterfs", "rw,relatime,user_id=0,group_id=0,allow_other", true, false},
        {"ext4", "rw,relatime", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const ShopDisk disk = diskOf(c.type, c.options);
        ASSERT_NE(disk.kind, nullptr);
        EXPECT_EQ(!sharedDiskWarning(disk).empty(), c.warned) << sharedDiskWarning(disk);
        const std::string note = sharedDiskNote(disk);
        if (!c.keepsEverySale) {
            EXPECT_EQ(note, "");
            continue;
        }
        EXPECT_NE(note.find("CephFS (" + std::string(c.type) + ")"), std::string::npos) << note;
        EXPECT_NE(note.find("keeps every sale"), std::string::npos) << note;
        EXPECT_NE(note.find("mds tick interval = 0.1"), std::string::npos) << note;
        EXPECT_NE(note.find("mds scatter nudge interval = 0.1"), std::string::npos) << note;
        EXPECT_NE(note.find("\"client cache size\" in the [client] section"), std::string::npos)
            << note;
    }
}

}  // namespace
