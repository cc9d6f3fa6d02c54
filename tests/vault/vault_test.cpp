// The vault's file steps over the in-memory seams: what ends up on disk after every fault, the
// size limits, the files a load clears away, and the slot names that must touch nothing.
#include "vault/fakes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zelkor::vault {
namespace {

using testing::Bytes;
using testing::MemoryFiles;
using testing::TestProtector;
using testing::bytes_of;

// Literals again rather than slot_path and temp_path, so the expected log entries do not depend on
// the functions under test.
const std::string kProbe = "user://windows-vault/probe.bin";
const std::string kProbeTmp = "user://windows-vault/probe.bin.tmp";

// Repeats whole units, so the result has unit.size() * times bytes: the two-byte "\xC3\xA9" taken
// 16384 times gives 32768.
std::string repeat(std::string_view unit, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// Copies the text while the temporary SecretBytes is still alive; a view returned from here would
// dangle. A failed load and a stored empty secret both come back as "", so tests that care also
// look at the files.
std::string load_text(MemoryFiles& fs, Protector& p, std::string_view slot) {
    return std::string(secure_load(fs, p, slot).view());
}

// File model and protector write to the same log, which gives one interleaved sequence and lets a
// test check the order between them. The log is declared first because the other two are built
// with its address.
struct Vault : ::testing::Test {
    std::vector<std::string> log;
    MemoryFiles fs{&log};
    TestProtector protector{&log};

    // Runs after each TEST_F, even when an ASSERT ended the body early, so the release, wipe and
    // handle rules hold on the failure paths too. Plain TESTs do not get these checks and repeat
    // the ones they need.
    void TearDown() override {
        EXPECT_EQ(protector.live, 0) << "a protected or plain buffer was never released";
        EXPECT_EQ(protector.released_unzeroed, 0) << "a buffer was released without being wiped";
        // EmptyTextGoesInAsZeroBytesAtAnAddress leans on this line; its own body looks at sizes
        // and files.
        EXPECT_FALSE(protector.saw_missing_input);
        EXPECT_EQ(fs.open_handles, 0);
        EXPECT_EQ(fs.dropped_unclosed, 0);
    }

    // A slot file as a previous save left it, plus the folder it lives in.
    void plant(const std::string& path, Bytes content) {
        // Writing to the maps directly adds nothing to the log. The folder set ignores a second
        // insert and an existing file is replaced, so a loop can plant afresh for each case.
        fs.dirs.insert("user://windows-vault");
        fs.files[path] = std::move(content);
    }
};

TEST(VaultSlots, PathsAndNames) {
    EXPECT_EQ(slot_path("probe"), "user://windows-vault/probe.bin");
    EXPECT_EQ(temp_path("refresh"), "user://windows-vault/refresh.bin.tmp");
    for (std::string_view ok : {"refresh", "pending", "probe"}) EXPECT_TRUE(is_valid_slot(ok)) << ok;
}

// Compares whole logs, so an added, dropped or swapped step fails even if the result on disk is
// the same.
TEST_F(Vault, StepsRunInOrder) {
    ASSERT_TRUE(secure_save(fs, protector, "probe", "s3cret"));
    // Protection comes before the folder is made, so a refusal leaves no trace. The rename is
    // last, after the read-back has succeeded and the blob has been released; until then an
    // earlier slot file is untouched. The number after an opened path is the mode: 2 for writing,
    // 1 for reading.
    const std::vector<std::string> first_save = {
        "protect",
        "mkdir user://windows-vault",
        "exists " + kProbe,
        "exists " + kProbeTmp,  // no slot file: is an interrupted move waiting?
        "open " + kProbeTmp + " 2",
        "store", "flush", "error", "close",
        "open " + kProbeTmp + " 1",  // read back before the rename
        "length", "buffer", "error", "close",
        "release",
        "rename " + kProbeTmp + " " + kProbe,
    };
    EXPECT_EQ(log, first_save);

    log.clear();
    ASSERT_TRUE(secure_save(fs, protector, "probe", "s3cret"));
    std::vector<std::string> next_save = first_save;
    // Index 3 is the look for the temporary file. With a slot file present, the check at index 2
    // already answers the question, so that look is skipped.
    next_save.erase(next_save.begin() + 3);
    EXPECT_EQ(log, next_save);

    log.clear();
    EXPECT_EQ(load_text(fs, protector, "probe"), "s3cret");
    // The file is closed before its bytes go to the protector. As the first open succeeds, there
    // is no look for an interrupted move.
    const std::vector<std::string> load_steps = {
        "open " + kProbe + " 1", "length", "buffer", "error", "close", "unprotect", "release",
    };
    EXPECT_EQ(log, load_steps);

    log.clear();
    // The order matters: a load takes a lone temporary file for an interrupted move and restores
    // it. Were the slot file removed first and the process killed then, a stale temporary file
    // could bring back a secret that was being deleted.
    secure_delete(fs, "probe");
    // The temporary file first; its removal fails (there is none), so look before the slot file.
    EXPECT_EQ(log, (std::vector<std::string>{"remove " + kProbeTmp, "exists " + kProbeTmp,
                                             "remove " + kProbe}));
    EXPECT_TRUE(fs.files.empty());
}

TEST_F(Vault, RoundTripAndReplace) {
    // The empty text sits between longer ones, so the saves cover both shrinking and growing a
    // slot file.
    const std::string texts[] = {"token-1", "Grüße aus 東京 🥋", "", "second value wins"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(secure_save(fs, protector, "refresh", text));
        EXPECT_EQ(load_text(fs, protector, "refresh"), text);
        EXPECT_FALSE(fs.has("user://windows-vault/refresh.bin.tmp"));
    }
    // Four saves to one slot leave one file: each replaced the one before, and no temporary file
    // stayed behind.
    EXPECT_EQ(fs.files.size(), 1u);
    // The file holds only the protector's blob: no header or length of our own.
    EXPECT_EQ(fs.files["user://windows-vault/refresh.bin"].size(),
              std::string("second value wins").size() + TestProtector::kOverhead);
    // Slots are independent.
    ASSERT_TRUE(secure_save(fs, protector, "pending", "other"));
    EXPECT_EQ(load_text(fs, protector, "refresh"), "second value wins");
    EXPECT_EQ(load_text(fs, protector, "pending"), "other");
}

// Every fault of a save, with and without an earlier slot file: that file is never lost or
// half-written, and the temporary file goes away unless its own removal failed.
struct SaveFault {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing and
    // change just the two objects passed in.
    void (*arm)(MemoryFiles&, TestProtector&);
    bool saved;
    // Whether the temporary file is still there right after the faulty save, before the next one
    // overwrites it.
    bool tmp_left;
};

// "remove only" still saves, since a successful save renames its temporary file and removes
// nothing. The last two rows pair a fault with a failing removal, which is how a temporary file
// gets left behind.
const SaveFault kSaveFaults[] = {
    {"none", [](MemoryFiles&, TestProtector&) {}, true, false},
    {"protect", [](MemoryFiles&, TestProtector& p) { p.fail_protect = true; }, false, false},
    {"mkdir result ignored", [](MemoryFiles& f, TestProtector&) { f.fail_mkdir = true; }, true, false},
    {"open for write", [](MemoryFiles& f, TestProtector&) { f.fail_open_write = true; }, false, false},
    {"store", [](MemoryFiles& f, TestProtector&) { f.fail_store = true; }, false, false},
    {"flush", [](MemoryFiles& f, TestProtector&) { f.fail_flush = true; }, false, false},
    {"rename", [](MemoryFiles& f, TestProtector&) { f.fail_rename = true; }, false, false},
    {"remove only", [](MemoryFiles& f, TestProtector&) { f.fail_remove = true; }, true, false},
    {"store, clean-up fails",
     [](MemoryFiles& f, TestProtector&) { f.fail_store = f.fail_remove = true; }, false, true},
    {"rename, clean-up fails",
     [](MemoryFiles& f, TestProtector&) { f.fail_rename = f.fail_remove = true; }, false, true},
};

TEST(VaultSave, FaultsNeverDamageTheSlotFile) {
    for (bool earlier : {true, false}) {
        for (const SaveFault& fault : kSaveFaults) {
            SCOPED_TRACE(std::string(fault.name) + (earlier ? ", earlier file" : ", no earlier file"));
            MemoryFiles fs;
            TestProtector protector;
            // The folder is there beforehand, so the mkdir row tests a failing call and not a
            // missing folder.
            fs.dirs.insert("user://windows-vault");
            if (earlier) {
                // Saved before the fault is armed, so the fault hits just the second save.
                ASSERT_TRUE(secure_save(fs, protector, "probe", "old secret"));
            }
            // A copy, since a reference would follow the map entry through the next save. Without
            // an earlier file the map must not be indexed: operator[] would create an empty slot
            // file and spoil the check for its absence.
            const Bytes old_file = earlier ? fs.files[kProbe] : Bytes{};

            fault.arm(fs, protector);
            EXPECT_EQ(secure_save(fs, protector, "probe", "new secret"), fault.saved);
            EXPECT_EQ(fs.has(kProbeTmp), fault.tmp_left);
            EXPECT_EQ(protector.live, 0);
            EXPECT_EQ(protector.released_unzeroed, 0);
            EXPECT_EQ(fs.open_handles, 0);
            EXPECT_EQ(fs.dropped_unclosed, 0);

            // Disarms everything, so that the loads and the save below show the state the fault
            // left and not the fault itself.
            fs.fail_mkdir = fs.fail_open_write = fs.fail_store = fs.fail_flush = false;
            fs.fail_rename = fs.fail_remove = false;
            protector.fail_protect = false;
            if (fault.saved) {
                EXPECT_EQ(load_text(fs, protector, "probe"), "new secret");
            } else if (earlier) {
                // The bytes are compared before the load, because a load may itself remove or
                // rename files.
                EXPECT_EQ(fs.files[kProbe], old_file);
                EXPECT_EQ(load_text(fs, protector, "probe"), "old secret");
            } else {
                // Checks for the file rather than loading: after "rename, clean-up fails" a
                // verified temporary file remains, and a load could take it for an interrupted
                // move and give the new secret.
                EXPECT_FALSE(fs.has(kProbe));
            }

            // A left-over temporary file is overwritten by the next save and gone afterwards.
            ASSERT_TRUE(secure_save(fs, protector, "probe", "next"));
            EXPECT_FALSE(fs.has(kProbeTmp));
            EXPECT_EQ(load_text(fs, protector, "probe"), "next");
        }
    }
}

TEST(VaultSave, FailedProtectionTouchesNoFile) {
    std::vector<std::string> log;
    MemoryFiles fs{&log};
    TestProtector protector{&log};
    protector.fail_protect = true;
    EXPECT_FALSE(secure_save(fs, protector, "pending", "x"));
    // The blob is handed to release even though protect failed, so a Protector has to accept that
    // call after its own refusal.
    EXPECT_EQ(log, (std::vector<std::string>{"protect", "release"}));
    EXPECT_TRUE(fs.dirs.empty());
    EXPECT_TRUE(fs.files.empty());
}

// Limits count UTF-8 bytes; an over-long text is refused before anything else happens.
TEST_F(Vault, TextSizeLimit) {
    struct Case {
        const char* name;
        std::string text;
        bool saved;
    };
    // The limit is 32768 bytes. 16384 * 2 and 10922 * 3 + 2 both hit it exactly; 8193 * 4 = 32772
    // is over it. Counting characters instead would let the last two rows through, with 16385 and
    // 8193 of them.
    const Case cases[] = {
        {"32768 ASCII bytes", std::string(32768, 'a'), true},
        {"16384 two-byte characters", repeat("\xC3\xA9", 16384), true},
        {"10922 three-byte characters + 2", repeat("\xE6\x9D\xB1", 10922) + "ab", true},
        {"32769 ASCII bytes", std::string(32769, 'a'), false},
        {"16384 two-byte characters + 1", repeat("\xC3\xA9", 16384) + "!", false},
        {"8193 four-byte characters", repeat("\xF0\x9F\xA5\x8B", 8193), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same known file, so a refused text is compared with "kept" and
        // not with what the previous case stored.
        ASSERT_TRUE(secure_save(fs, protector, "probe", "kept"));
        const Bytes before = fs.files[kProbe];
        // The counter runs on across cases and the save above raised it too, so the refusal is
        // checked against this snapshot.
        const int protects = protector.protect_calls;
        log.clear();
        EXPECT_EQ(secure_save(fs, protector, "probe", c.text), c.saved);
        if (c.saved) {
            EXPECT_EQ(load_text(fs, protector, "probe"), c.text);
        } else {
            EXPECT_TRUE(log.empty());
            EXPECT_EQ(protector.protect_calls, protects);
            EXPECT_EQ(fs.files[kProbe], before);
        }
    }
}

TEST_F(Vault, EmptyTextGoesInAsZeroBytesAtAnAddress) {
    // A default-made string_view carries a null pointer. The save has to turn that into zero bytes
    // at a real address before it calls the protector.
    ASSERT_TRUE(secure_save(fs, protector, "probe", std::string_view()));
    EXPECT_EQ(fs.files[kProbe].size(), TestProtector::kOverhead);
    SecretBytes back = secure_load(fs, protector, "probe");
    EXPECT_TRUE(back.empty());
    // Empty is a valid secret: the blob unprotects, so its file must survive the load.
    EXPECT_TRUE(fs.has(kProbe));
}

// Files a load cannot use are removed, with any temporary file beside them.
TEST_F(Vault, UnusableFilesLoadEmptyAndAreRemoved) {
    const Bytes good = protector.seal("a perfectly good secret");
    // Works on a fresh copy each time, so one case's damage does not carry over into `good` or the
    // next case.
    auto damaged = [&](size_t at) {
        Bytes b = good;
        b[at] ^= 0x40;
        return b;
    };
    // A real blob one byte over the file limit: only the size can be the reason to drop it.
    const Bytes oversized = protector.seal(std::string(65537 - TestProtector::kOverhead, 'z'));
    // Guards the arithmetic above: a text of 65537 - kOverhead bytes plus the overhead must land
    // exactly one byte past the limit.
    ASSERT_EQ(oversized.size(), 65537u);
    struct Case {
        const char* name;
        Bytes content;
        // Tells the two ways of rejection apart: an oversized file is dropped on its length alone,
        // while a file within the limit, even an empty one, is judged by the protector.
        bool unprotect_called;
    };
    const Case cases[] = {
        {"middle byte damaged", damaged(good.size() / 2), true},
        {"last byte damaged", damaged(good.size() - 1), true},
        {"truncated", Bytes(good.begin(), good.end() - 3), true},
        {"empty", Bytes{}, true},
        {"foreign bytes", bytes_of("not a protected blob, just some text"), true},
        {"65537 bytes", oversized, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant(kProbe, c.content);
        // The left-over is no valid blob either, so it cannot stand in for the slot file; both
        // have to be gone after one load.
        plant(kProbeTmp, bytes_of("left over"));
        const int unprotects = protector.unprotect_calls;
        EXPECT_TRUE(secure_load(fs, protector, "probe").empty());
        EXPECT_FALSE(fs.has(kProbe));
        EXPECT_FALSE(fs.has(kProbeTmp));
        EXPECT_EQ(protector.unprotect_calls - unprotects, c.unprotect_called ? 1 : 0);
    }
}

TEST_F(Vault, LongDecryptedTextLoadsEmptyAndStays) {
    struct Case {
        size_t text_bytes;
        bool loads;
    };
    // 65536-byte file: the largest that is read at all.
    const Case cases[] = {{32768, true}, {32769, false}, {65536 - TestProtector::kOverhead, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text_bytes);
        const std::string text(c.text_bytes, 'q');
        // Sealed directly, because secure_save would refuse the two longer texts and no such file
        // would come about.
        const Bytes blob = protector.seal(text);
        plant(kProbe, blob);
        EXPECT_EQ(load_text(fs, protector, "probe"), c.loads ? text : std::string());
        // The file stays in all three cases. Its blob is intact and merely holds more text than a
        // load hands out, unlike the damaged files above, which are removed.
        EXPECT_EQ(fs.files[kProbe], blob);
    }
}

TEST_F(Vault, UnopenableFileIsLeftAlone) {
    ASSERT_TRUE(secure_save(fs, protector, "refresh", "abc"));
    // A failed open says nothing about the content, so the load gives empty but must not remove
    // the file; once opening works, the same secret is back.
    fs.fail_open_read = true;
    EXPECT_TRUE(secure_load(fs, protector, "refresh").empty());
    EXPECT_TRUE(fs.has("user://windows-vault/refresh.bin"));
    fs.fail_open_read = false;
    EXPECT_EQ(load_text(fs, protector, "refresh"), "abc");
}

TEST_F(Vault, LoadingANeverSavedSlotCreatesNothing) {
    EXPECT_TRUE(secure_load(fs, protector, "pending").empty());
    // After the failed open the load looks for the slot file and then for a temporary one. With
    // neither there it stops: no unprotect, no removal and no new folder.
    EXPECT_EQ(log, (std::vector<std::string>{"open user://windows-vault/pending.bin 1",
                                             "exists user://windows-vault/pending.bin",
                                             "exists user://windows-vault/pending.bin.tmp"}));
    EXPECT_TRUE(fs.files.empty());
    EXPECT_TRUE(fs.dirs.empty());
}

TEST_F(Vault, DeleteIgnoresFailures) {
    // Runs before any save, so not even the folder exists yet.
    secure_delete(fs, "probe");  // nothing there
    ASSERT_TRUE(secure_save(fs, protector, "probe", "x"));
    fs.fail_remove = true;
    secure_delete(fs, "probe");
    // A delete whose removal fails leaves the secret in place without reporting it here; repeating
    // the call once removal works clears it.
    EXPECT_TRUE(fs.has(kProbe));
    fs.fail_remove = false;
    secure_delete(fs, "probe");
    EXPECT_FALSE(fs.has(kProbe));
}

// Anything but the three names, however close, touches no folder, no file and no protector.
TEST_F(Vault, RefusedSlotNamesTouchNothing) {
    // Fills all three slots, and a temporary file is added next, so a refused name that got mapped
    // to a real one would have something to change.
    for (const char* slot : {"refresh", "pending", "probe"}) ASSERT_TRUE(secure_save(fs, protector, slot, "v"));
    plant(kProbeTmp, bytes_of("tmp"));
    // Copies of the maps, contents included, so an overwritten file is noticed as well as an added
    // or removed one.
    const auto files_before = fs.files;
    const auto dirs_before = fs.dirs;
    // The two strings with an embedded NUL are built with explicit lengths; read as C strings they
    // would end early, the first as the valid "probe". The literal with the Cyrillic letter is
    // split because a hex escape takes in every hex digit after it, and "b" and "e" are hex
    // digits.
    const std::string refused[] = {
        "",
        "Probe",
        "PROBE",
        "probe ",
        " refresh",
        "probe.bin",
        "probe.bin.tmp",
        "../refresh",
        "refresh/../probe",
        "windows-vault/probe",
        "user://windows-vault/probe.bin",
        std::string("probe\0", 6),
        std::string("pen\0ding", 8),
        "pr\xD0\xBE" "be",  // Cyrillic o
        "refresh\\",
    };
    for (const std::string& slot : refused) {
        // PrintToString escapes the NUL, so such names stay distinguishable in a failure message.
        SCOPED_TRACE(::testing::PrintToString(slot));
        EXPECT_FALSE(is_valid_slot(slot));
        // Drops the entries of the setup saves, so that an empty log speaks for this name alone.
        log.clear();
        EXPECT_FALSE(secure_save(fs, protector, slot, "attacker"));
        EXPECT_TRUE(secure_load(fs, protector, slot).empty());
        secure_delete(fs, slot);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(fs.files, files_before);
        EXPECT_EQ(fs.dirs, dirs_before);
    }
}

// Starts without a folder, which the test above cannot do: there the setup saves have already
// created it, and a stray mkdir would not change the set.
TEST(VaultRefused, NoFolderIsCreated) {
    MemoryFiles fs;
    TestProtector protector;
    EXPECT_FALSE(secure_save(fs, protector, "Probe", "x"));
    EXPECT_TRUE(fs.dirs.empty());
    EXPECT_TRUE(fs.files.empty());
    EXPECT_EQ(protector.protect_calls, 0);
}

TEST(VaultSecretBytes, KeepsBytesAcrossGrowthAndMoves) {
    const uint8_t seed[] = {1, 2, 3};
    SecretBytes a(seed, 3);
    // Growing from 3 to 1000 bytes must carry the old content over and fill the new tail with
    // zeros; index 999 checks its far end.
    a.resize(1000);
    ASSERT_EQ(a.size(), 1000u);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(a[999], 0);
    SecretBytes b = std::move(a);
    // The source has to be empty after the move, a state this type promises beyond the unspecified
    // one usual for moved-from objects. The bytes then have a single owner.
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.size(), 1000u);
    b.clear();
    EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace Zelkor::vault
