// lumora: runs the app on the simulated phone with the real web client, through scenarios.
//   lumora run SCENARIO [--settings FILE] [--json]
//   lumora demo [--json] [--scenarios DIR]
//   lumora --version

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "build_settings.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("%s %s\n", "lumora", build_settings::kVersion);
        return 0;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return app::Usage(std::cerr);
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "run")
        return app::RunCommand(args, std::cout, std::cerr);
    if (command == "demo")
        return app::DemoCommand(args, std::cout, std::cerr);
    return app::Usage(std::cerr);
}
