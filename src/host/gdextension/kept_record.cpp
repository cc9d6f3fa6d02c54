/*
 * Records a written record as a flat list of steps, then brings a set of live engine containers
 * into line with it and hands out a deep copy. A write fills the `next_` tape, and `publish`
 * checks it, tries `update`, and falls back to `build` when the shape differs. Afterwards the two
 * tapes swap, so `kept_` describes what the containers hold. The steps' container indices tie tape
 * and containers together: `build` assigns them and `update` carries them over.
 */
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/gdextension/kept_record.hpp"

namespace Zelkor::gde {

// Room for a snapshot with many rulings, so the frames of a bout do not grow the tapes.
RecordTape::RecordTape() {
    steps_.reserve(512);
    text_.reserve(512);
}

// A key still pending from an abandoned write goes too, or it would attach itself to the next
// record's first step.
void RecordTape::clear() {
    steps_.clear();
    text_.clear();
    key_ = nullptr;
}

// Whatever the step, it uses up the pending key, so a key never reaches past the step that follows
// it.
void RecordTape::push(Op op, Scalar::Kind kind, Scalar v, uint32_t text_at) {
    steps_.push_back(Step{key_, v, text_at, -1, op, kind});
    key_ = nullptr;
}

void RecordTape::value_string(std::string_view bytes) {
    // An offset stays good when `text_` grows and moves its bytes; a pointer would not.
    const auto at = static_cast<uint32_t>(text_.size());
    text_.append(bytes);
    Scalar v = Scalar::text(bytes);
    v.chars = nullptr;  // the bytes are at `at`
    push(Op::Value, Scalar::Kind::String, v, at);
}

// Leaves the same steps as separate key and value calls would, so the two ways of writing a record
// compare equal.
void RecordTape::entries(const Shape& shape, const Scalar* values) {
    for (std::size_t k = 0; k < shape.count; ++k) {
        key_ = shape.keys[k];
        if (shape.kinds[k] == Scalar::Kind::String) {
            value_string(values[k].text_view());
        } else {
            push(Op::Value, shape.kinds[k], values[k]);
        }
    }
}

bool RecordTape::same_value(const Step& a, const RecordTape& other, const Step& b) const {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Scalar::Kind::Float:
        return std::memcmp(&a.value.f, &b.value.f, sizeof(double)) == 0;
    case Scalar::Kind::String:
        return text(a) == other.text(b);
    default:
        return a.value.i == b.value.i;
    }
}

namespace {

using Step = RecordTape::Step;
using Op = RecordTape::Op;

// One Dictionary at the root, closed by the last step, with a key for everything in a
// Dictionary and no deeper than the engine writer goes: what the kept containers can hold.
bool keepable(const std::vector<Step>& steps) {
    if (steps.empty() || steps.front().op != Op::Dict || steps.back().op != Op::End) return false;
    bool in_dict[EngineWriter::kMaxDepth + 1] = {};
    int depth = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.op == Op::End) {
            // The root must close on the last step: Dict, End, Dict, End passes the check on both
            // ends but fails here, at step 1 of 4.
            if (--depth == 0) return i + 1 == steps.size();
            continue;
        }
        if (depth > 0 && in_dict[depth] && s.key == nullptr) return false;
        if (s.op == Op::Value) {
            if (depth == 0) return false;
            continue;
        }
        if (depth == EngineWriter::kMaxDepth) return false;
        in_dict[++depth] = s.op == Op::Dict;
    }
    return false;
}

}  // namespace

// Copies already handed out are deep, so they outlive this.
void KeptRecord::drop() {
    valid_ = false;
    for (Container& c : containers_) destroy_container(c.raw, c.dict);
    containers_.clear();
}

void KeptRecord::build(KeyCache& keys) {
    drop();
    if (containers_.capacity() == 0) containers_.reserve(64);
    std::vector<Step>& steps = next_.steps();
    // Indices into `containers_` by depth; entry 0 is the outer Array, hence one more than the
    // depth limit.
    int32_t open[EngineWriter::kMaxDepth + 1];
    int depth = 0;
    containers_.emplace_back();
    new_container(containers_.back().raw, false);
    open[0] = 0;
    for (Step& s : steps) {
        if (s.op == Op::End) {
            --depth;
            continue;
        }
        s.container = open[depth];
        void* parent = containers_[static_cast<size_t>(s.container)].raw;
        const bool in_dict = containers_[static_cast<size_t>(s.container)].dict;
        if (s.op == Op::Value) {
            if (in_dict) {
                construct_scalar(api.dictionary_operator_index(parent, keys.get(s.key).ptr()), s.kind, s.value,
                                 next_.text(s));
            } else {
                Variant v{Uninit{}};
                construct_scalar(v.ptr(), s.kind, s.value, next_.text(s));
                array_push(parent, v);
            }
            continue;
        }
        const bool dict = s.op == Op::Dict;
        const Variant* key = in_dict ? &keys.get(s.key) : nullptr;  // before anything is made
        containers_.emplace_back();
        Container& c = containers_.back();
        c.dict = dict;
        new_container(c.raw, dict);
        // The vector may have moved: the parent is found again.
        parent = containers_[static_cast<size_t>(s.container)].raw;
        VariantFromTypeCtor from = dict ? api.from_dictionary : api.from_array;
        if (key != nullptr) {
            // The engine's containers are shared by reference, so the parent can take this one
            // while still empty: what later steps put into `c.raw` shows up inside the parent.
            from(api.dictionary_operator_index(parent, key->ptr()), c.raw);
        } else {
            Variant v{Uninit{}};
            from(v.ptr(), c.raw);
            array_push(parent, v);
        }
        open[++depth] = static_cast<int32_t>(containers_.size() - 1);
    }
    // Reached only when every step is placed; a throw before this leaves the flag false, and the
    // next write builds again.
    valid_ = true;
}

// The first pass only compares, so a false return leaves the containers untouched. Keys are
// compared by address: equal text at another address merely costs a rebuild. With a=1, b=2 kept
// and a=1, b=3 written, the second pass rewrites b's slot alone.
bool KeptRecord::update(KeyCache& keys) {
    std::vector<Step>& now = next_.steps();
    const std::vector<Step>& was = kept_.steps();
    if (!valid_ || now.size() != was.size()) return false;
    bool changed = false;
    for (size_t i = 0; i < now.size(); ++i) {
        const Step& a = was[i];
        Step& b = now[i];
        if (a.op != b.op || a.key != b.key) return false;
        // This tape becomes `kept_` after the swap, and the next update finds its containers
        // through these indices.
        b.container = a.container;
        if (a.op != Op::Value || kept_.same_value(a, next_, b)) continue;
        // An Array item's slot is not reached by key: a new item rebuilds the record.
        if (!containers_[static_cast<size_t>(a.container)].dict) return false;
        changed = true;
    }
    if (!changed) return true;
    // If a write below throws, the containers match neither tape, and the flag forces a rebuild.
    valid_ = false;
    for (size_t i = 0; i < now.size(); ++i) {
        const Step& a = was[i];
        const Step& b = now[i];
        if (a.op != Op::Value || kept_.same_value(a, next_, b)) continue;
        // The old value is released first unless it holds nothing (a bool, int or float).
        VariantPtr slot = api.dictionary_operator_index(containers_[static_cast<size_t>(a.container)].raw,
                                                        keys.get(a.key).ptr());
        if (a.kind == Scalar::Kind::String) api.variant_destroy(slot);
        construct_scalar(slot, b.kind, b.value, next_.text(b));
    }
    valid_ = true;
    return true;
}

void KeptRecord::publish(KeyCache& keys, std::optional<Dictionary>& out) {
    // Checked before anything changes, so a refused record leaves the kept one usable.
    if (!keepable(next_.steps())) throw std::logic_error("a kept record is one Dictionary with a key for everything in it");
    if (!update(keys)) build(keys);
    std::swap(kept_, next_);

    Array copy;
    const Bool deep = 1;
    const ConstTypePtr args[1] = {&deep};
    // Duplicating the outer Array deeply copies the Dictionary inside it, so a script that edits
    // its result cannot alter the kept record.
    api.array_duplicate(containers_.front().raw, args, copy.ptr(), 1);
    const void* root = api.array_operator_index_const(copy.ptr(), 0);
    // Holds no valid Dictionary until one of the branches below constructs it, so both must.
    out.emplace(Uninit{});
    if (root != nullptr) {
        api.to_dictionary(out->ptr(), const_cast<void*>(root));
    } else {
        api.dictionary_new(out->ptr(), nullptr);
    }
}

}  // namespace Zelkor::gde
