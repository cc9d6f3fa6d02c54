// zelkor-sim [--html OUT.html] [--json-ints] [FILE]: runs a session script (standard input
// when FILE is absent or "-"); with --html it also writes a page that plays the session back;
// --json-ints keeps a document's integers ints rather than floats as the game's parser gives them.
// zelkor-sim --version: the library version it was built from.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#endif

#include "replay.hpp"
#include "runner.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
    // Text mode would turn "\n" into "\r\n"; both builds must print the same bytes.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "zelkor-sim " ZELKOR_VERSION "\n";
        return 0;
    }
    std::string html;
    auto numbers = Zelkor::Cli::JsonNumbers::Floats;
    while (argc >= 2) {
        const std::string_view option = argv[1];
        if (option == "--html") {
            if (argc < 3) {
                std::cerr << "zelkor-sim: --html needs the page's file name\n";
                return 2;
            }
            html = argv[2];
            argv += 2;
            argc -= 2;
        } else if (option == "--json-ints") {
            numbers = Zelkor::Cli::JsonNumbers::KeepInts;
            argv += 1;
            argc -= 1;
        } else {
            break;
        }
    }
    if (argc > 2 || (argc == 2 && (std::string_view(argv[1]) == "-h" ||
                                   std::string_view(argv[1]) == "--help"))) {
        (argc > 2 ? std::cerr : std::cout) << "usage: zelkor-sim [--html OUT.html] [--json-ints] [FILE]\n"
            "       zelkor-sim --version\n"
            "Runs a session script, one command per line; '-' or no FILE reads standard input.\n"
            "--html also writes a page that plays the session back.\n"
            "--json-ints keeps the documents' integers ints; by default every number is a float,\n"
            "as the game's JSON.parse_string gives it.\n";
        return argc > 2 ? 2 : 0;
    }
    const bool from_stdin = argc == 1 || std::string_view(argv[1]) == "-";
    const std::string script_path = from_stdin ? std::string() : std::string(argv[1]);
    auto run = [&](std::istream& in, const std::string& base) {
        return html.empty() ? Zelkor::Cli::run_script(in, base, std::cout, std::cerr, nullptr, numbers)
                            : Zelkor::Cli::run_script_with_page(in, script_path, base, html, std::cout, std::cerr,
                                                                numbers);
    };
    if (from_stdin) return run(std::cin, std::string());

    const std::filesystem::path path{script_path};
    std::error_code ec;
    std::ifstream file;
    if (!std::filesystem::is_directory(path, ec)) file.open(path, std::ios::binary);
    if (!file.is_open()) {
        std::cerr << "zelkor-sim: cannot read '" << argv[1] << "'\n";
        return 2;
    }
    // Paths inside the script are relative to the script's own folder.
    return run(file, path.parent_path().string());
}
