#pragma once
// Walks every leaf field of a session's state by name, through the same field lists the
// digest uses: for tests that perturb each field and for failures that name the field that
// differs.
#include <array>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "host/session.hpp"

namespace Zelkor::testing {

template <class T>
constexpr bool is_leaf = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, ShortText>;

// f(path, value&) for every leaf; a list is a leaf of its own (its length) before its items.
// A TimingTableId is a leaf: the rows it names are the session's tables, not the record's.
template <class T, class F>
void for_each_leaf(T& v, const std::string& path, F& f) {
    using U = std::remove_const_t<T>;
    if constexpr (is_leaf<U>) {
        f(path, v);
    } else if constexpr (IsStdArray<U>::value || is_list_v<U>) {
        if constexpr (is_list_v<U>) f(path, v);
        for (std::size_t i = 0; i < v.size(); ++i) for_each_leaf(v[i], path + "[" + std::to_string(i) + "]", f);
    } else {
        for_each_field<U>([&](const auto& field) {
            for_each_leaf(v.*field.member, path.empty() ? std::string(field.name) : path + "." + field.name, f);
        });
    }
}

// Every leaf of the session and its Match ("match." in front of the Match's fields).
template <class S, class F>
void for_each_state_leaf(S& s, F f) {
    using State = std::conditional_t<std::is_const_v<S>, const SessionState, SessionState>;
    using MState = std::conditional_t<std::is_const_v<S>, const MatchState, MatchState>;
    for_each_leaf(static_cast<State&>(s), "", f);
    for_each_leaf(static_cast<MState&>(s.match()), "match", f);
}

template <class T>
std::string leaf_text(const T& v) {
    std::ostringstream out;
    out.precision(17);
    if constexpr (std::is_same_v<T, ShortText>) out << '"' << v.view() << '"';
    else if constexpr (is_list_v<T>) out << v.size() << " items";
    else if constexpr (std::is_enum_v<T>) out << static_cast<int64_t>(v);
    else out << +v;
    return out.str();
}

inline std::map<std::string, std::string> state_leaves(const GameSession& s) {
    std::map<std::string, std::string> leaves;
    for_each_state_leaf(s, [&](const std::string& path, const auto& v) { leaves[path] = leaf_text(v); });
    return leaves;
}

// "" when every field agrees, else the first field that differs with both values.
inline std::string first_difference(const GameSession& a, const GameSession& b) {
    const auto la = state_leaves(a);
    const auto lb = state_leaves(b);
    for (const auto& [path, value] : la) {
        const auto it = lb.find(path);
        const std::string other = it == lb.end() ? "(absent)" : it->second;
        if (value != other) return path + ": " + value + " vs " + other;
    }
    for (const auto& [path, value] : lb) {
        if (!la.count(path)) return path + ": (absent) vs " + value;
    }
    return {};
}

} // namespace Zelkor::testing
