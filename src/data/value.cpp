#include "data/value.hpp"
namespace Zelkor {
void Value::set(std::string_view key, Value v) { entries.emplace_back(Value::string(std::string(key)), std::move(v)); }
const Value* Value::find(std::string_view key) const { for (auto& e : entries) if (e.first.kind == Kind::String && e.first.s == key) return &e.second; return nullptr; }
double value_to_float(const Value& v) { return v.kind == Value::Kind::Float ? v.f : v.kind == Value::Kind::Int ? double(v.i) : 0.0; }
int64_t value_to_int(const Value& v) { return v.kind == Value::Kind::Int ? v.i : 0; }
std::string value_to_string(const Value& v) { return v.kind == Value::Kind::String ? v.s : std::string(); }
} // namespace Zelkor
