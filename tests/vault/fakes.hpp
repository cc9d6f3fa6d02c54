#pragma once
// In-memory stand-ins for the vault's two seams. Both write every call into one shared log so
// tests can check the order of steps, and both can be told to fail at any step.
#include "vault/vault.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Zelkor::vault::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Thrown by a file step the test chose as the moment the process dies: the files stay as that
// step found them.
struct Crash {};

// Files behave like the engine's on Windows: opening for write truncates at once, writes go
// straight to the file, a file with an open handle cannot be renamed, a file can only be
// created inside an existing folder, and a rename onto an existing file removes that file
// first and then moves (two steps, with room for a failure or a crash in between).
//
// Every file call is one numbered step (the rename onto an existing file two); `fail_at` makes
// that step fail the way the engine's does, quietly where the engine is quiet, and `crash_at`
// stops the process right before it.
struct MemoryFiles final : FileServices {
    std::map<std::string, Bytes> files;
    std::set<std::string> dirs;
    std::vector<std::string>* log = nullptr;

    bool fail_mkdir = false;
    bool fail_open_write = false;
    bool fail_store = false;   // writes half the bytes, then reports an error
    bool fail_flush = false;
    bool fail_rename = false;
    bool fail_remove = false;
    bool fail_open_read = false;
    bool store_lies = false;  // writes half the bytes and reports success: only reading back shows it

    int steps = 0;  // file steps taken so far
    int fail_at = -1;
    int crash_at = -1;

    int open_handles = 0;
    int dropped_unclosed = 0;  // handles destroyed without close()

    explicit MemoryFiles(std::vector<std::string>* shared_log = nullptr) : log(shared_log) {}

    void note(std::string entry) {
        if (log != nullptr) log->push_back(std::move(entry));
    }
    // Counts one step; true when it is the one to fail.
    bool step() {
        const int n = steps++;
        if (n == crash_at) throw Crash{};
        return n == fail_at;
    }

    static std::string parent_of(const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }

    struct Handle final : FileHandle {
        MemoryFiles& fs;
        std::string path;
        int64_t mode;
        int64_t error = 0;
        size_t pos = 0;
        bool closed = false;

        Handle(MemoryFiles& owner, std::string p, int64_t m) : fs(owner), path(std::move(p)), mode(m) {
            ++fs.open_handles;
        }
        ~Handle() override {
            fs.handles.erase(std::find(fs.handles.begin(), fs.handles.end(), this));
            if (!closed) {
                ++fs.dropped_unclosed;
                --fs.open_handles;
            }
        }
        uint64_t get_length() override {
            fs.note("length");
            if (fs.step()) return 0;  // a length that reads as 0
            return fs.files[path].size();
        }
        SecretBytes get_buffer(int64_t length) override {
            fs.note("buffer");
            const bool short_read = fs.step();
            const Bytes& content = fs.files[path];
            const size_t want = length < 0 ? 0 : static_cast<size_t>(length);
            const size_t left = content.size() - std::min(pos, content.size());
            size_t n = std::min(want, left);
            if (n < want) error = kErrFileEof;
            if (short_read) n /= 2;  // and no error: the engine need not notice
            SecretBytes out(content.data() + pos, n);
            pos += n;
            return out;
        }
        bool store_buffer(const uint8_t* d, size_t n) override {
            fs.note("store");
            const bool quiet_failure = fs.step();
            Bytes& content = fs.files[path];
            if (mode != kModeWrite) {
                error = 1;
                return false;
            }
            if (fs.fail_store) {
                content.insert(content.end(), d, d + n / 2);
                error = 1;
                return false;
            }
            if (quiet_failure || fs.store_lies) {  // half the bytes land, and no error is set
                content.insert(content.end(), d, d + n / 2);
                return fs.store_lies;
            }
            content.insert(content.end(), d, d + n);
            return true;
        }
        void flush() override {
            fs.note("flush");
            if (fs.step() || fs.fail_flush) error = 1;
        }
        int64_t get_error() override {
            fs.note("error");
            if (fs.step()) return 14;
            return error;
        }
        void close() override {
            fs.note("close");
            fs.step();  // nothing to fail; a crash before it still leaves the file as written
            if (!closed) {
                closed = true;
                --fs.open_handles;
            }
        }
    };

    bool is_open(const std::string& path) const {
        return std::any_of(handles.begin(), handles.end(),
                           [&](const Handle* h) { return h->path == path && !h->closed; });
    }

    std::unique_ptr<FileHandle> open(const std::string& path, int64_t mode) override {
        note("open " + path + " " + std::to_string(mode));
        if (step()) return nullptr;
        if (mode == kModeWrite) {
            if (fail_open_write || dirs.count(parent_of(path)) == 0) return nullptr;
            files[path].clear();
        } else if (mode == kModeRead) {
            if (fail_open_read || files.count(path) == 0) return nullptr;
        } else {
            return nullptr;
        }
        auto h = std::make_unique<Handle>(*this, path, mode);
        handles.push_back(h.get());
        return h;
    }

    bool file_exists(const std::string& path) override {
        note("exists " + path);
        if (step()) return false;  // could not look
        return files.count(path) != 0;
    }

    int64_t make_dir_recursive_absolute(const std::string& path) override {
        note("mkdir " + path);
        if (step() || fail_mkdir) return 1;
        for (std::string p = path; !p.empty() && p.back() != '/' && p.back() != ':'; p = parent_of(p))
            dirs.insert(p);
        return 0;
    }

    int64_t rename_absolute(const std::string& from, const std::string& to) override {
        note("rename " + from + " " + to);
        if (fail_rename || files.count(from) == 0 || is_open(from) || is_open(to)) {
            step();
            return 1;
        }
        if (files.count(to) != 0) {
            if (step()) return 1;
            files.erase(to);
        }
        if (step()) return 1;  // the old file may already be gone
        files[to] = std::move(files[from]);
        files.erase(from);
        return 0;
    }

    int64_t remove_absolute(const std::string& path) override {
        note("remove " + path);
        if (step() || fail_remove || files.count(path) == 0 || is_open(path)) return 1;
        files.erase(path);
        return 0;
    }

    bool has(const std::string& path) const { return files.count(path) != 0; }

    // Live handles (not owned), so a rename or remove can see a file that is still open.
    std::vector<Handle*> handles;
};

// A reversible, checked transform with the protector's ownership rules. Not protection: it only
// lets the file-step logic be tested where the platform service is missing.
//   blob = "ZTP1" | nonce (4) | plain ^ keystream(nonce) | checksum (8)
struct TestProtector final : Protector {
    std::vector<std::string>* log = nullptr;
    bool fail_protect = false;
    bool fail_unprotect = false;

    int protect_calls = 0;
    int unprotect_calls = 0;
    int live = 0;               // blobs handed out and not yet released
    int released_unzeroed = 0;  // blobs whose bytes were not wiped by the caller before release
    bool saw_missing_input = false;
    uint32_t nonce = 0x1234u;

    explicit TestProtector(std::vector<std::string>* shared_log = nullptr) : log(shared_log) {}
    ~TestProtector() override {
        for (uint8_t* p : outstanding) delete[] p;  // left by a simulated crash
    }
    TestProtector(const TestProtector&) = delete;
    TestProtector& operator=(const TestProtector&) = delete;

    static constexpr size_t kHeader = 8;
    static constexpr size_t kTrailer = 8;
    static constexpr size_t kOverhead = kHeader + kTrailer;

    static uint8_t key_at(uint32_t n, size_t i) {
        uint32_t x = n * 2654435761u + static_cast<uint32_t>(i) * 40503u + 0x9e37u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        return static_cast<uint8_t>(x >> 24);
    }
    static uint64_t checksum(uint32_t n, const uint8_t* p, size_t size) {
        uint64_t h = 1469598103934665603ull ^ n;
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h ^ size;
    }

    // Test-side encoder: the blob the protector would write for `plain`.
    Bytes seal(std::string_view plain) {
        ProtectedBlob b;
        protect(reinterpret_cast<const uint8_t*>(plain.empty() ? "" : plain.data()), plain.size(), b);
        Bytes out(b.data, b.data + b.size);
        std::memset(b.data, 0, b.size);
        release(b);
        --protect_calls;
        return out;
    }

    bool protect(const uint8_t* data, size_t size, ProtectedBlob& out) override {
        if (log != nullptr) log->push_back("protect");
        ++protect_calls;
        out = ProtectedBlob{};
        if (data == nullptr) {
            saw_missing_input = true;
            return false;
        }
        if (fail_protect) return false;
        uint8_t* p = allocate(size + kOverhead, out);
        const uint32_t n = nonce++;
        std::memcpy(p, "ZTP1", 4);
        std::memcpy(p + 4, &n, 4);
        for (size_t i = 0; i < size; ++i) p[kHeader + i] = data[i] ^ key_at(n, i);
        const uint64_t sum = checksum(n, data, size);
        std::memcpy(p + kHeader + size, &sum, 8);
        return true;
    }

    bool unprotect(const uint8_t* data, size_t size, ProtectedBlob& out) override {
        if (log != nullptr) log->push_back("unprotect");
        ++unprotect_calls;
        out = ProtectedBlob{};
        if (data == nullptr) {
            saw_missing_input = true;
            return false;
        }
        if (fail_unprotect || size < kOverhead || std::memcmp(data, "ZTP1", 4) != 0) return false;
        uint32_t n;
        std::memcpy(&n, data + 4, 4);
        const size_t plain_size = size - kOverhead;
        uint8_t* p = allocate(plain_size, out);
        for (size_t i = 0; i < plain_size; ++i) p[i] = data[kHeader + i] ^ key_at(n, i);
        uint64_t sum;
        std::memcpy(&sum, data + kHeader + plain_size, 8);
        if (sum != checksum(n, p, plain_size)) {
            std::memset(p, 0, plain_size);
            release_raw(out);
            return false;
        }
        return true;
    }

    void release(ProtectedBlob& blob) override {
        if (log != nullptr) log->push_back("release");
        if (blob.handle == nullptr) return;
        if (std::any_of(blob.data, blob.data + blob.size, [](uint8_t b) { return b != 0; }))
            ++released_unzeroed;
        release_raw(blob);
    }

private:
    std::set<uint8_t*> outstanding;

    uint8_t* allocate(size_t size, ProtectedBlob& out) {
        uint8_t* p = new uint8_t[size == 0 ? 1 : size]();
        out.data = p;
        out.size = size;
        out.handle = p;
        ++live;
        outstanding.insert(p);
        return p;
    }
    void release_raw(ProtectedBlob& blob) {
        std::memset(blob.data, 0, blob.size);
        outstanding.erase(static_cast<uint8_t*>(blob.handle));
        delete[] static_cast<uint8_t*>(blob.handle);
        --live;
        blob = ProtectedBlob{};
    }
};

}  // namespace Zelkor::vault::testing
