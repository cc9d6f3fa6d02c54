// ZelkorWindowsVault through the engine's file services.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace fake {
namespace {

namespace fs = std::filesystem;
using namespace Zelkor::gde;

std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class VaultTest : public EngineTest {
protected:
    fs::path slot_file(const std::string& slot) const { return vault_dir() / (slot + ".bin"); }
    fs::path temp_file(const std::string& slot) const { return vault_dir() / (slot + ".bin.tmp"); }

    bool save(const std::string& slot, const std::string& value) {
        return vault().call("secure_save", {S(slot), S(value)}).as_bool();
    }
    std::string load(const std::string& slot) {
        const Var v = vault().call("secure_load", {S(slot)});
        EXPECT_TRUE(v.is(TYPE_STRING));
        return v.as_utf8();
    }
    void remove(const std::string& slot) { vault().call("secure_delete", {S(slot)}); }

    void SetUp() override {
        EngineTest::SetUp();
        vault_holder_.emplace("ZelkorWindowsVault");
    }
    void TearDown() override {
        vault_holder_.reset();
        EngineTest::TearDown();
    }

    Instance& vault() { return *vault_holder_; }

    std::optional<Instance> vault_holder_;
};

TEST_F(VaultTest, RefusedSlotNamesTouchNothing) {
    for (const char* slot : {"Probe", "probe.bin", "../refresh", "", "pending "}) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(save(slot, "secret"));
        EXPECT_EQ(load(slot), "");
        remove(slot);
        EXPECT_FALSE(fs::exists(vault_dir()));
    }
}

TEST_F(VaultTest, DeleteRemovesSlotAndTemporaryFile) {
    write_bytes(slot_file("refresh"), {1, 2, 3});
    write_bytes(temp_file("refresh"), {4, 5});
    write_bytes(slot_file("probe"), {6});
    remove("refresh");
    EXPECT_FALSE(fs::exists(slot_file("refresh")));
    EXPECT_FALSE(fs::exists(temp_file("refresh")));
    EXPECT_TRUE(fs::exists(slot_file("probe")));  // other slots stay
}

TEST_F(VaultTest, UnreadableSlotFileLoadsEmptyAndIsRemoved) {
    write_bytes(slot_file("pending"), std::vector<uint8_t>(64, 0x5A));
    EXPECT_EQ(load("pending"), "");
    EXPECT_FALSE(fs::exists(slot_file("pending")));
    // A slot never saved loads empty and creates nothing.
    fs::remove_all(vault_dir());
    EXPECT_EQ(load("probe"), "");
    EXPECT_FALSE(fs::exists(vault_dir()));
}

// A file that could not be read completely is kept; the same bytes read completely are judged
// (these do not unprotect, so they go).
TEST_F(VaultTest, IncompleteReadLeavesTheSlotFileAlone) {
    struct Case {
        const char* what;
        unsigned faults;
        bool kept;
    };
    const Case cases[] = {
        {"open for read", FaultOpenRead, true},
        {"length reads as 0", FaultLengthZero, true},
        {"short read", FaultShortRead, true},
        {"error after the read", FaultReadError, true},
        {"complete read", FaultNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(slot_file("probe"), std::vector<uint8_t>(40, 9));
        engine().faults = c.faults;
        EXPECT_EQ(load("probe"), "");
        engine().faults = FaultNone;
        EXPECT_EQ(fs::exists(slot_file("probe")), c.kept);
    }
}

#if !defined(_WIN32)

// Without the platform's data protection nothing is ever written.
TEST_F(VaultTest, FailsClosedWithoutDataProtection) {
    EXPECT_FALSE(save("refresh", "token-123"));
    EXPECT_FALSE(fs::exists(vault_dir()));
    EXPECT_EQ(load("refresh"), "");
    // A slot file already there is left as it was by a refused save.
    write_bytes(slot_file("probe"), {7, 7, 7});
    EXPECT_FALSE(save("probe", "token-456"));
    EXPECT_EQ(read_bytes(slot_file("probe")), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_FALSE(fs::exists(temp_file("probe")));
}

#else

TEST_F(VaultTest, RoundTripsTexts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"refresh", "token-123"},
        {"pending", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xE7\xA7\x98\xE5\xAF\x86"},
        {"probe", ""},
        {"refresh", std::string(32768, 'a')},
        {"pending", [] { std::string s; for (int i = 0; i < 16384; ++i) s += "\xC3\xA9"; return s; }()},
    };
    for (const auto& [slot, text] : cases) {
        SCOPED_TRACE(slot + " with " + std::to_string(text.size()) + " bytes");
        ASSERT_TRUE(save(slot, text));
        EXPECT_EQ(load(slot), text);
        EXPECT_FALSE(fs::exists(temp_file(slot)));
    }
    // One byte over the limit is refused and the slot keeps its text.
    EXPECT_FALSE(save("refresh", std::string(32769, 'b')));
    EXPECT_EQ(load("refresh"), std::string(32768, 'a'));
}

TEST_F(VaultTest, SlotFileNeverHoldsThePlaintext) {
    const std::string secret = "PLAINTEXT-SECRET-0123456789";
    ASSERT_TRUE(save("refresh", secret));
    const std::vector<uint8_t> file = read_bytes(slot_file("refresh"));
    ASSERT_FALSE(file.empty());
    const std::string bytes(file.begin(), file.end());
    EXPECT_EQ(bytes.find(secret), std::string::npos);
    EXPECT_EQ(bytes.find("PLAINTEXT"), std::string::npos);
    // Damage near the end of the blob (its data and checksum) is detected: the file goes.
    std::vector<uint8_t> damaged = file;
    damaged[damaged.size() - 8] ^= 0xFF;
    write_bytes(slot_file("refresh"), damaged);
    EXPECT_EQ(load("refresh"), "");
    EXPECT_FALSE(fs::exists(slot_file("refresh")));
}

TEST_F(VaultTest, OversizedSlotFileIsRemoved) {
    write_bytes(slot_file("probe"), std::vector<uint8_t>(65537, 1));
    EXPECT_EQ(load("probe"), "");
    EXPECT_FALSE(fs::exists(slot_file("probe")));
}

struct FaultCase {
    const char* what;
    unsigned faults;
    bool temp_left;  // only when the clean-up itself failed
};

TEST_F(VaultTest, FailedSaveNeverLosesOrTearsTheSlotFile) {
    const std::vector<FaultCase> cases = {
        {"open for write", FaultOpenWrite, false},
        {"store", FaultStore, false},
        {"store, no error set", FaultStoreQuiet, false},
        {"store, short and reported as fine", FaultStoreHidden, false},
        {"flush", FaultFlush, false},
        {"rename", FaultRename, false},
        {"rename and clean-up", FaultRename | FaultRemove, true},
        {"store and clean-up", FaultStore | FaultRemove, true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        engine().faults = FaultNone;
        remove("pending");
        ASSERT_TRUE(save("pending", "old value"));
        const std::vector<uint8_t> before = read_bytes(slot_file("pending"));

        engine().faults = c.faults;
        EXPECT_FALSE(save("pending", "new value"));
        engine().faults = FaultNone;

        EXPECT_EQ(read_bytes(slot_file("pending")), before);
        EXPECT_EQ(load("pending"), "old value");
        EXPECT_EQ(fs::exists(temp_file("pending")), c.temp_left);
    }
    // The next save overwrites a temporary file left behind.
    EXPECT_TRUE(save("pending", "newest"));
    EXPECT_FALSE(fs::exists(temp_file("pending")));
    EXPECT_EQ(load("pending"), "newest");
}

// The engine's rename removed the old slot file and then failed: the verified new file is all
// that is left, so it is kept and the next load finishes the move.
TEST_F(VaultTest, RenameThatRemovedTheOldFileKeepsTheNewSecret) {
    ASSERT_TRUE(save("refresh", "old value"));
    engine().faults = FaultRenameAfterRemove;
    EXPECT_FALSE(save("refresh", "new value"));
    engine().faults = FaultNone;
    EXPECT_FALSE(fs::exists(slot_file("refresh")));
    ASSERT_TRUE(fs::exists(temp_file("refresh")));
    EXPECT_EQ(load("refresh"), "new value");
    EXPECT_TRUE(fs::exists(slot_file("refresh")));
    EXPECT_FALSE(fs::exists(temp_file("refresh")));
    EXPECT_EQ(load("refresh"), "new value");
}

// What a crash between the engine's removal of the old file and its move leaves behind: only
// the temporary file. A load takes it (a damaged one is cleared away), and a save moves it into
// place before writing a new temporary file.
TEST_F(VaultTest, InterruptedMoveIsFinished) {
    ASSERT_TRUE(save("pending", "moved"));
    const std::vector<uint8_t> blob = read_bytes(slot_file("pending"));
    struct Case {
        const char* what;
        bool damaged;
        bool then_save;
    };
    for (const Case& c : {Case{"load", false, false}, Case{"damaged", true, false}, Case{"save", false, true}}) {
        SCOPED_TRACE(c.what);
        fs::remove(slot_file("pending"));
        std::vector<uint8_t> tmp = blob;
        if (c.damaged) tmp[tmp.size() - 8] ^= 0xFF;  // in the data and checksum
        write_bytes(temp_file("pending"), tmp);
        if (c.then_save) {
            engine().faults = FaultStoreQuiet;  // the new save fails: the moved secret stays
            EXPECT_FALSE(save("pending", "next"));
            engine().faults = FaultNone;
        }
        EXPECT_EQ(load("pending"), c.damaged ? "" : "moved");
        EXPECT_FALSE(fs::exists(temp_file("pending")));
        EXPECT_EQ(fs::exists(slot_file("pending")), !c.damaged);
        if (!c.damaged) {
            EXPECT_EQ(read_bytes(slot_file("pending")), blob);
        }
    }
}

TEST_F(VaultTest, PtrcallPathMatchesVariantCall) {
    OpaqueString slot("probe");
    OpaqueString value("via ptrcall \xE2\x9C\x93");
    uint8_t ok = 0;
    const void* save_args[2] = {&slot, &value};
    vault().ptrcall("secure_save", save_args, &ok);
    EXPECT_EQ(ok, 1);
    OpaqueString out;
    const void* load_args[1] = {&slot};
    vault().ptrcall("secure_load", load_args, &out);
    EXPECT_EQ(out.utf8(), "via ptrcall \xE2\x9C\x93");
    vault().ptrcall("secure_delete", load_args, nullptr);
    EXPECT_FALSE(fs::exists(slot_file("probe")));
}

#endif

}  // namespace
}  // namespace fake
