#include "host/gdextension/editor_help.hpp"

#include "host/gdextension/api.hpp"

namespace Zelkor::gde {

namespace {

// Not among the functions the entry requires: the editor has it from 4.3 on, a game need not.
using EditorHelpLoadXmlFn = void (*)(const char* data, Int size);
constexpr const char* kEditorHelpLoader = "editor_help_load_xml_from_utf8_chars_and_len";

}  // namespace

void load_editor_help() {
    if (api.get_proc_address == nullptr) return;
    const auto load = reinterpret_cast<EditorHelpLoadXmlFn>(api.get_proc_address(kEditorHelpLoader));
    if (load == nullptr) return;
    for (size_t i = 0; i < kClassDocCount; ++i)
        load(kClassDocs[i].xml, static_cast<Int>(kClassDocs[i].size));
}

}  // namespace Zelkor::gde
