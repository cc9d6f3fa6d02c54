// zelkor-sim [FILE]: runs a session script (standard input when FILE is absent or "-");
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
    if (argc > 2 || (argc == 2 && (std::string_view(argv[1]) == "-h" ||
                                   std::string_view(argv[1]) == "--help"))) {
        (argc > 2 ? std::cerr : std::cout) << "usage: zelkor-sim [FILE]\n       zelkor-sim --version\n"
            "Runs a session script, one command per line; '-' or no FILE reads standard input.\n";
        return argc > 2 ? 2 : 0;
    }
    if (argc == 1 || std::string_view(argv[1]) == "-")
        return Zelkor::Cli::run_script(std::cin, std::string(), std::cout, std::cerr);

    const std::filesystem::path path{std::string(argv[1])};
    std::error_code ec;
    std::ifstream file;
    if (!std::filesystem::is_directory(path, ec)) file.open(path, std::ios::binary);
    if (!file.is_open()) {
        std::cerr << "zelkor-sim: cannot read '" << argv[1] << "'\n";
        return 2;
    }
    // Paths inside the script are relative to the script's own folder.
    std::string base = path.parent_path().string();
    return Zelkor::Cli::run_script(file, base, std::cout, std::cerr);
}
