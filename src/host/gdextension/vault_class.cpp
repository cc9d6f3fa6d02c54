// ZelkorWindowsVault: no state of its own; every call works on the slot files.

#include "host/gdextension/classes.hpp"
#include "host/gdextension/file_services.hpp"

namespace Zelkor::gde {

namespace {

// Empty, but the instance helpers below are templates that need a type to create, free and
// recreate.
struct Vault {};

// The value's UTF-8 bytes, in a buffer that zeroes itself.
vault::SecretBytes secret_utf8(const void* string) {
    // Sized first, then filled in place, so the value never passes through a plain std::string as
    // the slot name does.
    vault::SecretBytes bytes(utf8_length(string));
    utf8_copy(string, reinterpret_cast<char*>(bytes.data()), bytes.size());
    return bytes;
}

using K = ArgKind;
using R = ResultKind;

// Handlers read a[i] by position, so the order of the declared arguments and the indexes in the
// lambda must change together.
const MethodDecl kMethods[] = {
    {"secure_save", {{"slot", K::String}, {"value", K::String}}, 2, R::Bool,
     [](void*, const Arg* a, Result& r) {
         EngineFileServices files;
         const std::string slot = to_utf8(a[0].opaque);
         // Kept as a named local because view() borrows its bytes until secure_save returns.
         vault::SecretBytes value = secret_utf8(a[1].opaque);
         r.b = vault::secure_save(files, vault::platform_protector(), slot, value.view());
     }},
    {"secure_load", {{"slot", K::String}}, 1, R::String,
     [](void*, const Arg* a, Result& r) {
         EngineFileServices files;
         const std::string slot = to_utf8(a[0].opaque);
         vault::SecretBytes text = vault::secure_load(files, vault::platform_protector(), slot);
         // String's assignment is deleted, so the result is constructed in place.
         r.string.emplace(String::utf8(text.view()));
     }},
    {"secure_delete", {{"slot", K::String}}, 1, R::None,
     [](void*, const Arg* a, Result&) {
         EngineFileServices files;
         vault::secure_delete(files, to_utf8(a[0].opaque));
     }},
};

constexpr const char* kClassName = "ZelkorWindowsVault";

ObjectPtr create(void*, Bool notify_postinitialize) noexcept {
    return create_instance<Vault>(kClassName, notify_postinitialize);
}

void destroy(void*, ClassInstancePtr instance) noexcept { free_instance<Vault>(instance); }

ClassInstancePtr recreate(void*, ObjectPtr object) noexcept { return recreate_instance<Vault>(object); }

// The count comes from the table itself, so a new entry in kMethods is picked up without another
// edit.
const ClassDecl kClass = {kClassName, kMethods, sizeof kMethods / sizeof kMethods[0],
                          &create, &destroy, &recreate};

}  // namespace

const ClassDecl& vault_class() { return kClass; }

}  // namespace Zelkor::gde
