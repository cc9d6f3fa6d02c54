/*
 * Imitates the part of the Godot engine that an extension library talks to, so that tests can
 * load, call and reload such a library in their own process. The library's entry receives
 * get_proc_address, looks up functions by name, and through them builds values, registers classes
 * and calls file and directory methods. These functions share one Engine, which counts live values
 * and objects and records misuse in its errors list instead of stopping. Tests drive the other
 * direction through Engine: call_entry, then initialize_up_to, then instances, properties and
 * calls, and finally deinitialize_all. Values travel as Var, a tagged union over reference-counted
 * storage, so a count left over at the end points to a leak.
 */
#include "fake_engine.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

namespace fake {

using namespace Zelkor::gde;

// The function-local static is built on first use, so code that runs during static initialisation
// can call this too. Every caller gets the same object.
Engine& engine() {
    static Engine e;
    return e;
}

namespace {

// Its address is what matters, not its content: call_entry hands the address out, and the
// registration and binding functions compare what they get against it.
char library_token;  // the opaque library handle the engine gives the entry

// ---------------------------------------------------------------------------------------------
// Value storage, counted.

FString* new_string(std::u32string text) {
    // The string starts with one reference, which belongs to the caller. The strings count goes
    // down again in unref, while strings_made keeps rising, so a test can see both what is alive
    // and how many were built.
    auto* s = new FString{std::move(text), 1};
    ++engine().counts.strings_made;
    ++engine().counts.strings;
    return s;
}
void ref(FString* s) { ++s->refs; }
void unref(FString* s) {
    // The caller's pointer must not be used after this call, since the last reference deletes the
    // storage.
    if (--s->refs == 0) {
        --engine().counts.strings;
        delete s;
    }
}
FName* new_name(std::string text, bool is_static) {
    auto* n = new FName{std::move(text), 1, is_static};
    // Static names stay out of the count because they are meant to outlive their users; counting
    // them would make each one look like a leak.
    if (!is_static) ++engine().counts.names;
    return n;
}
void ref(FName* n) { ++n->refs; }
void unref(FName* n) {
    // A static name is reported and left alive. Code that may hold one has to test is_static
    // before it gets here, as var_copy_into and var_release do.
    if (n->is_static) {
        engine().fail("a static StringName was destroyed: " + n->text);
        return;
    }
    if (--n->refs == 0) {
        --engine().counts.names;
        delete n;
    }
}
FDict* new_dict() {
    ++engine().counts.dicts;
    return new FDict;
}
void ref(FDict* d) { ++d->refs; }
void unref(FDict* d) {
    if (--d->refs == 0) {
        --engine().counts.dicts;
        delete d;
    }
}
FArray* new_array() {
    ++engine().counts.arrays;
    return new FArray;
}
void ref(FArray* a) { ++a->refs; }
void unref(FArray* a) {
    if (--a->refs == 0) {
        --engine().counts.arrays;
        delete a;
    }
}
FBytes* new_bytes(std::vector<uint8_t> b = {}) {
    ++engine().counts.bytes;
    // This total also rises for the copies made by writable, so a test can notice a buffer that
    // was duplicated by a write.
    ++engine().counts.bytes_made;
    auto* p = new FBytes;
    p->bytes = std::move(b);
    return p;
}
void ref(FBytes* p) { ++p->refs; }
void release(FBytes* p) {
    if (--p->refs > 0) return;
    --engine().counts.bytes;
    delete p;
}
// Before a write: a buffer still shared gets a copy of its own.
FBytes* writable(FBytes*& p) {
    // The caller's slot is passed by reference because it may have to point at the new copy
    // afterwards. With two holders, the old buffer drops from 2 references to 1 and the writer
    // goes on with a buffer of its own.
    if (p->refs > 1) {
        FBytes* own = new_bytes(p->bytes);
        // The mark moves along with the bytes: a copy of file contents has to be zeroed before
        // destruction just like the buffer it came from.
        own->secret = p->secret;
        --p->refs;
        p = own;
    }
    return p;
}

std::u32string latin1_text(const char* s, size_t n) {
    std::u32string out;
    out.reserve(n);
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended: byte 0xE9
    // becomes U+00E9 and not a huge code point.
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(s[i]));
    return out;
}

// Decodes UTF-8; every byte of a malformed sequence becomes U+FFFD.
std::u32string decode_utf8(const char* s, size_t n, bool& bad) {
    std::u32string out;
    bad = false;
    size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the sequence length: 0xE2 >> 4 is 14, so three bytes. A
        // continuation byte such as 0x82 fits no pattern, gets length 0 and counts as malformed.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        // The length test comes before the loop reads any following byte, so a sequence cut off by
        // the end of the input is malformed and nothing past n is read.
        bool ok = len != 0 && i + len <= n;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 2 to 0x82 to
        // 0x20AC.
        for (size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok) {
            // Smallest code point that needs each length, indexed by length. It rejects overlong
            // forms: C0 80 has length 2 but decodes to 0, below 0x80. Surrogates and values above
            // 0x10FFFF are turned down by the same test.
            const char32_t min[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
        }
        if (!ok) {
            bad = true;
            out.push_back(0xFFFD);
            // Moving on by one byte, not by len, gives each bad byte its own U+FFFD: a truncated
            // E2 82 yields two of them, and a valid character right after a bad byte is still
            // found.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace

std::string utf8_of(const std::u32string& s) {
    std::string out;
    out.reserve(s.size());  // the engine sizes its buffer first, and allocates once
    for (char32_t c : s) {
        // Surrogates and out-of-range values have no UTF-8 form, so they are replaced first, and
        // the output stays valid UTF-8 whatever the text holds.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Four bits go into the lead byte and six into each of the others: U+20AC gives E2 82
            // AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Code points from U+10000 take four bytes: U+1F600 gives F0 9F 98 80.
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Var

namespace {

void var_copy_into(Var& dst, const Var& src) {
    // The destination is overwritten without a release, so it must be a fresh Var. Anything it
    // still held would lose its reference.
    dst.type = src.type;
    // Copies the pointer or plain value as it is; the switch then adds the reference that makes
    // the copy an owner. Strings, arrays and dictionaries are thus shared, not duplicated.
    dst.u = src.u;
    switch (src.type) {
        case TYPE_STRING: ref(src.u.s); break;
        // Static names are shared without counting. var_release makes the same exception, and the
        // two must stay in step or the count would drift.
        case TYPE_STRING_NAME: if (!src.u.n->is_static) ref(src.u.n); break;
        case TYPE_DICTIONARY: ref(src.u.d); break;
        case TYPE_ARRAY: ref(src.u.a); break;
        case TYPE_PACKED_BYTE_ARRAY: ref(src.u.p); break;
        default: break;
    }
}

void var_release(Var& v) {
    switch (v.type) {
        case TYPE_STRING: unref(v.u.s); break;
        case TYPE_STRING_NAME: if (!v.u.n->is_static) unref(v.u.n); break;
        case TYPE_DICTIONARY: unref(v.u.d); break;
        case TYPE_ARRAY: unref(v.u.a); break;
        case TYPE_PACKED_BYTE_ARRAY: release(v.u.p); break;
        default: break;
    }
    // Leaving the Var nil makes a second release do nothing, which matters because moved-from and
    // released Vars still run their destructor.
    v.type = TYPE_NIL;
    v.u.i = 0;
}

}  // namespace

Var::Var(const Var& o) { var_copy_into(*this, o); }
// Takes over the source's reference without touching any count; the source becomes nil so that its
// destructor does not release the storage a second time.
Var::Var(Var&& o) noexcept : type(o.type), u(o.u) {
    o.type = TYPE_NIL;
    o.u.i = 0;
}
Var& Var::operator=(const Var& o) {
    if (this != &o) {
        // The temporary takes its reference before the old content is released. This matters when
        // o lives inside a container that this Var holds: assigning an array's own element to the
        // Var would otherwise destroy the element before it was read.
        Var tmp(o);
        *this = std::move(tmp);
    }
    return *this;
}
Var& Var::operator=(Var&& o) noexcept {
    // Moving onto itself has to be skipped, since the release below would drop the very value that
    // is to be kept.
    if (this != &o) {
        var_release(*this);
        type = o.type;
        u = o.u;
        o.type = TYPE_NIL;
        o.u.i = 0;
    }
    return *this;
}
Var::~Var() { var_release(*this); }

Var Var::boolean(bool v) { Var x; x.type = TYPE_BOOL; x.u.b = v ? 1 : 0; return x; }
Var Var::integer(int64_t v) { Var x; x.type = TYPE_INT; x.u.i = v; return x; }
Var Var::real(double v) { Var x; x.type = TYPE_FLOAT; x.u.f = v; return x; }
Var Var::string(const std::string& utf8) {
    bool bad = false;
    Var x;
    x.type = TYPE_STRING;
    // Malformed input is not reported here: bad is dropped, and the text simply contains U+FFFD in
    // those places.
    x.u.s = new_string(decode_utf8(utf8.data(), utf8.size(), bad));
    return x;
}
Var Var::name(const std::string& latin1) {
    Var x;
    x.type = TYPE_STRING_NAME;
    // The bytes are kept as given, without decoding. The name is not static, so it is counted and
    // goes away with the last Var that holds it.
    x.u.n = new_name(latin1, false);
    return x;
}
Var Var::dict(std::initializer_list<std::pair<Var, Var>> entries) {
    Var x;
    x.type = TYPE_DICTIONARY;
    x.u.d = new_dict();
    // Going through set keeps keys unique: a key listed twice stays at its first position and
    // takes the later value.
    for (const auto& e : entries) x.set(e.first, e.second);
    return x;
}
Var Var::bytes(const std::vector<uint8_t>& data) {
    Var x;
    x.type = TYPE_PACKED_BYTE_ARRAY;
    x.u.p = new_bytes(data);
    return x;
}
std::vector<uint8_t> Var::as_bytes() const {
    return type == TYPE_PACKED_BYTE_ARRAY ? u.p->bytes : std::vector<uint8_t>{};
}
Var Var::array(std::initializer_list<Var> items) {
    Var x;
    x.type = TYPE_ARRAY;
    x.u.a = new_array();
    for (const auto& v : items) x.u.a->items.push_back(v);
    return x;
}

int64_t Var::as_int() const {
    switch (type) {
        case TYPE_BOOL: return u.b;
        case TYPE_INT: return u.i;
        // The cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and the infinities
        // have no integer value and must not reach the cast; they give INT64_MIN.
        case TYPE_FLOAT: return std::isfinite(u.f) ? static_cast<int64_t>(u.f) : INT64_MIN;
        default: return 0;
    }
}
double Var::as_float() const {
    switch (type) {
        case TYPE_BOOL: return u.b;
        case TYPE_INT: return static_cast<double>(u.i);
        case TYPE_FLOAT: return u.f;
        default: return 0.0;
    }
}
bool Var::as_bool() const {
    switch (type) {
        case TYPE_BOOL: return u.b != 0;
        case TYPE_INT: return u.i != 0;
        // NaN compares unequal to 0.0 and therefore counts as true.
        case TYPE_FLOAT: return u.f != 0.0;
        default: return false;
    }
}
std::string Var::as_utf8() const {
    // String text is encoded from code points, while a StringName's bytes come back as stored.
    // Other types give an empty string, which looks the same as an empty text.
    if (type == TYPE_STRING) return utf8_of(u.s->text);
    if (type == TYPE_STRING_NAME) return u.n->text;
    return {};
}

Var* FDict::find(const Var& key) {
    // Text lookups in a dictionary of more than 16 entries go through the by_text map; smaller
    // ones and other key types are scanned. The map holds positions in entries, so it stays right
    // only while entries are appended and neither removed, reordered nor given new keys.
    if (key.type == TYPE_STRING && entries.size() > 16) {
        // Brings the map up to date, starting where the last lookup stopped. The first lookup at
        // 17 entries indexes positions 0 to 16; after one more insertion the next lookup looks at
        // position 17 alone.
        for (; indexed < entries.size(); ++indexed) {
            const Var& k = entries[indexed].first;
            // try_emplace keeps the first position for a text, the same entry the scan below would
            // find. Keys of other types can be left out, because a String key equals no key of
            // another type.
            if (k.type == TYPE_STRING) by_text.try_emplace(k.u.s->text, indexed);
        }
        const auto it = by_text.find(key.u.s->text);
        return it != by_text.end() ? &entries[it->second].second : nullptr;
    }
    // Comparison is by type and value, so the String "a" and the StringName "a" are two different
    // keys.
    for (auto& e : entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

const Var* Var::find(const std::string& key) const {
    if (type != TYPE_DICTIONARY) return nullptr;
    // Matches String keys alone. The result points into the shared dictionary and is valid only as
    // long as that entry stays where it is.
    for (const auto& e : u.d->entries)
        if (e.first.type == TYPE_STRING && e.first.as_utf8() == key) return &e.second;
    return nullptr;
}
Var Var::get(const std::string& key) const {
    const Var* v = find(key);
    // A missing key and a key that holds nil both come back as nil; use find to tell them apart.
    return v ? *v : Var();
}
std::vector<std::string> Var::keys() const {
    std::vector<std::string> out;
    if (type == TYPE_DICTIONARY)
        for (const auto& e : u.d->entries) out.push_back(e.first.as_utf8());
    return out;
}
void Var::set(const Var& key, const Var& value) {
    if (type != TYPE_DICTIONARY) return;
    // The dictionary is shared by every Var that holds it, so the change is visible through all of
    // them. An existing key keeps its position and just gets the new value; on a Var of another
    // type the call does nothing.
    if (Var* slot = u.d->find(key)) {
        *slot = value;
    } else {
        u.d->entries.emplace_back(key, value);
    }
}
size_t Var::size() const {
    if (type == TYPE_ARRAY) return u.a->items.size();
    if (type == TYPE_DICTIONARY) return u.d->entries.size();
    // Strings and byte arrays also end up here and report 0, so this tells nothing about their
    // length.
    return 0;
}
// The Var must be an Array: the type is not checked before the union is read. An index past the
// end throws.
const Var& Var::at(size_t i) const { return u.a->items.at(i); }
void Var::push(const Var& v) {
    if (type == TYPE_ARRAY) u.a->items.push_back(v);
}

bool Var::operator==(const Var& o) const {
    // No conversion between types takes place: integer 1 and float 1.0 are unequal, and so are a
    // String and a StringName with the same text.
    if (type != o.type) return false;
    switch (type) {
        case TYPE_NIL: return true;
        case TYPE_BOOL: return u.b == o.u.b;
        case TYPE_INT: return u.i == o.u.i;
        // NaN equals NaN here, unlike in plain C++. Without that, reload would treat an unchanged
        // NaN property as altered, and a NaN key could not be found again.
        case TYPE_FLOAT: return u.f == o.u.f || (std::isnan(u.f) && std::isnan(o.u.f));
        case TYPE_STRING: return u.s->text == o.u.s->text;
        case TYPE_STRING_NAME: return u.n->text == o.u.n->text;
        // Two Vars that share storage are equal without looking inside. Otherwise entries are
        // compared in order, so dictionaries with the same pairs inserted in a different order are
        // unequal.
        case TYPE_DICTIONARY: return u.d == o.u.d || u.d->entries == o.u.d->entries;
        case TYPE_ARRAY: return u.a == o.u.a || u.a->items == o.u.a->items;
        case TYPE_PACKED_BYTE_ARRAY: return u.p->bytes == o.u.p->bytes;
        default: return u.o == o.u.o;
    }
}

std::string Var::debug() const {
    switch (type) {
        case TYPE_NIL: return "null";
        case TYPE_BOOL: return u.b ? "true" : "false";
        case TYPE_INT: return std::to_string(u.i);
        case TYPE_FLOAT: {
            char b[40];
            // Seventeen significant digits tell any two doubles apart, so 0.1 prints as
            // 0.10000000000000001.
            std::snprintf(b, sizeof b, "%.17g", u.f);
            return b;
        }
        case TYPE_STRING: return "\"" + as_utf8() + "\"";
        case TYPE_STRING_NAME: return "&\"" + as_utf8() + "\"";
        case TYPE_DICTIONARY: {
            std::string s = "{";
            // Each entry is followed by a comma, the last one too: a one-entry dictionary prints
            // as {"a":1,}. Expected texts in tests have to include it.
            for (const auto& e : u.d->entries) s += e.first.debug() + ":" + e.second.debug() + ",";
            return s + "}";
        }
        case TYPE_ARRAY: {
            std::string s = "[";
            for (const auto& v : u.a->items) s += v.debug() + ",";
            return s + "]";
        }
        default: return "<type " + std::to_string(type) + ">";
    }
}

// ---------------------------------------------------------------------------------------------
// Opaque helpers for tests.

OpaqueString::OpaqueString(const std::string& utf8) {
    bool bad = false;
    s = new_string(decode_utf8(utf8.data(), utf8.size(), bad));
}
OpaqueString::OpaqueString() : s(new_string({})) {}
OpaqueString::~OpaqueString() { unref(s); }
std::string OpaqueString::utf8() const { return utf8_of(s->text); }
OpaqueBytes::OpaqueBytes(const Var& bytes)
    : p(bytes.type == TYPE_PACKED_BYTE_ARRAY ? bytes.u.p : new_bytes()) {
    // A buffer taken from the Var is shared and needs a reference for this holder. The empty
    // buffer made for any other type already comes with the reference that the destructor gives
    // back.
    if (bytes.type == TYPE_PACKED_BYTE_ARRAY) ref(p);
}
OpaqueBytes::OpaqueBytes() : p(new_bytes()) {}
OpaqueBytes::~OpaqueBytes() { release(p); }
Var OpaqueBytes::as_var() const {
    Var x;
    x.type = TYPE_PACKED_BYTE_ARRAY;
    x.u.p = p;
    // The Var shares the buffer and owns a reference of its own, so it may outlive this holder.
    // Because the buffer now has two holders, a write through the interface functions copies it
    // first.
    ref(p);
    return x;
}
OpaqueDict::OpaqueDict(const Var& dict) : d(dict.type == TYPE_DICTIONARY ? dict.u.d : new_dict()) {
    // Shares the Var's dictionary and adds a reference for this holder. Dictionaries have no copy
    // before a write, so a change made through either side shows in both.
    if (dict.type == TYPE_DICTIONARY) ref(d);
}
OpaqueDict::OpaqueDict() : d(new_dict()) {}
OpaqueDict::~OpaqueDict() { unref(d); }
Var OpaqueDict::as_var() const {
    Var x;
    x.type = TYPE_DICTIONARY;
    x.u.d = d;
    ref(d);
    return x;
}
OpaqueArray::OpaqueArray() : a(new_array()) {}
OpaqueArray::~OpaqueArray() { unref(a); }
Var OpaqueArray::as_var() const {
    Var x;
    x.type = TYPE_ARRAY;
    x.u.a = a;
    // The array itself is shared, so items pushed later through this holder also appear in the
    // returned Var.
    ref(a);
    return x;
}

// ---------------------------------------------------------------------------------------------
// Interface functions.

namespace {

Var& V(void* p) { return *static_cast<Var*>(p); }
const Var& V(const void* p) { return *static_cast<const Var*>(p); }
// A String slot in the library's memory holds an FString pointer. The version for writable memory
// returns the slot itself, so constructors can fill it; the const version returns the pointer
// stored in it. The helpers for the other types work the same way.
FString*& S(void* p) { return *static_cast<FString**>(p); }
FString* S(const void* p) { return *static_cast<FString* const*>(p); }
FName*& N(void* p) { return *static_cast<FName**>(p); }
FName* N(const void* p) { return *static_cast<FName* const*>(p); }
FDict*& D(void* p) { return *static_cast<FDict**>(p); }
FDict* D(const void* p) { return *static_cast<FDict* const*>(p); }
FArray*& A(void* p) { return *static_cast<FArray**>(p); }
FArray* A(const void* p) { return *static_cast<FArray* const*>(p); }
FBytes*& P(void* p) { return *static_cast<FBytes**>(p); }
FBytes* P(const void* p) { return *static_cast<FBytes* const*>(p); }

void construct_pba(void* p, FBytes* b) {
    // The slot must be 16 bytes wide, though the pointer fills only its start. Clearing it first
    // leaves no byte of the slot undefined.
    std::memset(p, 0, 16);
    P(p) = b;
}

std::string name_text(const void* sn) {
    // Both a NULL argument and a slot holding NULL are reported. The empty name returned then lets
    // the caller go on and usually fail its own lookup as well.
    if (sn == nullptr || N(sn) == nullptr) {
        engine().fail("a StringName argument is NULL");
        return {};
    }
    return N(sn)->text;
}

void i_print_error(const char* description, const char* function, const char* file, int32_t line,
                   Bool) {
    // printed and printed_at grow together, so the same index in both describes one message. They
    // must be filled and cleared as a pair.
    engine().printed.emplace_back(description ? description : "");
    engine().printed_at.push_back({function ? function : "", file ? file : "", line});
}

// The editor's help: keeps each class reference document as it was handed over.
void i_editor_help_load_xml_from_utf8_chars_and_len(const char* data, Int size) {
    Engine& e = engine();
    // Loading at the wrong level is recorded as an error, yet the document is still kept. Missing
    // data, below, ends the call without storing anything.
    if (e.current_level != INIT_EDITOR) e.fail("editor help loaded outside the editor level");
    if (data == nullptr || size < 0) {
        e.fail("editor help: no data");
        return;
    }
    e.editor_help.emplace_back(data, static_cast<size_t>(size));
}

void i_get_godot_version2(GodotVersion2* v) {
    // The text is static because the caller keeps a pointer to it after the return. The next call
    // overwrites it.
    static char text[64];
    Engine& e = engine();
    std::snprintf(text, sizeof text, "Godot Engine v%u.%u.%u.stable.fake", e.version[0],
                  e.version[1], e.version[2]);
    v->major = e.version[0];
    v->minor = e.version[1];
    v->patch = e.version[2];
    // One byte for each part: version 4.7.2 becomes 0x040702.
    v->hex = (e.version[0] << 16) | (e.version[1] << 8) | e.version[2];
    v->status = "stable";
    v->build = "fake";
    v->hash = "";
    v->timestamp = 0;
    v->string = text;
}

// Builds a Var in raw memory from the library. The memory must not hold a live Var, as its content
// would be overwritten without being released.
void i_variant_new_nil(VariantPtr dst) { new (dst) Var(); }
void i_variant_new_copy(VariantPtr dst, ConstVariantPtr src) { new (dst) Var(V(src)); }
void i_variant_destroy(VariantPtr v) { V(v).~Var(); }
int32_t i_variant_get_type(ConstVariantPtr v) { return V(v).type; }

// The engine's strict conversion table for the kinds we model.
Bool i_variant_can_convert_strict(int32_t from, int32_t to) {
    // Any type may become nil's counterpart, so a target of TYPE_NIL accepts everything, and a
    // type always converts to itself.
    if (from == to || to == TYPE_NIL) return 1;
    switch (to) {
        case TYPE_BOOL: return from == TYPE_INT || from == TYPE_FLOAT;
        case TYPE_INT: return from == TYPE_BOOL || from == TYPE_FLOAT;
        case TYPE_FLOAT: return from == TYPE_BOOL || from == TYPE_INT;
        case TYPE_STRING: return from == TYPE_STRING_NAME || from == 22 /* NODE_PATH */;
        case TYPE_STRING_NAME: return from == TYPE_STRING;
        case TYPE_OBJECT: return from == TYPE_NIL;
        // Conversion goes one way: the type numbers from TYPE_PACKED_BYTE_ARRAY to 38 are accepted
        // as an Array, while an Array offered for one of them falls to the default and is refused.
        case TYPE_ARRAY: return from >= TYPE_PACKED_BYTE_ARRAY && from <= 38;
        default: return 0;
    }
}

VariantFromTypeCtor i_get_variant_from_type_constructor(int32_t type) {
    // The lambdas capture nothing, which is what lets them be returned as plain function pointers.
    // The Variant's memory is taken as raw, and for counted types the new Var adds a reference, so
    // the source slot keeps its own and still has to be destroyed by its owner.
    switch (type) {
        case TYPE_BOOL: return [](VariantPtr v, TypePtr p) { new (v) Var(Var::boolean(*static_cast<uint8_t*>(p) != 0)); };
        case TYPE_INT: return [](VariantPtr v, TypePtr p) { new (v) Var(Var::integer(*static_cast<int64_t*>(p))); };
        case TYPE_FLOAT: return [](VariantPtr v, TypePtr p) { new (v) Var(Var::real(*static_cast<double*>(p))); };
        case TYPE_STRING:
            return [](VariantPtr v, TypePtr p) {
                Var* x = new (v) Var();
                x->type = TYPE_STRING;
                // The const cast picks the S overload that reads the pointer instead of the one
                // that returns the slot.
                x->u.s = S(static_cast<const void*>(p));
                ref(x->u.s);
            };
        case TYPE_DICTIONARY:
            return [](VariantPtr v, TypePtr p) {
                Var* x = new (v) Var();
                x->type = TYPE_DICTIONARY;
                x->u.d = D(static_cast<const void*>(p));
                ref(x->u.d);
            };
        case TYPE_ARRAY:
            return [](VariantPtr v, TypePtr p) {
                Var* x = new (v) Var();
                x->type = TYPE_ARRAY;
                x->u.a = A(static_cast<const void*>(p));
                ref(x->u.a);
            };
        case TYPE_PACKED_BYTE_ARRAY:
            return [](VariantPtr v, TypePtr p) {
                Var* x = new (v) Var();
                x->type = TYPE_PACKED_BYTE_ARRAY;
                x->u.p = P(static_cast<const void*>(p));
                ref(x->u.p);
            };
        default:
            engine().fail("get_variant_from_type_constructor: unsupported type " + std::to_string(type));
            return nullptr;
    }
}

TypeFromVariantCtor i_get_variant_to_type_constructor(int32_t type) {
    // The destination slot is raw memory and whatever was in it is not released. A Variant of the
    // wrong type is no error here: the slot gets an empty value, or zero or false, so a type check
    // has to come before the call.
    switch (type) {
        case TYPE_BOOL: return [](TypePtr p, VariantPtr v) { *static_cast<uint8_t*>(p) = V(v).as_bool() ? 1 : 0; };
        case TYPE_INT: return [](TypePtr p, VariantPtr v) { *static_cast<int64_t*>(p) = V(v).as_int(); };
        case TYPE_FLOAT: return [](TypePtr p, VariantPtr v) { *static_cast<double*>(p) = V(v).as_float(); };
        case TYPE_STRING:
            return [](TypePtr p, VariantPtr v) {
                const Var& x = V(v);
                if (x.type == TYPE_STRING) {
                    S(p) = x.u.s;
                    ref(x.u.s);
                } else if (x.type == TYPE_STRING_NAME) {
                    bool bad = false;
                    // A StringName's bytes are decoded as UTF-8 into a string of its own; the bad
                    // flag is ignored.
                    S(p) = new_string(decode_utf8(x.u.n->text.data(), x.u.n->text.size(), bad));
                } else {
                    S(p) = new_string({});
                }
            };
        case TYPE_STRING_NAME:
            return [](TypePtr p, VariantPtr v) {
                const Var& x = V(v);
                if (x.type == TYPE_STRING_NAME) {
                    // Makes a separate name even though the text is the same. If the slot shared a
                    // static name, destroying the slot later would be reported as the destruction
                    // of a static StringName.
                    N(p) = new_name(x.u.n->text, false);
                } else {
                    N(p) = new_name(x.as_utf8(), false);
                }
            };
        case TYPE_DICTIONARY:
            return [](TypePtr p, VariantPtr v) {
                const Var& x = V(v);
                if (x.type == TYPE_DICTIONARY) {
                    D(p) = x.u.d;
                    ref(x.u.d);
                } else {
                    D(p) = new_dict();
                }
            };
        case TYPE_ARRAY:
            return [](TypePtr p, VariantPtr v) {
                const Var& x = V(v);
                if (x.type == TYPE_ARRAY) {
                    A(p) = x.u.a;
                    ref(x.u.a);
                } else {
                    A(p) = new_array();
                }
            };
        case TYPE_PACKED_BYTE_ARRAY:
            return [](TypePtr p, VariantPtr v) {
                const Var& x = V(v);
                if (x.type == TYPE_PACKED_BYTE_ARRAY) {
                    // The Variant and the slot share the buffer, each with its own reference; the
                    // first write through either then makes a copy.
                    ref(x.u.p);
                    construct_pba(p, x.u.p);
                } else {
                    construct_pba(p, new_bytes());
                }
            };
        default:
            engine().fail("get_variant_to_type_constructor: unsupported type " + std::to_string(type));
            return nullptr;
    }
}

PtrConstructor i_variant_get_ptr_constructor(int32_t type, int32_t index) {
    // Built before the switch so that every unmatched type or index can break out to the one
    // failure message at the end.
    const std::string what = "variant_get_ptr_constructor(" + std::to_string(type) + ", " +
                             std::to_string(index) + ")";
    switch (type) {
        case TYPE_STRING:
            // In each type index 0 builds an empty value and index 1 copies from a[0]. For strings
            // and names index 2 converts from the other kind.
            if (index == 0) return [](TypePtr p, const ConstTypePtr*) { S(p) = new_string({}); };
            // Copying shares the storage and adds a reference, so destroying one slot leaves the
            // other intact.
            if (index == 1) return [](TypePtr p, const ConstTypePtr* a) { S(p) = S(a[0]); ref(S(p)); };
            if (index == 2)
                return [](TypePtr p, const ConstTypePtr* a) {
                    bool bad = false;
                    const std::string& t = N(a[0])->text;
                    S(p) = new_string(decode_utf8(t.data(), t.size(), bad));
                };
            break;
        case TYPE_STRING_NAME:
            if (index == 0) return [](TypePtr p, const ConstTypePtr*) { N(p) = new_name({}, false); };
            // A copy of a static name becomes a counted, non-static one, which its owner can
            // destroy like any other.
            if (index == 1) return [](TypePtr p, const ConstTypePtr* a) { N(p) = new_name(N(a[0])->text, false); };
            if (index == 2) return [](TypePtr p, const ConstTypePtr* a) { N(p) = new_name(utf8_of(S(a[0])->text), false); };
            break;
        case TYPE_DICTIONARY:
            if (index == 0) return [](TypePtr p, const ConstTypePtr*) { D(p) = new_dict(); };
            if (index == 1) return [](TypePtr p, const ConstTypePtr* a) { D(p) = D(a[0]); ref(D(p)); };
            break;
        case TYPE_ARRAY:
            if (index == 0) return [](TypePtr p, const ConstTypePtr*) { A(p) = new_array(); };
            if (index == 1) return [](TypePtr p, const ConstTypePtr* a) { A(p) = A(a[0]); ref(A(p)); };
            break;
        case TYPE_PACKED_BYTE_ARRAY:
            if (index == 0) return [](TypePtr p, const ConstTypePtr*) { construct_pba(p, new_bytes()); };
            if (index == 1) return [](TypePtr p, const ConstTypePtr* a) { ref(P(a[0])); construct_pba(p, P(a[0])); };
            break;
        default: break;
    }
    engine().fail(what + ": unknown constructor");
    return nullptr;
}

PtrDestructor i_variant_get_ptr_destructor(int32_t type) {
    switch (type) {
        case TYPE_STRING: return [](TypePtr p) { unref(S(p)); };
        case TYPE_STRING_NAME: return [](TypePtr p) { unref(N(p)); };
        case TYPE_DICTIONARY: return [](TypePtr p) { unref(D(p)); };
        case TYPE_ARRAY: return [](TypePtr p) { unref(A(p)); };
        case TYPE_PACKED_BYTE_ARRAY:
            // A byte array that carried file contents must come back zeroed.
            return [](TypePtr p) {
                // A buffer without the mark is replaced by an empty list, so the loop does not
                // run. One nonzero byte is enough: {0, 7, 0} adds 1, not one per byte. The check
                // runs each time a slot is destroyed, even if others share the buffer; Vars and
                // OpaqueBytes call release directly and are not checked.
                for (uint8_t b : P(p)->secret ? P(p)->bytes : std::vector<uint8_t>{}) {
                    if (b != 0) {
                        ++engine().unwiped_byte_arrays;
                        break;
                    }
                }
                release(P(p));
            };
        default:
            engine().fail("variant_get_ptr_destructor: no destructor for type " + std::to_string(type));
            return nullptr;
    }
}

void check_argc(int32_t got, int32_t want, const char* method) {
    // A wrong count is recorded, but the caller continues, and the entries with arguments go on to
    // read a[0].
    if (got != want)
        engine().fail(std::string(method) + ": called with " + std::to_string(got) +
                      " arguments, wants " + std::to_string(want));
}

// Nested Arrays and Dictionaries copied all the way down; keys and other values shared.
Var deep_copy(const Var& v) {
    Var x;
    if (v.is(TYPE_DICTIONARY)) {
        x.type = TYPE_DICTIONARY;
        x.u.d = new_dict();
        // Entries are appended without a lookup, since keys are already unique in the source and
        // the order stays the same.
        for (const auto& [key, value] : v.u.d->entries) x.u.d->entries.emplace_back(key, deep_copy(value));
    } else if (v.is(TYPE_ARRAY)) {
        x.type = TYPE_ARRAY;
        x.u.a = new_array();
        for (const Var& item : v.u.a->items) x.u.a->items.push_back(deep_copy(item));
    } else {
        // Anything but an Array or Dictionary is copied by reference, which means a nested byte
        // array is still shared with the original.
        x = v;
    }
    return x;
}

// An Array made here, into a result slot that holds a constructed one.
void give_array(TypePtr r, FArray* a) {
    // The slot's previous array has to be released before it is replaced, or it would stay counted
    // for good. Callers finish building the new array first, so it cannot depend on what is freed
    // here.
    unref(A(r));
    A(r) = a;
}

// A Dictionary's keys or values (`part` of each entry), in its order.
FArray* listed(TypePtr dict, Var std::pair<Var, Var>::*part) {
    FArray* list = new_array();
    // The member pointer selects the key or the value, which lets one loop serve both
    // Dictionary.keys and Dictionary.values.
    for (const auto& e : D(dict)->entries) list->items.push_back(e.*part);
    return list;
}

// Type, name and hash must all match for a lookup. The hash alone is not enough: keys and values
// of a Dictionary share one.
struct BuiltinEntry {
    int32_t type;
    const char* name;
    Int hash;
    PtrBuiltInMethod fn;
};

// In each entry base is the slot of the value, the arguments are pointers to slots, and the result
// goes to the last pointer. Array results replace an array already constructed in that slot, while
// plain numbers are simply written.
const BuiltinEntry kBuiltins[] = {
    {TYPE_ARRAY, "push_back", 3316032543,
     [](TypePtr base, const ConstTypePtr* a, TypePtr, int32_t n) {
         check_argc(n, 1, "Array.push_back");
         // Stores a copy of the Variant with its own reference, so the caller may destroy the
         // argument afterwards. The array is shared, and so every holder sees the new item.
         A(base)->items.push_back(V(a[0]));
     }},
    {TYPE_ARRAY, "size", 3173160232,
     [](TypePtr base, const ConstTypePtr*, TypePtr r, int32_t n) {
         check_argc(n, 0, "Array.size");
         *static_cast<int64_t*>(r) = static_cast<int64_t>(A(base)->items.size());
     }},
    {TYPE_ARRAY, "duplicate", 636440122,
     [](TypePtr base, const ConstTypePtr* a, TypePtr r, int32_t n) {
         check_argc(n, 1, "Array.duplicate");
         const bool deep = *static_cast<const uint8_t*>(a[0]) != 0;
         FArray* copy = new_array();
         // For [[1]] a shallow copy gives a new outer array that shares the inner one, so a later
         // push into the inner array shows in both. The deep copy has an inner array of its own.
         for (const Var& v : A(base)->items) copy->items.push_back(deep ? deep_copy(v) : v);
         give_array(r, copy);
     }},
    {TYPE_ARRAY, "clear", 3218959716,
     [](TypePtr base, const ConstTypePtr*, TypePtr, int32_t n) {
         check_argc(n, 0, "Array.clear");
         A(base)->items.clear();
     }},
    {TYPE_DICTIONARY, "keys", 4144163970,
     [](TypePtr base, const ConstTypePtr*, TypePtr r, int32_t n) {
         check_argc(n, 0, "Dictionary.keys");
         give_array(r, listed(base, &std::pair<Var, Var>::first));
     }},
    {TYPE_DICTIONARY, "values", 4144163970,
     [](TypePtr base, const ConstTypePtr*, TypePtr r, int32_t n) {
         check_argc(n, 0, "Dictionary.values");
         give_array(r, listed(base, &std::pair<Var, Var>::second));
     }},
    {TYPE_DICTIONARY, "size", 3173160232,
     [](TypePtr base, const ConstTypePtr*, TypePtr r, int32_t n) {
         check_argc(n, 0, "Dictionary.size");
         *static_cast<int64_t*>(r) = static_cast<int64_t>(D(base)->entries.size());
     }},
    {TYPE_DICTIONARY, "has", 3680194679,
     [](TypePtr base, const ConstTypePtr* a, TypePtr r, int32_t n) {
         check_argc(n, 1, "Dictionary.has");
         *static_cast<uint8_t*>(r) = D(base)->find(V(a[0])) != nullptr;
     }},
    {TYPE_STRING, "length", 3173160232,
     [](TypePtr base, const ConstTypePtr*, TypePtr r, int32_t n) {
         // Text is stored as code points, so this counts characters and not UTF-8 bytes: é counts
         // 1 although it takes two bytes.
         check_argc(n, 0, "String.length");
         *static_cast<int64_t*>(r) = static_cast<int64_t>(S(static_cast<const void*>(base))->text.size());
     }},
    {TYPE_PACKED_BYTE_ARRAY, "size", 3173160232,
     [](TypePtr base, const ConstTypePtr*, TypePtr r, int32_t n) {
         check_argc(n, 0, "PackedByteArray.size");
         *static_cast<int64_t*>(r) = static_cast<int64_t>(P(base)->bytes.size());
     }},
    {TYPE_PACKED_BYTE_ARRAY, "resize", 848867239,
     [](TypePtr base, const ConstTypePtr* a, TypePtr r, int32_t n) {
         check_argc(n, 1, "PackedByteArray.resize");
         const int64_t size = *static_cast<const int64_t*>(a[0]);
         int64_t err = 0;
         // A size of 2147483648 still passes and 2147483649 does not. A refused size leaves the
         // buffer as it was.
         if (size < 0 || size > (int64_t{1} << 31)) {
             err = 31;  // ERR_INVALID_PARAMETER
         } else {
             // A shared buffer is separated first, so other holders keep their size and contents.
             // Bytes gained by growing are zero.
             writable(P(base))->bytes.resize(static_cast<size_t>(size));
         }
         // The caller may pass no result slot if it does not want the error code.
         if (r) *static_cast<int64_t*>(r) = err;
     }},
};

PtrBuiltInMethod i_variant_get_ptr_builtin_method(int32_t type, const void* method, Int hash) {
    const std::string name = name_text(method);
    // A known name with a different hash is a failure too, just as an unknown name is, so a
    // library bound to the wrong signature is noticed at lookup.
    for (const auto& b : kBuiltins)
        if (b.type == type && name == b.name && b.hash == hash) return b.fn;
    engine().fail("variant_get_ptr_builtin_method: unknown " + std::to_string(type) + "." + name +
                  " hash " + std::to_string(hash));
    return nullptr;
}

void i_string_new_with_latin1_chars_and_len(TypePtr dst, const char* s, Int n) {
    // A negative length means that the text ends at its terminating zero, so in that case s has to
    // have one.
    if (n < 0) n = static_cast<Int>(std::strlen(s));
    S(dst) = new_string(latin1_text(s, static_cast<size_t>(n)));
}
Int i_string_new_with_utf8_chars_and_len2(TypePtr dst, const char* s, Int n) {
    if (s == nullptr) {
        // The engine reads the buffer before it looks at the length.
        engine().fail("string_new_with_utf8_chars_and_len2: NULL contents");
        S(dst) = new_string({});
        return 0;
    }
    if (n < 0) n = static_cast<Int>(std::strlen(s));
    bool bad = false;
    S(dst) = new_string(decode_utf8(s, static_cast<size_t>(n), bad));
    // The string is built either way. The code 31 tells the caller that at least one byte was
    // replaced by U+FFFD.
    return bad ? 31 : 0;
}
Int i_string_to_utf8_chars(ConstTypePtr self, char* out, Int max) {
    // As the engine does, the whole String is converted whatever is asked for.
    engine().utf8_chars += static_cast<int64_t>(S(self)->text.size());
    const std::string u = utf8_of(S(self)->text);
    // Copies at most max bytes and adds no terminating zero, but returns the full length. A caller
    // can therefore ask with a NULL buffer first and allocate afterwards; é with a max of 1 copies
    // one byte and still returns 2.
    if (out != nullptr && max > 0)
        std::memcpy(out, u.data(), std::min(u.size(), static_cast<size_t>(max)));
    return static_cast<Int>(u.size());
}
void i_string_name_new_with_latin1_chars(TypePtr dst, const char* s, Bool is_static) {
    // With is_static set, the name is left out of the live count and must not be destroyed by the
    // library.
    N(dst) = new_name(s, is_static != 0);
}

VariantPtr i_array_operator_index_const(ConstTypePtr self, Int index) {
    FArray* a = A(self);
    // Counted before the range check, so failed reads are included. Tests can use it to see how
    // often a library walks an array.
    ++engine().item_reads;
    if (index < 0 || static_cast<size_t>(index) >= a->items.size()) {
        engine().fail("array_operator_index_const out of range");
        return nullptr;
    }
    // Points at the stored Variant itself, not at a copy; the array keeps ownership and the caller
    // must not destroy it.
    return &a->items[static_cast<size_t>(index)];
}
VariantPtr i_dictionary_operator_index(TypePtr self, ConstVariantPtr key) {
    FDict* d = D(self);
    if (Var* v = d->find(V(key))) return v;
    // A missing key is added with nil so that the caller has a Variant to assign through. Merely
    // asking for a key in this way makes the dictionary grow; the const version below does not.
    d->entries.emplace_back(V(key), Var());
    return &d->entries.back().second;
}
VariantPtr i_dictionary_operator_index_const(ConstTypePtr self, ConstVariantPtr key) {
    // A missing key gives NULL and is not recorded as an error, unlike an array index out of
    // range.
    return D(self)->find(V(key));
}
const uint8_t* i_packed_byte_array_operator_index_const(ConstTypePtr self, Int index) {
    const FBytes* b = P(self);
    if (index < 0 || static_cast<size_t>(index) >= b->bytes.size()) {
        engine().fail("packed_byte_array_operator_index_const out of range");
        return nullptr;
    }
    return &b->bytes[static_cast<size_t>(index)];
}
uint8_t* i_packed_byte_array_operator_index(TypePtr self, Int index) {
    // The returned pointer allows writing, so a shared buffer must be separated before it is
    // handed out; otherwise the write would reach the other holders. The separation happens even
    // if the index turns out to be out of range.
    FBytes* b = writable(P(self));
    if (index < 0 || static_cast<size_t>(index) >= b->bytes.size()) {
        engine().fail("packed_byte_array_operator_index out of range");
        return nullptr;
    }
    return &b->bytes[static_cast<size_t>(index)];
}

// ---- Objects and ClassDB.

FObject* live_object(ObjectPtr p, const char* where) {
    auto* o = static_cast<FObject*>(p);
    // The address is looked up among the live objects before anything is read through it, so NULL
    // or a pointer to a deleted object is reported instead of dereferenced.
    if (engine().objects.count(o) == 0) {
        engine().fail(std::string(where) + ": not a live object");
        return nullptr;
    }
    return o;
}

FObject* new_object(const std::string& engine_class) {
    auto* o = new FObject;
    o->engine_class = engine_class;
    // Registration in this set is what makes live_object accept the pointer. delete_object undoes
    // both this and the count.
    engine().objects.insert(o);
    ++engine().counts.objects;
    return o;
}

void delete_object(FObject* o) {
    // A file that was not closed explicitly is closed with its object. Extension instances are not
    // freed here; the callers deal with them beforehand.
    if (o->file) std::fclose(o->file);
    engine().objects.erase(o);
    --engine().counts.objects;
    delete o;
}

ObjectPtr i_classdb_construct_object3(const void* class_name) {
    const std::string name = name_text(class_name);
    // The extension's classes have RefCounted as parent, so this is the one engine class a library
    // needs to construct. FileAccess objects come from FileAccess.open instead.
    if (name != "RefCounted") {
        engine().fail("classdb_construct_object3: unexpected class " + name);
        return nullptr;
    }
    return new_object(name);
}

void i_object_destroy(ObjectPtr p) {
    FObject* o = live_object(p, "object_destroy");
    if (!o) return;
    // Both findings are recorded and the object is deleted all the same, so the live count
    // reflects the call.
    if (o->refcount > 0) engine().fail("object_destroy of an object still referenced");
    if (o->instance) engine().fail("object_destroy of an extension instance");
    delete_object(o);
}

void i_object_set_instance(ObjectPtr p, const void* class_name, ClassInstancePtr instance) {
    FObject* o = live_object(p, "object_set_instance");
    if (!o) return;
    o->ext_class = name_text(class_name);
    o->instance = instance;
    // The class must already be registered. If it is not, cls stays null, and later property
    // access and calls on the object find nothing to work with.
    o->cls = engine().find_class(o->ext_class);
    if (!o->cls) engine().fail("object_set_instance: unregistered class " + o->ext_class);
}

void i_object_set_instance_binding(ObjectPtr p, void* token, void* binding,
                                   const InstanceBindingCallbacks* callbacks) {
    FObject* o = live_object(p, "object_set_instance_binding");
    if (!o) return;
    // The checks in this function record errors without stopping, so the binding is stored in any
    // case.
    if (token != &library_token) engine().fail("object_set_instance_binding: token is not the library");
    if (!callbacks || !callbacks->create_callback || !callbacks->free_callback ||
        !callbacks->reference_callback)
        engine().fail("object_set_instance_binding: incomplete callbacks");
    // A recreated instance is bound before the engine attaches it.
    if (o->instance != nullptr && binding != o->instance)
        engine().fail("object_set_instance_binding: binding is not the instance");
    if (o->binding_set) engine().fail("object_set_instance_binding: the object has a binding already");
    o->binding_set = true;
    o->binding = binding;
    // The table is copied, so the library's structure does not have to outlive the call, though
    // the functions it names do.
    if (callbacks) o->binding_callbacks = *callbacks;
}

PropertyRecord copy_property(const PropertyInfo& p) {
    // Turns the library's descriptor into owned strings, because the library may free the list as
    // soon as the caller is done with it.
    PropertyRecord r;
    r.type = p.type;
    r.name = name_text(p.name);
    r.class_name = name_text(p.class_name);
    r.hint = p.hint;
    // Both the pointer and the slot behind it are tested, and the hint stays empty if either is
    // NULL.
    if (p.hint_string == nullptr || S(static_cast<const void*>(p.hint_string)) == nullptr) {
        engine().fail("PropertyInfo.hint_string is NULL");
    } else {
        r.hint_string = utf8_of(S(static_cast<const void*>(p.hint_string))->text);
    }
    r.usage = p.usage;
    return r;
}

void i_classdb_register_extension_class6(ClassLibraryPtr lib, const void* name,
                                         const void* parent, const ClassCreationInfo6* info) {
    Engine& e = engine();
    if (lib != &library_token) e.fail("register_extension_class6: wrong library");
    ClassRecord c;
    c.name = name_text(name);
    c.parent = name_text(parent);
    c.info = *info;
    // Remembers which initialisation level was running, which is why current_level is set before
    // the library's callback is called.
    c.level = e.current_level;
    // Has to come before the push_back, or the class would find itself. As with the other checks
    // here, the class is added even after an error.
    if (e.find_class(c.name)) e.fail("class registered twice: " + c.name);
    if (c.parent != "RefCounted") e.fail("unexpected parent class " + c.parent);
    if (!info->create_instance_func || !info->free_instance_func)
        e.fail("class without create/free: " + c.name);
    // A reloadable extension must be able to attach a new instance to an existing object, since
    // reload keeps the objects while their instances are freed.
    if (e.reloadable && !info->recreate_instance_func)
        e.fail("Extension marked as reloadable, but attempted to register class '" + c.name +
               "' which doesn't support reloading.");
    e.classes.push_back(std::move(c));
}

void i_classdb_register_extension_class_method(ClassLibraryPtr lib, const void* class_name,
                                               const ClassMethodInfo* info) {
    Engine& e = engine();
    if (lib != &library_token) e.fail("register_extension_class_method: wrong library");
    const std::string cname = name_text(class_name);
    ClassRecord* c = nullptr;
    for (auto& k : e.classes)
        if (k.name == cname) c = &k;
    // Methods belong to a class that is registered already, so the class registration has to come
    // first.
    if (!c) {
        e.fail("method registered on unknown class " + cname);
        return;
    }
    MethodRecord m;
    m.name = name_text(info->name);
    m.userdata = info->method_userdata;
    m.call = info->call_func;
    m.ptrcall = info->ptrcall_func;
    m.flags = info->method_flags;
    m.has_return = info->has_return_value != 0;
    // Return details are read only if the method declares a return value; otherwise the record
    // keeps its defaults.
    if (m.has_return) {
        if (!info->return_value_info) e.fail(m.name + ": return value without info");
        else m.return_info = copy_property(*info->return_value_info);
        m.return_meta = info->return_value_metadata;
    }
    for (uint32_t i = 0; i < info->argument_count; ++i) {
        m.args.push_back(copy_property(info->arguments_info[i]));
        m.arg_meta.push_back(info->arguments_metadata[i]);
    }
    if (info->default_argument_count > info->argument_count) e.fail(m.name + ": more defaults than arguments");
    // The default values are copied with their own references, so the library can destroy its
    // Variants after registering.
    for (uint32_t i = 0; i < info->default_argument_count; ++i) m.defaults.push_back(V(info->default_arguments[i]));
    if (!m.call || !m.ptrcall) e.fail(m.name + ": missing call or ptrcall function");
    // The new record is not in the list yet, so any match is an earlier registration under the
    // same name.
    for (const auto& old : c->methods)
        if (old.name == m.name) e.fail("method registered twice: " + m.name);
    c->methods.push_back(std::move(m));
}

void i_classdb_unregister_extension_class(ClassLibraryPtr lib, const void* class_name) {
    Engine& e = engine();
    if (lib != &library_token) e.fail("unregister_extension_class: wrong library");
    const std::string name = name_text(class_name);
    for (auto it = e.classes.begin(); it != e.classes.end(); ++it) {
        if (it->name != name) continue;
        for (FObject* o : e.objects) {
            if (o->cls != &*it) continue;
            // Outside a reload a living instance is an error, and nothing is freed for it. During
            // a reload it is expected, and the object is separated from the library below.
            if (!e.reloading) {
                e.fail("class unregistered while an instance lives: " + name);
                continue;
            }
            // The object lives on as a plain RefCounted until the class is back.
            it->info.free_instance_func(it->info.class_userdata, o->instance);
            // The instance is freed first and the binding callback follows. Both are functions of
            // the library, so they have to run while it is still loaded and its class record still
            // exists.
            if (o->binding_set && o->binding_callbacks.free_callback)
                o->binding_callbacks.free_callback(&library_token, o, o->binding);
            o->instance = nullptr;
            o->cls = nullptr;
            // Clearing the mark allows the library to bind again after the reload; otherwise
            // object_set_instance_binding would report a second binding.
            o->binding_set = false;
            o->binding = nullptr;
            o->binding_callbacks = {};
        }
        e.classes.erase(it);
        // The level is stored with the name so that a test can check the order of teardown. The
        // loop ends right after, because the erased position can no longer be used.
        e.unregistered.emplace_back(name, e.current_level);
        return;
    }
    e.fail("unregister_extension_class: unknown class " + name);
}

// ---- Method binds of the engine's own classes.

using BindFn = void (*)(FObject* self, const ConstTypePtr* args, TypePtr ret);

// The address of an entry is the handle the library receives, so the entries must stay in place
// for the whole run. Hashes are compared at lookup, and is_static decides whether a call needs an
// object.
struct MethodBind {
    const char* cls;
    const char* name;
    Int hash;
    bool is_static;
    BindFn fn;
};

std::string arg_string(const ConstTypePtr* args, int i) { return utf8_of(S(args[i])->text); }

std::FILE* open_file(const std::filesystem::path& p, const char* mode) {
#if defined(_WIN32)
    // Windows paths are wide, so the mode must be wide as well. Modes are plain ASCII, which makes
    // widening them character by character correct.
    const std::wstring m(mode, mode + std::strlen(mode));
    return _wfopen(p.c_str(), m.c_str());
#else
    return std::fopen(p.c_str(), mode);
#endif
}

constexpr int64_t OK = 0, FAILED = 1, ERR_FILE_NOT_FOUND = 7, ERR_FILE_CANT_OPEN = 12,
                  ERR_FILE_CANT_WRITE = 13, ERR_FILE_CANT_READ = 14, ERR_FILE_EOF = 18,
                  ERR_CANT_CREATE = 20;

// For static methods the first argument is null. For the others i_object_method_bind_ptrcall has
// already checked that the object is alive, so these functions use it directly.
const MethodBind kBinds[] = {
    {"FileAccess", "open", 1247358404, true,
     [](FObject*, const ConstTypePtr* a, TypePtr ret) {
         Engine& e = engine();
         const std::filesystem::path p = e.map_path(arg_string(a, 0));
         const int64_t mode = *static_cast<const int64_t*>(a[1]);
         ObjectPtr& slot = *static_cast<ObjectPtr*>(ret);
         // The result slot must be NULL on entry, because it is overwritten without releasing an
         // object that might be in it.
         if (slot != nullptr) e.fail("FileAccess.open: result slot not NULL");
         slot = nullptr;
         if (p.empty()) return;
         // The injected failures return before the file is touched, so a refused write does not
         // empty an existing file, as opening it with wb would.
         if (mode == 2 && (e.faults & FaultOpenWrite)) return;
         if (mode == 1 && (e.faults & FaultOpenRead)) return;
         if (mode != 1 && mode != 2) {
             e.fail("FileAccess.open: unexpected mode " + std::to_string(mode));
             return;
         }
         std::FILE* f = open_file(p, mode == 1 ? "rb" : "wb");
         if (!f) return;
         // The object is made once the file is open, so a failed open leaves NULL in the slot and
         // no object behind.
         FObject* o = new_object("FileAccess");
         o->path = p;
         o->file = f;
         o->mode = mode;
         slot = o;
     }},
    {"FileAccess", "get_open_error", 166280745, true,
     [](FObject*, const ConstTypePtr*, TypePtr ret) { *static_cast<int64_t*>(ret) = ERR_FILE_CANT_OPEN; }},
    {"FileAccess", "file_exists", 2323990056, true,
     [](FObject*, const ConstTypePtr* a, TypePtr ret) {
         const std::filesystem::path p = engine().map_path(arg_string(a, 0));
         // With an error code a path that cannot be examined simply counts as not existing, where
         // the other overload would throw.
         std::error_code ec;
         *static_cast<uint8_t*>(ret) = !p.empty() && std::filesystem::is_regular_file(p, ec) ? 1 : 0;
     }},
    {"FileAccess", "get_length", 3905245786, false,
     [](FObject* o, const ConstTypePtr*, TypePtr ret) {
         std::error_code ec;
         // The size is taken from the path and not from the stream, so bytes still waiting in the
         // write buffer are not included. A closed file reports 0, as does any error.
         const auto n = o->file ? std::filesystem::file_size(o->path, ec) : 0;
         *static_cast<int64_t*>(ret) = ec || (engine().faults & FaultLengthZero) ? 0 : static_cast<int64_t>(n);
     }},
    {"FileAccess", "get_buffer", 4131300905, false,
     [](FObject* o, const ConstTypePtr* a, TypePtr ret) {
         const int64_t len = *static_cast<const int64_t*>(a[0]);
         std::vector<uint8_t> bytes;
         // A closed file, one opened for writing, or a length of zero or less gives an empty array
         // and leaves the error code alone.
         if (o->file && o->mode == 1 && len > 0) {
             bytes.resize(static_cast<size_t>(len));
             const size_t got = std::fread(bytes.data(), 1, bytes.size(), o->file);
             // Cuts the result to what was really read: asking for 100 bytes of a 40-byte file
             // gives 40 bytes and the end-of-file error.
             bytes.resize(got);
             // Reading up to the end leaves the end-of-file error; only a failed read is a read error.
             if (got < static_cast<size_t>(len)) o->error = std::ferror(o->file) ? ERR_FILE_CANT_READ : ERR_FILE_EOF;
             // This fault halves the data without setting an error of its own, so a library
             // notices only by comparing the size with what it asked for. The next one does the
             // opposite: the data is complete but the error says the read failed.
             if (engine().faults & FaultShortRead) bytes.resize(bytes.size() / 2);
             if (engine().faults & FaultReadError) o->error = ERR_FILE_CANT_READ;
         }
         writable(P(ret))->bytes = std::move(bytes);  // the result slot holds a constructed array
         // Marks the buffer as file contents, so that the PackedByteArray destructor checks that
         // it was zeroed.
         P(ret)->secret = true;
     }},
    {"FileAccess", "store_buffer", 114037665, false,
     [](FObject* o, const ConstTypePtr* a, TypePtr ret) {
         // Data handed over for writing is marked too, whether or not the write succeeds, so the
         // caller's buffer also has to be zeroed before it is destroyed.
         P(a[0])->secret = true;
         const std::vector<uint8_t>& bytes = P(a[0])->bytes;
         const unsigned faults = engine().faults;
         bool ok = o->file && o->mode == 2;
         bool quiet = false;
         if (ok) {
             size_t n = bytes.size();
             // All three faults write half, so 10 bytes become 5, but they differ in what is told:
             // FaultStore returns false and sets an error, FaultStoreQuiet returns false without
             // an error, and FaultStoreHidden returns true without an error. In the last case only
             // reading the file back or checking its length shows the loss.
             if (faults & (FaultStore | FaultStoreQuiet | FaultStoreHidden)) n /= 2;  // a short write
             ok = std::fwrite(bytes.data(), 1, n, o->file) == n && n == bytes.size();
             quiet = (faults & (FaultStoreQuiet | FaultStoreHidden)) != 0;
             if (faults & FaultStoreHidden) ok = true;
         }
         if (!ok && !quiet) o->error = ERR_FILE_CANT_WRITE;
         *static_cast<uint8_t*>(ret) = ok ? 1 : 0;
     }},
    {"FileAccess", "flush", 3218959716, false,
     [](FObject* o, const ConstTypePtr*, TypePtr) {
         // There is no result, so a caller learns of a failed flush through get_error. The methods
         // here set the error but do not clear it, so an earlier failure remains visible.
         if (o->file && std::fflush(o->file) != 0) o->error = ERR_FILE_CANT_WRITE;
         if (engine().faults & FaultFlush) o->error = ERR_FILE_CANT_WRITE;
     }},
    {"FileAccess", "get_error", 3185525595, false,
     [](FObject* o, const ConstTypePtr*, TypePtr ret) { *static_cast<int64_t*>(ret) = o->error; }},
    {"FileAccess", "close", 3218959716, false,
     [](FObject* o, const ConstTypePtr*, TypePtr) {
         if (o->file) std::fclose(o->file);
         // The object outlives its file. Clearing the pointer keeps a second close, or the later
         // deletion of the object, from closing the stream twice.
         o->file = nullptr;
     }},
    {"DirAccess", "make_dir_recursive_absolute", 166001499, true,
     [](FObject*, const ConstTypePtr* a, TypePtr ret) {
         const std::filesystem::path p = engine().map_path(arg_string(a, 0));
         std::error_code ec;
         // The result rests on the error code and not on the return value, which is false for a
         // folder that exists already. An existing folder is thus reported as OK.
         std::filesystem::create_directories(p, ec);
         *static_cast<int64_t*>(ret) = p.empty() || ec ? ERR_CANT_CREATE : OK;
     }},
    {"DirAccess", "rename_absolute", 852856452, true,
     [](FObject*, const ConstTypePtr* a, TypePtr ret) {
         Engine& e = engine();
         const std::filesystem::path from = e.map_path(arg_string(a, 0));
         const std::filesystem::path to = e.map_path(arg_string(a, 1));
         int64_t err = FAILED;
         if (!(e.faults & FaultRename) && !from.empty() && !to.empty()) {
             std::error_code ec;
             // As the engine does on Windows: an existing target is removed first, then the
             // file is moved, and the move can fail in between.
             if (std::filesystem::exists(from, ec) && std::filesystem::exists(to, ec)) {
                 // The target is removed only if the source exists, so a rename with a missing
                 // source does not cost the existing file.
                 std::filesystem::remove(to, ec);
             }
             // With this fault the call ends after the removal: the target is gone, the source is
             // still under its old name, and the result is FAILED. FaultRename, in contrast, fails
             // with both files untouched.
             if (!(e.faults & FaultRenameAfterRemove)) {
                 std::filesystem::rename(from, to, ec);
                 err = ec ? FAILED : OK;
             }
         }
         *static_cast<int64_t*>(ret) = err;
     }},
    {"DirAccess", "remove_absolute", 166001499, true,
     [](FObject*, const ConstTypePtr* a, TypePtr ret) {
         Engine& e = engine();
         const std::filesystem::path p = e.map_path(arg_string(a, 0));
         int64_t err = FAILED;
         if (!(e.faults & FaultRemove) && !p.empty()) {
             std::error_code ec;
             // remove returns false both for a missing file and for an error; the error code tells
             // them apart, so a missing file gives ERR_FILE_NOT_FOUND and a file that cannot be
             // deleted gives FAILED.
             err = std::filesystem::remove(p, ec) ? OK : (ec ? FAILED : ERR_FILE_NOT_FOUND);
         }
         *static_cast<int64_t*>(ret) = err;
     }},
    {"RefCounted", "reference", 2240911060, false,
     [](FObject* o, const ConstTypePtr*, TypePtr ret) {
         ++o->refcount;
         if (ret) *static_cast<uint8_t*>(ret) = 1;
     }},
    {"RefCounted", "unreference", 2240911060, false,
     [](FObject* o, const ConstTypePtr*, TypePtr ret) {
         if (o->refcount <= 0) engine().fail("RefCounted.unreference below zero");
         // The object is not deleted at zero. The result 1 tells the caller that it gave up the
         // last reference and that destroying the object is now its task.
         --o->refcount;
         *static_cast<uint8_t*>(ret) = o->refcount == 0 ? 1 : 0;
     }},
    {"RefCounted", "get_reference_count", 3905245786, false,
     [](FObject* o, const ConstTypePtr*, TypePtr ret) { *static_cast<int64_t*>(ret) = o->refcount; }},
    {"Object", "notification", 4023243586, false,
     [](FObject* o, const ConstTypePtr* a, TypePtr) {
         // Notifications are kept in the order they arrive; instantiate relies on that when it
         // checks that a new object has received exactly one with code 0.
         o->notifications.push_back(*static_cast<const int64_t*>(a[0]));
     }},
};

bool inherits(const std::string& engine_class, const std::string& cls) {
    // The hierarchy is FileAccess under RefCounted under Object, so any object accepts the methods
    // of Object, and a FileAccess also accepts reference and unreference.
    if (engine_class == cls || cls == "Object") return true;
    return cls == "RefCounted" && (engine_class == "FileAccess" || engine_class == "RefCounted");
}

MethodBindPtr i_classdb_get_method_bind(const void* class_name, const void* method_name, Int hash) {
    const std::string c = name_text(class_name);
    const std::string m = name_text(method_name);
    for (const auto& b : kBinds)
        if (c == b.cls && m == b.name && hash == b.hash) return const_cast<MethodBind*>(&b);
    engine().fail("classdb_get_method_bind: unknown " + c + "." + m + " hash " + std::to_string(hash));
    return nullptr;
}

void i_object_method_bind_ptrcall(MethodBindPtr mb, ObjectPtr instance, const ConstTypePtr* args,
                                  TypePtr ret) {
    const auto* b = static_cast<const MethodBind*>(mb);
    bool known = false;
    // Compares addresses before reading anything through the handle, so a stray pointer is
    // reported rather than followed.
    for (const auto& k : kBinds) known = known || &k == b;
    if (!known) {
        engine().fail("object_method_bind_ptrcall: not a method bind");
        return;
    }
    FObject* o = nullptr;
    if (b->is_static) {
        // The call still goes ahead, with a null object, since static methods do not use one.
        if (instance != nullptr) engine().fail(std::string(b->name) + ": static call with an instance");
    } else {
        o = live_object(instance, b->name);
        if (!o) return;
        // A class mismatch is recorded, but the call is made anyway; a dead object, above, ends
        // it.
        if (!inherits(o->engine_class, b->cls))
            engine().fail(std::string(b->cls) + "." + b->name + " called on " + o->engine_class);
    }
    b->fn(o, args, ret);
}

// ---- The lookup table.

struct Named {
    const char* name;
    InterfaceFunctionPtr fn;
};

template <class F>
InterfaceFunctionPtr fp(F f) {
    // The signature is lost in this cast. A caller has to cast back to the exact type before
    // calling, so the parameters of each function in the table must match the type the library
    // uses for that name.
    return reinterpret_cast<InterfaceFunctionPtr>(f);
}

const Named kInterface[] = {
    {"print_error", fp(&i_print_error)},
    {"get_godot_version2", fp(&i_get_godot_version2)},
    {"variant_new_nil", fp(&i_variant_new_nil)},
    {"variant_new_copy", fp(&i_variant_new_copy)},
    {"variant_destroy", fp(&i_variant_destroy)},
    {"variant_get_type", fp(&i_variant_get_type)},
    {"variant_can_convert_strict", fp(&i_variant_can_convert_strict)},
    {"get_variant_from_type_constructor", fp(&i_get_variant_from_type_constructor)},
    {"get_variant_to_type_constructor", fp(&i_get_variant_to_type_constructor)},
    {"variant_get_ptr_constructor", fp(&i_variant_get_ptr_constructor)},
    {"variant_get_ptr_destructor", fp(&i_variant_get_ptr_destructor)},
    {"variant_get_ptr_builtin_method", fp(&i_variant_get_ptr_builtin_method)},
    {"string_new_with_latin1_chars_and_len", fp(&i_string_new_with_latin1_chars_and_len)},
    {"string_new_with_utf8_chars_and_len2", fp(&i_string_new_with_utf8_chars_and_len2)},
    {"string_to_utf8_chars", fp(&i_string_to_utf8_chars)},
    {"string_name_new_with_latin1_chars", fp(&i_string_name_new_with_latin1_chars)},
    {"array_operator_index_const", fp(&i_array_operator_index_const)},
    {"dictionary_operator_index", fp(&i_dictionary_operator_index)},
    {"dictionary_operator_index_const", fp(&i_dictionary_operator_index_const)},
    {"packed_byte_array_operator_index", fp(&i_packed_byte_array_operator_index)},
    {"packed_byte_array_operator_index_const", fp(&i_packed_byte_array_operator_index_const)},
    {"classdb_construct_object3", fp(&i_classdb_construct_object3)},
    {"classdb_get_method_bind", fp(&i_classdb_get_method_bind)},
    {"object_method_bind_ptrcall", fp(&i_object_method_bind_ptrcall)},
    {"object_destroy", fp(&i_object_destroy)},
    {"object_set_instance", fp(&i_object_set_instance)},
    {"object_set_instance_binding", fp(&i_object_set_instance_binding)},
    {"classdb_register_extension_class6", fp(&i_classdb_register_extension_class6)},
    {"classdb_register_extension_class_method", fp(&i_classdb_register_extension_class_method)},
    {"classdb_unregister_extension_class", fp(&i_classdb_unregister_extension_class)},
    {"editor_help_load_xml_from_utf8_chars_and_len", fp(&i_editor_help_load_xml_from_utf8_chars_and_len)},
};

}  // namespace

InterfaceFunctionPtr get_proc_address(const char* name) {
    Engine& e = engine();
    const std::string n = name ? name : "";
    // Recorded before any refusal, so tests also see the names the library asked for and did not
    // get.
    e.lookups.push_back(n);
    // A refusal chosen by the test, here and on the next line, gives NULL without an error, as an
    // engine lacking that function would. A name missing from the table is recorded as an error
    // instead.
    if (n == "get_godot_version2" && !e.offer_version2) return nullptr;
    if (e.withheld.count(n)) return nullptr;
    for (const auto& f : kInterface)
        if (n == f.name) return f.fn;
    e.fail("get_proc_address: unknown interface function " + n);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Engine

void Engine::fail(const std::string& what) {
    // Reports and returns; nothing is thrown, so the code that found the problem must itself
    // decide whether to go on. Tests judge a run by whether errors is empty.
    std::fprintf(stderr, "fake engine: %s\n", what.c_str());
    errors.push_back(what);
}

// Restores the settings and clears the records of a run. Live values, the counts, the set of
// objects, user_dir and proc_address are not touched, so a leak from an earlier test stays visible
// in the counts.
void Engine::reset() {
    version[0] = 4;
    version[1] = 7;
    version[2] = 2;
    offer_version2 = true;
    withheld.clear();
    faults = FaultNone;
    errors.clear();
    printed.clear();
    printed_at.clear();
    creations_refused = 0;
    lookups.clear();
    classes.clear();
    unregistered.clear();
    editor_help.clear();
    init = {};
    current_level = -1;
    unwiped_byte_arrays = 0;
    item_reads = 0;
    utf8_chars = 0;
    reloadable = false;
    reloading = false;
    reload_unmapped = false;
    reload_carried.clear();
    reload_refused.clear();
}

bool Engine::call_entry(InitializationFunction entry) {
    // Clears the callbacks first, so nothing from an earlier entry remains if this one refuses.
    // The entry is expected to fill init, which the later level calls use.
    init = {};
    return entry(proc_address ? proc_address : &get_proc_address, &library_token, &init) != 0;
}

void Engine::initialize_up_to(int32_t level) {
    if (!init.initialize) {
        fail("initialize_up_to without an initialiser");
        return;
    }
    // Starts one above the current level, so from -1 up to 2 the levels 0, 1 and 2 run in that
    // order. Asking for a level that has been reached already does nothing.
    for (int32_t l = current_level + 1; l <= level; ++l) {
        // Set before the callback, because class registration stores this level and the editor
        // help checks it.
        current_level = l;
        init.initialize(init.userdata, l);
    }
}

void Engine::deinitialize_all() {
    // Levels go down in the reverse order. The current level stays at l while the callback runs,
    // so an unregistered class is recorded under the level that removed it.
    for (int32_t l = current_level; l >= 0; --l) {
        if (init.deinitialize) init.deinitialize(init.userdata, l);
        current_level = l - 1;
    }
    // After the last level the library should have removed its classes. Each one left is reported,
    // and the list is then emptied for the next load.
    for (const auto& c : classes) fail("class still registered after the last deinitialize: " + c.name);
    classes.clear();
}

std::vector<PropertyRecord> Engine::property_list(FObject* o) {
    std::vector<PropertyRecord> out;
    if (!o || !o->cls || !o->cls->info.get_property_list_func) return out;
    const auto list = reinterpret_cast<ClassGetPropertyListFn>(o->cls->info.get_property_list_func);
    const auto free_list = reinterpret_cast<ClassFreePropertyList2Fn>(o->cls->info.free_property_list_func);
    uint32_t count = 0;
    const PropertyInfo* info = list(o->instance, &count);
    if (info == nullptr && count != 0) fail("get_property_list_func: a count without a list");
    // The descriptors are copied here, before the list goes back to the library, because their
    // names and hints belong to it.
    for (uint32_t i = 0; info != nullptr && i < count; ++i) out.push_back(copy_property(info[i]));
    if (info != nullptr) {
        // The list is the library's allocation and has to be returned to it together with the
        // count.
        if (free_list) free_list(o->instance, info, count);
        else fail("get_property_list_func without free_property_list_func: the list leaks");
    }
    return out;
}

bool Engine::get_property(FObject* o, const std::string& name, Var& out) {
    // Cleared at once, so out holds nil whenever the result is false.
    out = Var();
    if (!o || !o->cls || !o->cls->info.get_func) return false;
    Var sn = Var::name(name);
    Var ret;  // the engine's nil Variant
    // The address of the name's pointer has the shape of a StringName slot, which is what the
    // library expects as argument.
    if (!reinterpret_cast<ClassGetFn>(o->cls->info.get_func)(o->instance, &sn.u.n, &ret)) {
        // A getter that returns false must leave the Variant nil; a value written anyway is
        // reported and dropped.
        if (!ret.is(TYPE_NIL)) fail("get_func wrote a value and said it had none");
        return false;
    }
    out = std::move(ret);
    return true;
}

bool Engine::set_property(FObject* o, const std::string& name, const Var& value) {
    if (!o || !o->cls || !o->cls->info.set_func) return false;
    Var sn = Var::name(name);
    // The library's answer is passed on: false means that the instance did not accept the property
    // or that there is no setter.
    return reinterpret_cast<ClassSetFn>(o->cls->info.set_func)(o->instance, &sn.u.n, &value) != 0;
}

bool Engine::reload(InitializationFunction (*open_library)(), bool (*close_library)()) {
    const size_t errors_before = errors.size();
    const int32_t level = current_level;
    // A separate list is needed, since making and releasing the comparison instances below changes
    // the set of live objects.
    std::vector<FObject*> kept;
    for (FObject* o : objects)
        if (o->cls) kept.push_back(o);

    // Before the library goes, each object's stored properties are read, but for those that
    // hold what a new instance of its class would.
    std::map<FObject*, std::vector<std::pair<std::string, Var>>> state_of;
    reload_carried.clear();
    reload_refused.clear();
    std::map<std::string, std::map<std::string, Var>> defaults;
    for (FObject* o : kept) {
        const std::string cls = o->ext_class;
        // One fresh instance per class supplies the values to compare with, however many objects
        // the class has. If none can be made, the map stays empty and every stored property is
        // carried over.
        if (!defaults.count(cls)) {
            std::map<std::string, Var>& d = defaults[cls];
            if (FObject* fresh = instantiate(cls)) {
                for (const PropertyRecord& p : property_list(fresh)) {
                    if (!(p.usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR)) || d.count(p.name)) continue;
                    get_property(fresh, p.name, d[p.name]);
                }
                // The comparison instance is released before the reload starts, so it is not among
                // the objects to recreate.
                unreference(fresh);
            }
        }
        auto& state = state_of[o];
        for (const PropertyRecord& p : property_list(o)) {
            if (!(p.usage & PROPERTY_USAGE_STORAGE)) continue;
            Var value;
            get_property(o, p.name, value);
            const auto d = defaults[cls].find(p.name);
            // With a default of 5, a property that holds 5 is left out and one that holds 7 is
            // carried. A nil default does not count as a match, so such a property is carried even
            // when it is nil too.
            if (d != defaults[cls].end() && !d->second.is(TYPE_NIL) && d->second == value) continue;
            state.emplace_back(p.name, std::move(value));
        }
    }

    // Has to be set before the levels go down: it is what makes unregistering free the instances
    // and keep the objects instead of reporting them.
    reloading = true;
    for (int32_t l = current_level; l >= 0; --l) {
        if (init.deinitialize) init.deinitialize(init.userdata, l);
        current_level = l - 1;
    }
    for (const auto& c : classes) fail("class still registered when the library is closed: " + c.name);
    classes.clear();
    // These callbacks point into the library that is about to be closed, so they are dropped
    // first.
    init = {};
    reload_unmapped = close_library();

    if (!call_entry(open_library())) {
        fail("reload: the entry refused the engine");
    } else {
        // A reload starts at the library's own minimum level.
        current_level = init.minimum_initialization_level - 1;
        initialize_up_to(level);
    }
    for (FObject* o : kept) {
        const ClassRecord* c = find_class(o->ext_class);
        if (!c) {
            fail("reload: class " + o->ext_class + " did not come back");
            continue;
        }
        if (!c->info.recreate_instance_func) {
            fail("Unable to recreate GDExtension instance of " + c->name);
            continue;
        }
        // The library gets the existing object and returns a new instance for it. It must also set
        // the binding again during this call, which is checked below against the returned pointer.
        void* instance = c->info.recreate_instance_func(c->info.class_userdata, o);
        if (!instance) {
            fail("Unable to recreate GDExtension instance of " + c->name);
            continue;
        }
        o->instance = instance;
        o->cls = c;
        if (!o->binding_set || o->binding != instance) fail("reload: instance binding not set again");
    }
    // Every class is back before any state is written; what an instance refuses is dropped.
    for (FObject* o : kept) {
        // Objects whose class or instance did not come back have no class and are skipped.
        if (!o->cls) continue;
        for (const auto& [name, value] : state_of[o]) {
            const std::string what = o->ext_class + "." + name;
            reload_carried.push_back(what);
            // The name is listed as carried before the attempt, so a refused property appears in
            // both lists.
            if (!set_property(o, name, value)) reload_refused.push_back(what);
        }
    }
    // Sent after all objects have their state, so a handler that looks at another object finds it
    // restored.
    for (FObject* o : kept)
        if (o->cls) o->notifications.push_back(NOTIFICATION_EXTENSION_RELOADED);
    reloading = false;
    // Only errors added by this reload count; ones recorded earlier do not make it fail.
    return errors.size() == errors_before;
}

const ClassRecord* Engine::find_class(const std::string& name) const {
    for (const auto& c : classes)
        if (c.name == name) return &c;
    return nullptr;
}

const MethodRecord* ClassRecord::method(const std::string& n) const {
    for (const auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

FObject* Engine::instantiate(const std::string& class_name) {
    const ClassRecord* c = find_class(class_name);
    if (!c) {
        fail("instantiate: unknown class " + class_name);
        return nullptr;
    }
    // The second argument asks the library to send the post-initialise notification itself, which
    // is checked further down.
    ObjectPtr p = c->info.create_instance_func(c->info.class_userdata, 1);
    if (p == nullptr) {
        // A refused creation is counted and not treated as an error, because a library may turn it
        // down on purpose.
        ++creations_refused;  // the script gets null
        return nullptr;
    }
    FObject* o = live_object(p, "create_instance_func result");
    if (!o) return nullptr;
    // From here on the problems are recorded but the object is still returned, so the caller has
    // to release it with unreference.
    if (o->ext_class != class_name || o->instance == nullptr) fail("instance not attached to its object");
    if (o->refcount != 1) fail("a new instance must come with one reference");
    if (o->notifications != std::vector<int64_t>{0}) fail("NOTIFICATION_POSTINITIALIZE not sent once");
    if (!o->binding_set) fail("instance binding not set");
    return o;
}

void Engine::unreference(FObject* o) {
    if (!live_object(o, "unreference")) return;
    if (--o->refcount > 0) return;
    // The instance is freed while its object still exists; the object follows after that. For a
    // plain object without a class there is nothing to free.
    if (o->cls && o->instance) o->cls->info.free_instance_func(o->cls->info.class_userdata, o->instance);
    o->instance = nullptr;
    delete_object(o);
}

Var Engine::call(FObject* o, const std::string& method, const std::vector<Var>& args,
                 CallError* error) {
    Var ret;
    CallError err{CALL_OK, 0, 0};
    const MethodRecord* m = o && o->cls ? o->cls->method(method) : nullptr;
    if (!m) {
        fail("call: unknown method " + method);
        err.error = CALL_ERROR_INVALID_METHOD;
    } else {
        std::vector<ConstVariantPtr> ptrs;
        // Passes pointers to the caller's Vars without copying, so args must stay unchanged until
        // the call returns.
        for (const auto& a : args) ptrs.push_back(&a);
        m->call(m->userdata, o->instance, ptrs.data(), static_cast<Int>(ptrs.size()), &ret, &err);
    }
    // A test that passes error judges the outcome itself, which allows it to provoke failures.
    // Without it, any result other than CALL_OK is recorded as an error.
    if (error) {
        *error = err;
    } else if (err.error != CALL_OK) {
        fail("call of " + method + " failed with error " + std::to_string(err.error));
    }
    return ret;
}

void Engine::ptrcall(FObject* o, const std::string& method, const void* const* args, void* ret) {
    const MethodRecord* m = o && o->cls ? o->cls->method(method) : nullptr;
    if (!m) {
        fail("ptrcall: unknown method " + method);
        return;
    }
    // Nothing is checked or converted on this path: args must point to raw values of the declared
    // types, and ret to a slot that fits the return type.
    m->ptrcall(m->userdata, o->instance, args, ret);
}

std::filesystem::path Engine::map_path(const std::string& p) {
    const std::string prefix = "user://";
    if (p.compare(0, prefix.size(), prefix) != 0) {
        fail("path outside user://: " + p);
        return {};
    }
    if (user_dir.empty()) {
        fail("user:// used before the test chose a folder");
        return {};
    }
    return user_dir / std::filesystem::u8path(p.substr(prefix.size()));
}

}  // namespace fake
