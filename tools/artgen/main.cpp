// artgen: writes the art contact table as CSV (default: data/art_contact_frames.csv under
// the folder given, or standard output with "-").
#include <cstdio>
#include <string>

#include "art_model.hpp"

int main(int argc, char** argv) {
    const std::string text = artgen::csv_text();
    const std::string path = argc > 1 ? argv[1] : "-";
    if (path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
        return 1;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
