// An index grown to a gigabyte of whitespace around its few entries, as an
// editor or a script gone wrong can leave it: every command reads it as a stream
// in bounded memory, and remove and import rewrite and extend it whole.
#include <sys/resource.h>
#include <sys/statvfs.h>

#include "tool_support.h"

namespace {

using namespace tooltest;

class BigIndex : public ToolTest {};

// The largest peak resident memory of any child this test has waited for.
double childPeakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The file's size, and its first and last bytes, without reading it whole.
struct Ends {
    off_t size;
    std::string head, tail;
    bool operator==(const Ends& o) const {
        return size == o.size && head == o.head && tail == o.tail;
    }
};
Ends endsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Ends e{static_cast<off_t>(std::filesystem::file_size(path)), std::string(16, '\0'),
           std::string(16, '\0')};
    in.read(&e.head[0], 16);
    in.seekg(-16, std::ios::end);
    in.read(&e.tail[0], 16);
    return e;
}

TEST_F(BigIndex, CommandsStreamAGigabyteIndexInBoundedMemory) {
    constexpr off_t kSpaces = 1024L * 1024 * 1024;
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(shop_.c_str(), &fs), 0);
    // The index and the copy that remove writes beside it.
    const double freeBytes = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
    if (freeBytes < 2.5 * static_cast<double>(kSpaces))
        GTEST_SKIP() << "needs 2.5 GiB free beside the temporary directory, has "
                     << freeBytes / (1024.0 * 1024 * 1024) << " GiB";
    {
        std::ofstream index(shop_ + "/index.txt", std::ios::binary);
        index << "111 222 ";
        const std::string spaces(1 << 20, ' ');
        for (off_t written = 0; written < kSpaces; written += static_cast<off_t>(spaces.size()))
            index.write(spaces.data(), static_cast<std::streamsize>(spaces.size()));
        index << " 333 \n";
        ASSERT_TRUE(index.good());
    }
    for (const char* isbn : {"111", "222", "333"})
        put(isbn, std::string("Book|") + isbn + " 1 2 A B\n");
    const Ends before = endsOf(shop_ + "/index.txt");
    const std::string spacesHead = "111 222 " + std::string(8, ' ');

    Result list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "ISBN  Name      Price  Stock  Author  Publisher\n"
              "111   Book 111  1      2      A       B\n"
              "222   Book 222  1      2      A       B\n"
              "333   Book 333  1      2      A       B\n");
    Result check = run({"check"});
    EXPECT_EQ(check.err, "tavora-shop: 3 books listed, 0 unlisted, 0 problems\n");
    Result exported = run({"export"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find("333,Book 333,1,2,A,B\r\n"), std::string::npos);
    EXPECT_EQ(endsOf(shop_ + "/index.txt"), before) << "a read changed the index";

    // remove takes "222 " out and keeps every other byte.
    Result removed = run({"remove", "-C", shop_, "222"}, false);
    EXPECT_EQ(removed.err, "tavora-shop: 222: removed\n");
    const Ends after = endsOf(shop_ + "/index.txt");
    EXPECT_EQ(after.size, before.size - 4);
    EXPECT_EQ(after.head, "111 " + std::string(12, ' '));
    EXPECT_EQ(after.tail, before.tail);
    EXPECT_FALSE(std::filesystem::exists(shop_ + "/222"));

    // import lists a new book at the end.
    std::string csv =
        beside("new.csv", "isbn,name,price,quantity,author,publisher\n444,New,1,1,A,B\n");
    Result imported = run({"import", csv});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(endsOf(shop_ + "/index.txt").tail, std::string(6, ' ') + " 333 \n444 ");
    EXPECT_EQ(read("444"), "New 1 1 A B\n");

    // Held whole, the index alone would be a gigabyte.
    EXPECT_LT(childPeakMiB(), 64.0);
}

}  // namespace
