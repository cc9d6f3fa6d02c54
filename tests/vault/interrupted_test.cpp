// A fault or a crash at any file step of a save, a load or a delete: afterwards the old or the
// new secret loads, never nothing. In memory with a fault or a crash at every step, and on disk
// with the process really killed at every step.
#include "vault/fakes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace Zelkor::vault {
namespace {

using testing::Bytes;
using testing::Crash;
using testing::MemoryFiles;
using testing::TestProtector;

const std::string kSlot = "user://windows-vault/refresh.bin";
const std::string kTmp = "user://windows-vault/refresh.bin.tmp";

std::string load_text(FileServices& fs, Protector& p) {
    return std::string(secure_load(fs, p, "refresh").view());
}

// What lies in the folder before the operation.
enum class Start { Nothing, Saved, Interrupted, SavedWithStaleTmp };

// The operation under test and the values a later load may give afterwards.
struct Scenario {
    const char* name;
    Start start;
    enum { Save, Load, Delete } op;
    std::set<std::string> afterwards;
};

const Scenario kScenarios[] = {
    {"save over a saved secret", Start::Saved, Scenario::Save, {"old", "new"}},
    {"first save", Start::Nothing, Scenario::Save, {"", "new"}},
    {"save after an interrupted move", Start::Interrupted, Scenario::Save, {"old", "new"}},
    {"save beside a stale temporary file", Start::SavedWithStaleTmp, Scenario::Save, {"old", "new"}},
    {"load", Start::Saved, Scenario::Load, {"old"}},
    {"load after an interrupted move", Start::Interrupted, Scenario::Load, {"old"}},
    {"delete", Start::Saved, Scenario::Delete, {"old", ""}},
    {"delete beside a stale temporary file", Start::SavedWithStaleTmp, Scenario::Delete, {"old", ""}},
};

// The files as a save of "old" left them; "Interrupted": its move was cut short after the
// engine removed the slot file before that. A stale temporary file: a verified one whose save
// failed at the rename and whose clean-up failed too.
template <class Plant>
void set_up(Start start, TestProtector& protector, Plant plant) {
    switch (start) {
    case Start::Nothing: break;
    case Start::Saved: plant(kSlot, protector.seal("old")); break;
    case Start::Interrupted: plant(kTmp, protector.seal("old")); break;
    case Start::SavedWithStaleTmp:
        plant(kSlot, protector.seal("old"));
        plant(kTmp, protector.seal("stale"));
        break;
    }
}

// Runs the operation; returns what it gave (save: "1"/"0", load: the text, delete: "").
std::string run(const Scenario& sc, FileServices& fs, Protector& p) {
    switch (sc.op) {
    case Scenario::Save: return secure_save(fs, p, "refresh", "new") ? "1" : "0";
    case Scenario::Load: return load_text(fs, p);
    case Scenario::Delete: secure_delete(fs, "refresh"); return "";
    }
    return "";
}

// After the fault: the value that loads is one the scenario allows, a second load agrees, and
// the slot works normally again.
template <class Files>
void check_afterwards(const Scenario& sc, Files& fs, TestProtector& p, const std::string& result,
                      bool crashed) {
    const std::string loaded = load_text(fs, p);
    EXPECT_TRUE(sc.afterwards.count(loaded) != 0) << "loads \"" << loaded << "\"";
    if (!crashed && sc.op == Scenario::Save && result == "1") {
        EXPECT_EQ(loaded, "new");
    }
    if (!crashed && sc.op == Scenario::Load) {
        EXPECT_TRUE(result == "old" || result.empty()) << result;
    }
    EXPECT_EQ(load_text(fs, p), loaded) << "a second load differs";
    ASSERT_TRUE(secure_save(fs, p, "refresh", "next"));
    EXPECT_EQ(load_text(fs, p), "next");
}

TEST(VaultInterrupted, FaultOrCrashAtEveryStep) {
    for (const Scenario& sc : kScenarios) {
        for (bool crash : {false, true}) {
            for (int k = 0;; ++k) {
                std::vector<std::string> log;
                MemoryFiles fs{&log};
                TestProtector protector;
                fs.dirs.insert("user://windows-vault");
                set_up(sc.start, protector, [&](const std::string& path, Bytes b) { fs.files[path] = std::move(b); });

                (crash ? fs.crash_at : fs.fail_at) = k;
                std::string result;
                bool crashed = false;
                try {
                    result = run(sc, fs, protector);
                } catch (const Crash&) {
                    crashed = true;
                }
                if (fs.steps <= k) break;  // the operation no longer reaches step k
                const std::string at = log.empty() ? "?" : log.back();
                SCOPED_TRACE(std::string(sc.name) + (crash ? ", crash at step " : ", fault at step ") +
                             std::to_string(k) + " (" + at + ")");
                ASSERT_EQ(crashed, crash);
                if (!crashed) {
                    EXPECT_EQ(protector.live, 0);
                    EXPECT_EQ(protector.released_unzeroed, 0);
                    EXPECT_EQ(fs.open_handles, 0);
                    EXPECT_EQ(fs.dropped_unclosed, 0);
                }
                fs.fail_at = fs.crash_at = -1;
                check_afterwards(sc, fs, protector, result, crashed);
                EXPECT_FALSE(fs.has(kTmp));
            }
        }
    }
}

// A file that could not be read completely is kept; only a complete one is judged.
TEST(VaultInterrupted, IncompleteReadsKeepTheSlotFile) {
    struct Case {
        const char* step;  // the load step that fails
        int index;         // its place in the load: open, length, buffer, error, close
        bool kept;
    };
    const Case cases[] = {
        {"open", 0, true},
        {"length reads as 0", 1, true},
        {"short read", 2, true},
        {"error after the read", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        MemoryFiles fs;
        TestProtector protector;
        fs.dirs.insert("user://windows-vault");
        fs.files[kSlot] = protector.seal("a good secret");
        fs.fail_at = c.index;
        EXPECT_EQ(load_text(fs, protector), "");
        EXPECT_TRUE(fs.has(kSlot));
        fs.fail_at = -1;
        EXPECT_EQ(load_text(fs, protector), "a good secret");
    }
    // A complete read of bytes that do not unprotect still removes the file.
    MemoryFiles fs;
    TestProtector protector;
    fs.dirs.insert("user://windows-vault");
    fs.files[kSlot] = testing::bytes_of("not a blob");
    EXPECT_EQ(load_text(fs, protector), "");
    EXPECT_FALSE(fs.has(kSlot));
}

// A write the engine reports as fine but that left the file short: reading back catches it,
// the temporary file is never renamed, and the old secret stays.
TEST(VaultInterrupted, UnreportedShortWriteIsNeverRenamed) {
    for (bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "over a saved secret" : "first save");
        std::vector<std::string> log;
        MemoryFiles fs{&log};
        TestProtector protector;
        fs.dirs.insert("user://windows-vault");
        if (earlier) fs.files[kSlot] = protector.seal("old");
        const Bytes before = earlier ? fs.files[kSlot] : Bytes{};
        fs.store_lies = true;
        EXPECT_FALSE(secure_save(fs, protector, "refresh", "new"));
        for (const std::string& entry : log) EXPECT_EQ(entry.rfind("rename", 0), std::string::npos) << entry;
        EXPECT_FALSE(fs.has(kTmp));
        EXPECT_EQ(fs.has(kSlot), earlier);
        if (earlier) {
            EXPECT_EQ(fs.files[kSlot], before);
        }
        fs.store_lies = false;
        EXPECT_EQ(load_text(fs, protector), earlier ? "old" : "");
    }
}

// ---- On disk, with the process killed.

namespace stdfs = std::filesystem;

// The engine's file services over a real folder, with the same remove-then-move rename and
// step numbering as MemoryFiles; `kill_at` ends the process with SIGKILL right before that step.
struct DiskFiles final : FileServices {
    stdfs::path root;
    int steps = 0;
    int kill_at = -1;

    explicit DiskFiles(stdfs::path r) : root(std::move(r)) {}

    void step() {
#if !defined(_WIN32)
        if (steps++ == kill_at) std::raise(SIGKILL);
#else
        ++steps;
#endif
    }
    stdfs::path map(const std::string& p) const { return root / p.substr(std::string("user://").size()); }

    struct File final : FileHandle {
        DiskFiles& fs;
        stdfs::path path;
        std::FILE* f;
        int64_t error = 0;
        File(DiskFiles& owner, stdfs::path p, std::FILE* file) : fs(owner), path(std::move(p)), f(file) {}
        ~File() override {
            if (f != nullptr) std::fclose(f);
        }
        uint64_t get_length() override {
            fs.step();
            std::error_code ec;
            const auto n = stdfs::file_size(path, ec);
            return ec ? 0 : n;
        }
        SecretBytes get_buffer(int64_t length) override {
            fs.step();
            SecretBytes out(static_cast<size_t>(length < 0 ? 0 : length));
            const size_t got = std::fread(out.data(), 1, out.size(), f);
            if (got < out.size()) error = std::ferror(f) ? 14 : kErrFileEof;
            out.resize(got);
            return out;
        }
        bool store_buffer(const uint8_t* d, size_t n) override {
            fs.step();
            const bool ok = std::fwrite(d, 1, n, f) == n;
            if (!ok) error = 13;
            return ok;
        }
        void flush() override {
            fs.step();
            if (std::fflush(f) != 0) error = 13;
        }
        int64_t get_error() override {
            fs.step();
            return error;
        }
        void close() override {
            fs.step();
            if (f != nullptr) std::fclose(f);
            f = nullptr;
        }
    };

    std::unique_ptr<FileHandle> open(const std::string& p, int64_t mode) override {
        step();
        std::FILE* f = std::fopen(map(p).string().c_str(), mode == kModeWrite ? "wb" : "rb");
        if (f == nullptr) return nullptr;
        return std::make_unique<File>(*this, map(p), f);
    }
    bool file_exists(const std::string& p) override {
        step();
        return stdfs::is_regular_file(map(p));
    }
    int64_t make_dir_recursive_absolute(const std::string& p) override {
        step();
        std::error_code ec;
        stdfs::create_directories(map(p), ec);
        return ec ? 20 : 0;
    }
    int64_t rename_absolute(const std::string& from, const std::string& to) override {
        std::error_code ec;
        if (stdfs::exists(map(to))) {
            step();
            stdfs::remove(map(to), ec);
        }
        step();
        stdfs::rename(map(from), map(to), ec);
        return ec ? 1 : 0;
    }
    int64_t remove_absolute(const std::string& p) override {
        step();
        std::error_code ec;
        return stdfs::remove(map(p), ec) ? 0 : 1;
    }
};

TEST(VaultInterrupted, ProcessKilledAtEveryStep) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork; the vault's steps and the file model are the same code on Linux, "
                    "where this runs";
#else
    const stdfs::path base = stdfs::temp_directory_path() /
                             ("zelkor-vault-kill-" + std::to_string(::getpid()));
    for (const Scenario& sc : kScenarios) {
        for (int k = 0;; ++k) {
            stdfs::remove_all(base);
            stdfs::create_directories(base / "windows-vault");
            {
                TestProtector protector;
                set_up(sc.start, protector, [&](const std::string& path, const Bytes& b) {
                    std::ofstream out(base / path.substr(7), std::ios::binary);
                    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
                });
            }
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                DiskFiles fs(base);
                TestProtector protector;
                fs.kill_at = k;
                run(sc, fs, protector);
                ::_exit(0);  // finished before step k
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
            SCOPED_TRACE(std::string(sc.name) + ", killed at step " + std::to_string(k));
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            DiskFiles fs(base);
            TestProtector protector;
            check_afterwards(sc, fs, protector, "", true);
            EXPECT_FALSE(stdfs::exists(fs.map(kTmp)));
        }
    }
    stdfs::remove_all(base);
#endif
}

}  // namespace
}  // namespace Zelkor::vault
