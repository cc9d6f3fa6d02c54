#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/gdextension/engine_values.hpp"

#include "data/key_text.hpp"
#include "data/limits.hpp"

namespace Zelkor::gde {

// The lookup compares addresses, not text, so equal literals at two addresses get two entries, and
// a pointer must keep its text for the cache's lifetime. References into an unordered_map survive
// rehashing, which lets EngineWriter hold one while other keys are added.
const Variant& KeyCache::get(const char* literal) {
    auto it = keys_.find(literal);
    if (it == keys_.end()) {
        String s = String::latin1(literal);
        it = keys_.try_emplace(literal, s).first;
    }
    return it->second;
}

// Only pointers to the root and the cache are kept, so both must outlive the writer.
EngineWriter::EngineWriter(KeyCache& keys, Dictionary& root)
    : keys_(keys), root_(root.ptr()), root_dict_(true) {}
EngineWriter::EngineWriter(KeyCache& keys, Array& root)
    : keys_(keys), root_(root.ptr()), root_dict_(false) {}

EngineWriter::~EngineWriter() {
    // Only a write that threw leaves containers open.
    while (depth_ > 0) release(stack_[--depth_]);
}

// The root's frame is never owned, so the caller's container is not destroyed here. Clearing the
// flag makes a second release of the same frame harmless.
void EngineWriter::release(Frame& f) {
    if (!f.owned) return;
    destroy_container(f.own, f.dict);
    f.owned = false;
}

void EngineWriter::begin(bool dict) {
    // Tested before the frame is touched: sixteen containers may be open, and the seventeenth
    // begin throws with the stack still intact for the destructor to unwind.
    if (depth_ == kMaxDepth) throw std::length_error("record nested too deeply");
    Frame& f = stack_[depth_];
    f = Frame{};
    f.dict = dict;
    if (depth_ == 0 && dict == root_dict_) {
        f.target = root_;
    } else {
        f.target = f.own;
        // An outermost record of the wrong kind is built in the frame's own storage and discarded
        // by end, which leaves the root as it was.
        f.ignored = depth_ == 0;
        new_container(f.own, dict);
        // Ownership is set, and the depth raised, only once the container exists; otherwise an
        // exception from new_container would make the destructor release raw storage.
        f.owned = true;
    }
    ++depth_;
}

void EngineWriter::begin_dict() { begin(true); }
void EngineWriter::begin_array() { begin(false); }

void EngineWriter::end() {
    if (depth_ == 0) return;
    // Popping first makes the parent the top frame, which is where place puts the finished
    // container. If the parent is a Dictionary with no pending key, the nested container is
    // dropped.
    Frame& f = stack_[--depth_];
    if (depth_ > 0 && !f.ignored) {
        place(f.dict ? api.from_dictionary : api.from_array, f.own);
    }
    release(f);
}

void EngineWriter::key(const char* literal) {
    // Has no effect unless a Dictionary is open. Calling it twice before a value simply keeps the
    // later key.
    if (depth_ > 0 && stack_[depth_ - 1].dict) stack_[depth_ - 1].key = &keys_.get(literal);
}

// Each key is written once into a Dictionary made here, so the index hands back the nil it
// has just created: the value is constructed straight into it, as over the engine's nil
// r_return, with nothing to release first.
VariantPtr EngineWriter::slot() {
    Frame& top = stack_[depth_ - 1];
    if (!top.dict || top.key == nullptr) return nullptr;
    const Variant* key = top.key;
    // A key serves one value: a second value written without a new key finds no slot and is
    // dropped.
    top.key = nullptr;
    return api.dictionary_operator_index(top.target, key->ptr());
}

// Single route for all values written one at a time. `from` constructs a Variant out of `native`,
// either in a fresh Variant that is pushed onto an Array or directly in a Dictionary's slot. A
// value written with no container open is ignored.
void EngineWriter::place(VariantFromTypeCtor from, void* native) {
    if (depth_ == 0) return;
    if (!stack_[depth_ - 1].dict) {
        Variant v{Uninit{}};
        from(v.ptr(), native);
        array_push(stack_[depth_ - 1].target, v);
        return;
    }
    if (VariantPtr s = slot()) from(s, native);
}

void EngineWriter::value_int(int64_t v) { place(api.from_int, &v); }
void EngineWriter::value_float(double v) { place(api.from_float, &v); }
void EngineWriter::value_bool(bool v) {
    Bool b = v ? 1 : 0;
    place(api.from_bool, &b);
}
void EngineWriter::value_string(std::string_view bytes) {
    String s = String::latin1(bytes);
    place(api.from_string, s.ptr());
}

void construct_scalar(VariantPtr slot, Scalar::Kind kind, const Scalar& v, std::string_view text) {
    switch (kind) {
    case Scalar::Kind::Int: {
        int64_t i = v.i;
        api.from_int(slot, &i);
        break;
    }
    case Scalar::Kind::Float: {
        double f = v.f;
        api.from_float(slot, &f);
        break;
    }
    case Scalar::Kind::Bool: {
        Bool b = v.b() ? 1 : 0;
        api.from_bool(slot, &b);
        break;
    }
    case Scalar::Kind::String: {
        String s = String::latin1(text);
        api.from_string(slot, s.ptr());
        break;
    }
    }
}

void EngineWriter::entries(const Shape& shape, const Scalar* values) {
    if (depth_ == 0 || !stack_[depth_ - 1].dict) {
        ValueWriter::entries(shape, values);
        return;
    }
    void* dict = stack_[depth_ - 1].target;
    stack_[depth_ - 1].key = nullptr;
    for (std::size_t k = 0; k < shape.count; ++k) {
        const Scalar& v = values[k];
        const Scalar::Kind kind = shape.kinds[k];
        VariantPtr s = api.dictionary_operator_index(dict, keys_.get(shape.keys[k]).ptr());
        construct_scalar(s, kind, v, kind == Scalar::Kind::String ? v.text_view() : std::string_view{});
    }
}

namespace {

// Drops const for engine calls that declare their source operand as non-const.
VariantPtr mut(const void* v) { return const_cast<void*>(v); }

// Copies of an engine String, Array or Dictionary share one body, and the opaque value is the
// pointer to it: while the document holds them, equal bytes are the same object.
uint64_t identity(const void* opaque) {
    uint64_t id = 0;
    std::memcpy(&id, opaque, sizeof id);
    return id;
}

int64_t string_length(const String& s) {
    int64_t n = 0;
    api.string_length(mut(s.ptr()), nullptr, &n, 0);
    return n;
}

int64_t dictionary_size(const void* dict) {
    int64_t n = 0;
    api.dictionary_size(mut(dict), nullptr, &n, 0);
    return n;
}

// Texts shorter than this are converted each time they are reached: cheaper than finding them.
constexpr int64_t kRememberedChars = 64;

// A short text's UTF-8, in one conversion into room on the stack: no character takes more than
// four bytes.
struct ShortText {
    char bytes[4 * kRememberedChars];
    size_t size = 0;
    explicit ShortText(const String& s) {
        const Int n = api.string_to_utf8_chars(s.ptr(), bytes, static_cast<Int>(sizeof bytes));
        size = n > 0 ? std::min(static_cast<size_t>(n), sizeof bytes) : 0;
    }
    std::string_view view() const { return {bytes, size}; }
};

// What one document may still cost. Every budget is counted per reference, so a container or
// a text a script shares many times costs as often as it is reached, and only a document no
// JSON text within the limits can hold runs one out: the import then refuses it whole.
struct Import {
    int64_t values_left = kMaxDocumentValues;
    size_t key_bytes_left = kMaxKeyTextBytes;
    // Texts read as numbers or names; a JSON text holds fewer bytes of text than of itself.
    size_t text_bytes_left = kMaxDocumentBytes;
    bool refused = false;
    // Long Strings of the document by identity, converted once however often a script shares
    // them: as UTF-8, and where the key being printed shows them (ContainerText::Placed). Only
    // a String the document holds has a lasting identity: one made from a StringName may be
    // gone, and its address reused.
    std::unordered_map<uint64_t, std::string> texts;
    std::unordered_map<uint64_t, ContainerText::Placed> placed;
    std::string scratch;  // a long text being printed
    // What a Dictionary read through a shape gave, once it is reached a second time (empty
    // after the first: most are reached once, and need no copy kept), and what reading it
    // took from the two text budgets, which each further copy takes again.
    struct Kept {
        Value value;
        size_t key_bytes = 0;
        size_t text_bytes = 0;
    };
    std::map<std::pair<uint64_t, const DocumentShape*>, std::optional<Kept>> fields;

    bool refuse() {
        refused = true;
        return false;
    }
    Value refusal() {
        refused = true;
        return Value::other();
    }
    bool look_at(int64_t n) {
        if (n > values_left) return refuse();
        values_left -= n;
        return true;
    }
};

// Nothing is read on level kMaxDocumentDepth or below it.
bool too_deep(int depth) { return depth >= kMaxDocumentDepth; }

// The UTF-8 of a String of that Variant `type` when it takes at most `left` bytes, else null;
// a long one is remembered. Its size is asked first, so a text too long is never copied.
// The UTF-8 of a String of `chars` characters (no more than `left`) into `out`, false when it
// takes more than `left` bytes: one conversion, into room for the most it may take.
bool utf8_at_most(const String& s, int64_t chars, size_t left, std::string& out) {
    const size_t most = std::min(4 * static_cast<size_t>(chars), left + 1);
    out.resize(most);
    const Int n = api.string_to_utf8_chars(s.ptr(), out.data(), static_cast<Int>(most));
    if (n < 0 || static_cast<size_t>(n) > left) return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

const std::string* utf8_within(Import& in, const String& s, int type, size_t left, std::string& scratch) {
    const int64_t chars = string_length(s);
    if (chars < 0 || static_cast<uint64_t>(chars) > left) return nullptr;  // a byte a character at least
    if (chars < kRememberedChars) {
        const ShortText t(s);
        if (t.size > left) return nullptr;
        scratch.assign(t.view());
        return &scratch;
    }
    if (type != TYPE_STRING) return utf8_at_most(s, chars, left, scratch) ? &scratch : nullptr;
    auto [it, added] = in.texts.try_emplace(identity(s.ptr()));
    if (!added) return it->second.size() <= left ? &it->second : nullptr;
    if (utf8_at_most(s, chars, left, it->second)) return &it->second;
    in.texts.erase(it);
    return nullptr;
}

// A String or StringName of the document, its bytes taken from `left`.
Value import_string(Import& in, const void* variant, int type, size_t& left) {
    String s{Uninit{}};
    string_from_variant(s, variant, type);
    std::string scratch;
    const std::string* text = utf8_within(in, s, type, left, scratch);
    if (text == nullptr) return in.refusal();
    left -= text->size();
    return Value::string(*text);
}

struct Nil {};
struct Unread {};  // a kind no loader reads

// Reads a Variant that is neither a container nor a text and hands it to `to` as what it is:
// Nil, bool, int64_t, double or Unread.
template <class To>
[[gnu::always_inline]] inline decltype(auto) read_scalar(const void* variant, int type, To&& to) {
    switch (type) {
        case TYPE_NIL:
            return to(Nil{});
        case TYPE_BOOL: {
            Bool b = 0;
            api.to_bool(&b, mut(variant));
            return to(b != 0);
        }
        case TYPE_INT: {
            int64_t i = 0;
            api.to_int(&i, mut(variant));
            return to(i);
        }
        case TYPE_FLOAT: {
            double f = 0.0;
            api.to_float(&f, mut(variant));
            return to(f);
        }
        default:
            return to(Unread{});
    }
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

Value import_scalar(Import& in, const void* variant, int type) {
    if (type == TYPE_STRING || type == TYPE_STRING_NAME) return import_string(in, variant, type, in.text_bytes_left);
    return read_scalar(variant, type,
                       Overloaded{[](Nil) { return Value::nil(); }, [](bool b) { return Value::boolean(b); },
                                  [](int64_t i) { return Value::integer(i); }, [](double f) { return Value::real(f); },
                                  [](Unread) { return Value::other(); }});
}

// Adds a String or StringName of the document to a container's text. Kept out of the loops
// that print the other pieces, which are far more common.
[[gnu::noinline]] void print_text(Import& in, ContainerText& text, const void* variant, int type) {
    String s{Uninit{}};
    string_from_variant(s, variant, type);
    // Quoted, a text takes its two quotes and at least its UTF-8.
    const size_t room = text.room();
    if (room < 2) return text.give_up();
    const int64_t chars = string_length(s);
    if (chars >= 0 && chars < kRememberedChars) {
        const ShortText t(s);
        if (t.size > room - 2) return text.give_up();
        text.text(t.view());
        return;
    }
    if (chars < 0) return text.give_up();
    // A long String is printed once in a key, and copied from there wherever it stands again.
    const bool remembered = type == TYPE_STRING;
    if (remembered) {
        if (auto it = in.placed.find(identity(s.ptr())); it != in.placed.end()) return text.again(it->second);
    }
    if (static_cast<uint64_t>(chars) > room - 2 || !utf8_at_most(s, chars, room - 2, in.scratch)) return text.give_up();
    const ContainerText::Placed placed = text.text(in.scratch);
    if (remembered && !text.over()) in.placed.emplace(identity(s.ptr()), placed);
}

// What read_scalar gives, printed: inlined whole into the loops over a container's pieces.
struct PrintScalar {
    ContainerText& text;
    [[gnu::always_inline]] void operator()(Nil) const { text.nil(); }
    [[gnu::always_inline]] void operator()(bool b) const { text.boolean(b); }
    [[gnu::always_inline]] void operator()(int64_t i) const { text.integer(i); }
    [[gnu::always_inline]] void operator()(double f) const { text.real(f); }
    [[gnu::always_inline]] void operator()(Unread) const { text.other(); }
};

bool is_container(int type) { return type == TYPE_ARRAY || type == TYPE_DICTIONARY; }

// Adds a Variant of that `type`, not a container, to a container's text: straight into it, with
// no Value made for it.
[[gnu::always_inline]] inline void print_leaf(Import& in, ContainerText& text, const void* variant, int type) {
    if (type == TYPE_STRING || type == TYPE_STRING_NAME) return print_text(in, text, variant, type);
    read_scalar(variant, type, PrintScalar{text});
}

void print_container(Import& in, ContainerText& text, const void* variant, int type, int depth);
void print_entries(Import& in, ContainerText& text, const void* dict, int64_t size, int depth);

constexpr int64_t kLookedUpEntries = 8;

// Adds a container's piece of that `type`, on level `depth`: containers are walked in their own
// call, the rest printed in the loop that reached them (most are not containers, and a key may
// hold millions).
[[gnu::always_inline]] inline void print_piece(Import& in, ContainerText& text, const void* variant, int type,
                                               int depth) {
    if (is_container(type)) return print_container(in, text, variant, type, depth);
    print_leaf(in, text, variant, type);
}

// Adds an Array or a Dictionary (`type`) on level `depth` to a container's text.
void print_container(Import& in, ContainerText& text, const void* variant, int type, int depth) {
    if (type == TYPE_ARRAY) {
        Array a{Uninit{}};
        api.to_array(a.ptr(), mut(variant));
        const int64_t n = a.size();
        if (n > 0 && too_deep(depth + 1)) return (void)in.refuse();
        if (!in.look_at(n)) return;
        text.begin_array();
        // Floats, which every JSON number is, go to the text a batch at a time.
        double batch[64];
        size_t batched = 0;
        for (int64_t i = 0; i < n && !in.refused && !text.over(); ++i) {
            const void* item = api.array_operator_index_const(a.ptr(), i);
            if (item == nullptr) return (void)in.refuse();
            const int item_type = api.variant_get_type(item);
            if (item_type == TYPE_FLOAT) {
                api.to_float(&batch[batched++], mut(item));
                if (batched == std::size(batch)) text.reals(batch, std::exchange(batched, 0));
                continue;
            }
            text.reals(batch, std::exchange(batched, 0));
            print_piece(in, text, item, item_type, depth + 1);
        }
        text.reals(batch, batched);
        text.end();
        return;
    }
    Dictionary d{Uninit{}};
    api.to_dictionary(d.ptr(), mut(variant));
    const int64_t size = dictionary_size(d.ptr());
    if (size > 0 && too_deep(depth + 1)) return (void)in.refuse();
    if (!in.look_at(size)) return;
    text.begin_dict();
    if (size > 0) print_entries(in, text, d.ptr(), size, depth);
    text.end();
}

// The entries of a Dictionary on level `depth` that holds `size` of them.
void print_entries(Import& in, ContainerText& text, const void* dict, int64_t size, int depth) {
    Array keys;
    api.dictionary_keys(mut(dict), nullptr, keys.ptr(), 0);
    // A large Dictionary's values come as a list in the keys' order; a small one's are looked
    // up, cheaper than having the engine make that list.
    const bool listed = size > kLookedUpEntries;
    std::optional<Array> values;
    if (listed) api.dictionary_values(mut(dict), nullptr, values.emplace().ptr(), 0);
    const int64_t n = keys.size();
    if (listed && values->size() != n) return (void)in.refuse();
    for (int64_t i = 0; i < n && !in.refused && !text.over(); ++i) {
        const void* key = api.array_operator_index_const(keys.ptr(), i);
        if (key == nullptr) return (void)in.refuse();
        const void* value = listed ? api.array_operator_index_const(values->ptr(), i)
                                   : api.dictionary_operator_index_const(dict, key);
        if (value == nullptr) return (void)in.refuse();
        print_piece(in, text, key, api.variant_get_type(key), depth + 1);
        print_piece(in, text, value, api.variant_get_type(value), depth + 1);
    }
}

// A value read as text (a fighter's "key"), on level `depth`: a String as it is, a container
// as the text it prints as, so that only its text is kept however large it is.
Value import_text(Import& in, const void* variant, int depth) {
    const int type = api.variant_get_type(variant);
    if (type == TYPE_STRING || type == TYPE_STRING_NAME) return import_string(in, variant, type, in.key_bytes_left);
    if (type != TYPE_ARRAY && type != TYPE_DICTIONARY) return import_scalar(in, variant, type);
    if (too_deep(depth)) return in.refusal();
    ContainerText text(in.key_bytes_left, kKeyCosts);
    in.placed.clear();  // places in the text before
    print_container(in, text, variant, type, depth);
    if (in.refused || text.over()) return in.refusal();
    in.key_bytes_left -= text.spent();
    return Value::string(text.take());
}

// Whether a key could name one of the fields, none longer than `longest`: only a String or a
// StringName can, and only when it is short, which its length tells before any conversion.
bool field_key(const void* key, size_t longest, std::string& text) {
    const int type = api.variant_get_type(key);
    if (type != TYPE_STRING && type != TYPE_STRING_NAME) return false;
    String s{Uninit{}};
    string_from_variant(s, key, type);
    const int64_t chars = string_length(s);
    if (chars < 0 || static_cast<uint64_t>(chars) > longest) return false;
    text = to_utf8(s.ptr());
    return text.size() <= longest;
}

Value import_shaped(Import& in, const void* variant, const DocumentShape& shape, int depth);

// Only the shape's fields of the Dictionary on level `depth`, each from the first key that
// names it, as Value::find would pick.
Value import_fields(Import& in, const void* dict, const DocumentShape& shape, int depth) {
    const int64_t n = dictionary_size(dict);
    if (n > 0 && too_deep(depth + 1)) return in.refusal();
    // A Dictionary a script shares is read twice at most; its further copies count only
    // their texts again.
    auto [memo, first] = in.fields.try_emplace({identity(dict), &shape});
    if (memo->second.has_value()) {
        const Import::Kept& kept = *memo->second;
        if (kept.key_bytes > in.key_bytes_left || kept.text_bytes > in.text_bytes_left) return in.refusal();
        in.key_bytes_left -= kept.key_bytes;
        in.text_bytes_left -= kept.text_bytes;
        return kept.value;
    }
    const size_t key_bytes_before = in.key_bytes_left;
    const size_t text_bytes_before = in.text_bytes_left;
    if (!in.look_at(n)) return Value::other();
    Value out = Value::dict();
    size_t longest = 0;
    for (const auto& f : shape.fields) longest = std::max(longest, f.key.size());
    std::vector<bool> taken(shape.fields.size(), false);
    size_t left = shape.fields.size();
    Array keys;
    api.dictionary_keys(mut(dict), nullptr, keys.ptr(), 0);
    const int64_t count = keys.size();
    std::string text;
    for (int64_t i = 0; i < count && left > 0 && !in.refused; ++i) {
        const void* key = api.array_operator_index_const(keys.ptr(), i);
        if (key == nullptr || !field_key(key, longest, text)) continue;
        for (size_t f = 0; f < shape.fields.size(); ++f) {
            if (taken[f] || shape.fields[f].key != text) continue;
            taken[f] = true;
            --left;
            const void* value = api.dictionary_operator_index_const(dict, key);
            out.entries.emplace_back(Value::string(text),
                                     value != nullptr ? import_shaped(in, value, *shape.fields[f].shape, depth + 1)
                                                      : Value::nil());
            break;
        }
    }
    if (in.refused) return Value::other();
    if (!first) memo->second = Import::Kept{out, key_bytes_before - in.key_bytes_left, text_bytes_before - in.text_bytes_left};
    return out;
}

Value import_shaped(Import& in, const void* variant, const DocumentShape& shape, int depth) {
    if (shape.read == DocumentShape::Read::Text) return import_text(in, variant, depth);
    const int type = api.variant_get_type(variant);
    if (type == TYPE_ARRAY) {
        // Where no Array is read, only its kind matters to the loader.
        if (shape.read != DocumentShape::Read::Array || shape.item == nullptr) return Value::array();
        Array a{Uninit{}};
        api.to_array(a.ptr(), mut(variant));
        const int64_t n = a.size();
        if (n < 0 || static_cast<uint64_t>(n) < shape.min_items || static_cast<uint64_t>(n) > shape.max_items) {
            return Value::other();
        }
        if (n > 0 && too_deep(depth + 1)) return in.refusal();
        if (!in.look_at(n)) return Value::other();
        Value out = Value::array();
        out.items.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n && !in.refused; ++i) {
            const void* item = api.array_operator_index_const(a.ptr(), i);
            out.items.push_back(item != nullptr ? import_shaped(in, item, *shape.item, depth + 1) : Value::nil());
        }
        return out;
    }
    if (type == TYPE_DICTIONARY) {
        if (shape.read != DocumentShape::Read::Dict) return Value::dict();
        Dictionary d{Uninit{}};
        api.to_dictionary(d.ptr(), mut(variant));
        return import_fields(in, d.ptr(), shape, depth);
    }
    return import_scalar(in, variant, type);
}

}  // namespace

Value import_document(const void* dictionary, const DocumentShape& shape) {
    if (shape.read != DocumentShape::Read::Dict) return Value::dict();
    Import in;
    Value out = import_fields(in, dictionary, shape, 0);
    // A refused document reaches the loader as no Dictionary at all, which it refuses.
    if (in.refused) return Value::other();
    return out;
}

}  // namespace Zelkor::gde
