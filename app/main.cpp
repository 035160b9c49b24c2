// lumora: runs the app on the simulated phone with the real web client, through scenarios.
//   lumora run SCENARIO [--settings FILE] [--json]
//   lumora demo [--json] [--scenarios DIR]
//   lumora app [--settings FILE] [--camera SOURCE]
#include <iostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/desktop_app.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return app::Usage(std::cerr);
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "run")
        return app::RunCommand(args, std::cout, std::cerr);
    if (command == "demo")
        return app::DemoCommand(args, std::cout, std::cerr);
    if (command == "app")
        return app::AppCommand(args, std::cerr);
    return app::Usage(std::cerr);
}
