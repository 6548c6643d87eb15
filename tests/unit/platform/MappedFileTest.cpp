// Whole files mapped copy-on-write: the block reads as the file with a 0 byte after it, writes
// never reach the file, and a page made the process's own comes into memory alone.
#include "platform/MappedFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ScratchDir {
    std::string path;
    ScratchDir() {
        char name[] = "/tmp/tarvex-mapped-XXXXXX";
        path = mkdtemp(name) ? name : "/tmp";
    }
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The resident and the process's own (anonymous) kilobytes of the mapping that starts at `start`.
std::pair<long, long> ResidentKb(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    char head[32];
    std::snprintf(head, sizeof head, "%lx-", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(start)));
    std::string line;
    bool inside = false;
    long rss = -1, anonymous = -1;
    while (std::getline(smaps, line)) {
        if (line.find('-') < line.find(' ') && line.find(' ') != std::string::npos && std::isxdigit(line[0]))
            inside = line.rfind(head, 0) == 0;
        else if (inside && line.rfind("Rss:", 0) == 0) rss = std::atol(line.c_str() + 4);
        else if (inside && line.rfind("Anonymous:", 0) == 0) anonymous = std::atol(line.c_str() + 10);
    }
    return {rss, anonymous};
}

}  // namespace

TEST(MappedFile, ReadsAsTheFileWithAZeroAfterItAndKeepsWritesToItself) {
    ScratchDir dir;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t length : {size_t(0), size_t(1), page - 1, page, 2 * page + 1}) {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i) bytes[i] = char('a' + i % 26);
        const std::string path = dir.path + "/m" + std::to_string(length) + ".win";
        Put(path, bytes);
        uint32_t size = 7;
        char* block = MapWholeFile(path.c_str(), &size);
        ASSERT_NE(block, nullptr) << length;
        EXPECT_EQ(size, length);
        EXPECT_EQ(std::string(block, length), bytes);
        EXPECT_EQ(block[length], '\0') << length;
        std::memset(block, 'Z', length + 1);
        UnmapWholeFile(block, size);
        EXPECT_EQ(ReadAll(path), bytes) << length;
    }
    for (const std::string& path : {dir.path + "/missing", dir.path, std::string()}) {
        uint32_t size = 7;
        EXPECT_EQ(MapWholeFile(path.c_str(), &size), nullptr) << path;
        EXPECT_EQ(size, 0u);
    }
}

// A record among blobs: the page made one's own is the only one of the file in memory after it
// is read, and it still reads as the file; on ordinary memory the call changes nothing.
TEST(MappedFile, AnOwnedPageComesInAlone) {
    ScratchDir dir;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::string bytes(64 * page, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / page);
    const std::string path = dir.path + "/blobs.win";
    Put(path, bytes);
    (void)ReadAll(path);  // in the page cache, where a read would map the neighbours
    uint32_t size = 0;
    char* block = MapWholeFile(path.c_str(), &size);
    ASSERT_NE(block, nullptr);
    const size_t record = 20 * page + 100;
    OwnMappedPages(block + record, 88);
    EXPECT_EQ(std::string(block + record, 88), bytes.substr(record, 88));
    const auto [rss, anonymous] = ResidentKb(block);
    EXPECT_EQ(rss, long(page / 1024));
    EXPECT_EQ(anonymous, long(page / 1024));
    UnmapWholeFile(block, size);
    EXPECT_EQ(ReadAll(path), bytes);

    std::vector<char> plain(3 * page, 'p');
    OwnMappedPages(plain.data() + page, page);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string(3 * page, 'p'));
}
