#pragma once
// The class reference of both classes (doc_classes/*.xml, compiled in), handed to the editor's
// help when the library is initialised at the editor level. The game itself never loads it.
#include <cstddef>

namespace Zelkor::gde {

struct ClassDoc {
    const char* xml;  // UTF-8, not terminated within size
    size_t size;
};

// Generated at build time from doc_classes/, one entry per registered class.
extern const ClassDoc kClassDocs[];
extern const size_t kClassDocCount;

// Looks the editor's help loader up; an engine without it gets no descriptions, nothing else.
void load_editor_help();

}  // namespace Zelkor::gde
