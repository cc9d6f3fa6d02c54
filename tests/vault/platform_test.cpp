// The protector this build ships: the user-bound system service on Windows (run under Wine by
// the cross build), the refusing one elsewhere.
#include "vault/fakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Zelkor::vault {
namespace {

using testing::Bytes;
using testing::MemoryFiles;
using testing::bytes_of;

// Both paths are written out as literals, so a change of the folder layout or the suffix in the
// vault fails here instead of moving the expectation along with it.
const std::string kRefresh = "user://windows-vault/refresh.bin";
const std::string kRefreshTmp = "user://windows-vault/refresh.bin.tmp";

#ifndef _WIN32

// The saves run first, against an empty file model: that way an empty log and empty maps prove
// that the refusal came before any file step.
TEST(VaultFailClosedProtector, NeverStoresAndClearsWhatItFinds) {
    std::vector<std::string> log;
    MemoryFiles fs{&log};
    Protector& p = platform_protector();

    EXPECT_FALSE(secure_save(fs, p, "refresh", "secret"));
    // An empty text gets no shortcut to success; it is refused like any other.
    EXPECT_FALSE(secure_save(fs, p, "refresh", ""));
    EXPECT_TRUE(log.empty()) << "a refused protection must not reach the files";
    EXPECT_TRUE(fs.files.empty());
    EXPECT_TRUE(fs.dirs.empty());

    // Whatever lies in the folder (say, copied from elsewhere) cannot be opened: load is empty
    // and clears it away.
    fs.dirs.insert("user://windows-vault");
    // The files are put straight into the map, because with this protector no save could produce
    // them. The temporary file has to go as well, not just the slot file.
    fs.files[kRefresh] = bytes_of("secret");
    fs.files[kRefreshTmp] = bytes_of("secret");
    EXPECT_TRUE(secure_load(fs, p, "refresh").empty());
    EXPECT_TRUE(fs.files.empty());

    // The delete takes no protector, so it can clear a slot even on a platform where nothing in it
    // could be opened.
    fs.files[kRefresh] = bytes_of("x");
    fs.files[kRefreshTmp] = bytes_of("y");
    secure_delete(fs, "refresh");
    EXPECT_TRUE(fs.files.empty());

    // The input is a valid single byte, so a bad pointer or length cannot be the reason for the
    // refusal. The blob has to stay null, as a caller must find nothing to read in it.
    ProtectedBlob blob;
    const uint8_t byte = 7;
    EXPECT_FALSE(p.protect(&byte, 1, blob));
    EXPECT_EQ(blob.data, nullptr);
    EXPECT_FALSE(p.unprotect(&byte, 1, blob));
    EXPECT_EQ(blob.data, nullptr);
}

#else

// Copies the blob out so that callers hold plain bytes they can compare and damage. It returns a
// value, and gtest's ASSERT macros work only in void functions, hence EXPECT here and the check
// for an empty blob in the round trip.
Bytes protect_bytes(Protector& p, std::string_view text) {
    ProtectedBlob blob;
    EXPECT_TRUE(p.protect(reinterpret_cast<const uint8_t*>(text.data()), text.size(), blob));
    Bytes out(blob.data, blob.data + blob.size);
    // The copy has to come before this call: release resets the pointer and the size, as the next
    // two lines check.
    p.release(blob);
    EXPECT_EQ(blob.data, nullptr);
    EXPECT_EQ(blob.size, 0u);
    return out;
}

// On failure it returns at once and leaves `text` as it was; on success the plaintext is copied
// before release takes the buffer away.
bool unprotect_bytes(Protector& p, const Bytes& in, std::string& text) {
    ProtectedBlob blob;
    if (!p.unprotect(in.data(), in.size(), blob)) return false;
    text.assign(reinterpret_cast<const char*>(blob.data), blob.size);
    p.release(blob);
    return true;
}

TEST(VaultDpapiProtector, RoundTrips) {
    Protector& p = platform_protector();
    // The last text has 32768 bytes, the largest size secure_save accepts.
    const std::string texts[] = {"refresh-token-0123", "Grüße aus 東京 🥋", "", std::string(32768, 'k')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20) + " (" + std::to_string(text.size()) + " bytes)");
        const Bytes blob = protect_bytes(p, text);
        ASSERT_FALSE(blob.empty());
        // Starts non-empty so that the empty text proves something: had nothing been assigned,
        // "junk" would remain.
        std::string back = "junk";
        ASSERT_TRUE(unprotect_bytes(p, blob, back));
        EXPECT_EQ(back, text);
    }
}

TEST(VaultDpapiProtector, EmptyTextWithoutAnAddressStillWorks) {
    Protector& p = platform_protector();
    ProtectedBlob blob;
    // A default-made string_view has a null pointer and length 0, so this pair can reach a
    // protector that is called directly.
    ASSERT_TRUE(p.protect(nullptr, 0, blob));
    p.release(blob);
}

TEST(VaultDpapiProtector, SameTextGivesDifferentBlobs) {
    Protector& p = platform_protector();
    // Equal secrets cannot be recognised by equal blobs, so a test has to compare the unprotected
    // text instead.
    EXPECT_NE(protect_bytes(p, "same text"), protect_bytes(p, "same text"));
}

TEST(VaultDpapiProtector, DamagedBlobsFail) {
    Protector& p = platform_protector();
    const Bytes good = protect_bytes(p, "a secret that must not come back wrong");
    // Makes the offsets below meaningful: from 121 bytes up, the three-quarter point lies at byte
    // 90 or later and half a blob is still 60 bytes or more.
    ASSERT_GT(good.size(), 120u);
    struct Case {
        const char* name;
        Bytes blob;
    };
    Bytes last = good, middle = good;
    // XOR with a non-zero mask changes the byte whatever it held, so both copies are sure to
    // differ from the good blob by exactly one bit.
    last.back() ^= 0x01;
    middle[good.size() * 3 / 4] ^= 0x80;
    const Case cases[] = {
        {"last byte", last},
        {"late middle byte", middle},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"empty", Bytes{}},
        {"not a blob", bytes_of("plain text is not a protected blob at all")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string back;
        EXPECT_FALSE(unprotect_bytes(p, c.blob, back));
    }
}

TEST(VaultDpapiProtector, SlotFileNeverHoldsThePlaintext) {
    MemoryFiles fs;
    Protector& p = platform_protector();
    const std::string secret = "UNIQUE-PLAINTEXT-MARKER-7f3a9c-Grüße";
    ASSERT_TRUE(secure_save(fs, p, "refresh", secret));
    ASSERT_TRUE(fs.has(kRefresh));
    EXPECT_FALSE(fs.has(kRefreshTmp));
    const Bytes& file = fs.files[kRefresh];
    EXPECT_EQ(std::search(file.begin(), file.end(), secret.begin(), secret.end()), file.end());
    // The 16-byte ASCII start is searched for separately: it would also turn up a plaintext that
    // was cut short or whose non-ASCII end was stored in another encoding.
    const std::string marker = "UNIQUE-PLAINTEXT";
    EXPECT_EQ(std::search(file.begin(), file.end(), marker.begin(), marker.end()), file.end());

    EXPECT_EQ(std::string(secure_load(fs, p, "refresh").view()), secret);

    // A damaged slot file loads empty and is removed.
    fs.files[kRefresh].back() ^= 0x10;
    EXPECT_TRUE(secure_load(fs, p, "refresh").empty());
    EXPECT_FALSE(fs.has(kRefresh));

    // An empty secret and a missing one both load as empty. The file's presence tells them apart:
    // a valid blob of no text stays, while the damaged one above was removed.
    ASSERT_TRUE(secure_save(fs, p, "refresh", ""));
    EXPECT_TRUE(secure_load(fs, p, "refresh").empty());
    EXPECT_TRUE(fs.has(kRefresh));
    secure_delete(fs, "refresh");
    EXPECT_TRUE(fs.files.empty());
}

#endif

}  // namespace
}  // namespace Zelkor::vault
