// lumora: runs the app on the simulated phone with the real web client, through scenarios.
// The commands and their options: `lumora --help`, `lumora COMMAND --help`.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "app/commands.h"
#include "app/desktop/desktop_app.h"
#include "build_settings.h"

namespace {

// One subcommand per entry point of app/commands.h; each adds its own options.
struct Commands {
    app::RunOptions run;
    app::DemoOptions demo;
    app::AppOptions window;
    std::string objects_scene;
    // Both run and demo bind their --json to this one field. They cannot clash, because main lets
    // at most one subcommand be given.
    bool json = false;
    bool verbose = false;
};

// The options write straight into the given pictures, so run and demo each keep their own set
// although they share the option names and help texts.
void AddPictures(CLI::App& command, app::PictureFlags& pictures) {
    command.add_option("--frames", pictures.frames_dir,
                       "write a PNG of the screen at every expect and snapshot step here");
    command.add_option("--record", pictures.record_file,
                       "film the whole run (30 frames per second of virtual time) into this MP4");
    // default_str only sets the default that the help shows. Without the option, frame_size keeps
    // the value that PictureFlags was made with, so the two have to agree.
    command.add_option("--frame-size", pictures.frame_size, "the pictures' size, WIDTHxHEIGHT")
        ->default_str("540x960");
}

void AddRun(CLI::App& cli, Commands& given) {
    CLI::App* run = cli.add_subcommand("run", "play one scenario and print its transcript");
    // Checked after parsing, so that an unknown option is named first.
    run->add_option("SCENARIO", given.run.scenario, "the scenario file (JSON)");
    run->add_option("--settings", given.run.settings_file,
                    "a settings file naming the servers; without it, the embedded demo tenant");
    run->add_flag("--json", given.json, "the transcript as JSON lines");
    AddPictures(*run, given.run.pictures);
    run->add_option("--poses", given.run.poses_file,
                    "one JSON line per camera frame: the targets found, their corners and pose");
}

void AddDemo(CLI::App& cli, Commands& given) {
    CLI::App* demo = cli.add_subcommand(
        "demo", "play the demo scenarios against the embedded demo tenant over HTTPS");
    demo->add_option("--scenarios", given.demo.scenarios,
                     "play the scenarios of this folder instead of demo/scenarios");
    demo->add_flag("--verbose", given.verbose, "print the whole transcripts");
    demo->add_flag("--json", given.json, "print the whole transcripts as JSON lines");
    AddPictures(*demo, given.demo.pictures);
}

void AddObjects(CLI::App& cli, Commands& given) {
    CLI::App* objects = cli.add_subcommand(
        "objects", "list the objects, \"Class.field\" names and operations a scenario can name");
    // Without SCENE the string stays empty, and main hands it to ObjectsCommand like that.
    objects->add_option("SCENE", given.objects_scene,
                        "Main (the default), GroundPlane or Notification");
}

void AddApp(CLI::App& cli, Commands& given) {
    CLI::App* window = cli.add_subcommand("app", "the reader's app in a window, at real time");
    window->add_option("--settings", given.window.settings_file,
                       "a settings file naming the servers; without it, the embedded demo tenant");
    window->add_option("--camera", given.window.camera,
                       "file:PATH, folder:PATH or v4l2:/dev/videoN; the first webcam by default");
    window->add_option("--screenshots", given.window.screenshots_dir,
                       "tests: each SIGUSR1 writes the screen and its controls here");
    window->add_option("--quit-after", given.window.quit_after,
                       "tests: quit after this many seconds");
    // This sets the window's own verbose field; given.verbose belongs to demo alone.
    window->add_flag("--verbose", given.window.verbose,
                     "print every log line, not only warnings and errors");
}

}  // namespace

// Exit status: 0 for help and version, 2 for a command line that cannot be used, otherwise
// whatever the chosen command returns.
int main(int argc, char** argv) {
    CLI::App cli{"Lumora AR on the simulated phone, through scenarios (docs/scenarios.md).",
                 "lumora"};
    cli.set_version_flag("--version", build_settings::kVersion);
    // The program's own help shows every command with its options.
    cli.set_help_flag();
    // The default help flag, which also owns -h and --help, has to be removed first, or CLI11
    // refuses the names as already taken. Subcommands copy the help settings of their parent when
    // they are added, so both calls come before the Add functions.
    cli.set_help_all_flag("-h,--help", "Print this help message (every command) and exit");
    // At most one; none is refused below, after an unknown word has been named.
    cli.require_subcommand(0, 1);
    // The options keep references to these fields and fill them during parse, so the object must
    // exist before the options are added and must outlive the parse.
    Commands given;
    AddRun(cli, given);
    AddDemo(cli, given);
    AddObjects(cli, given);
    AddApp(cli, given);
    cli.add_subcommand("vocabulary", "print the tables of steps and expectations");
    try {
        // CLI11 reports requests for help and version as ParseErrors too, so they also end in the
        // handler below.
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = cli.exit(error);  // help to stdout, errors to stderr
        // CLI11 has a different nonzero code for each kind of error; they all become 2, the status
        // used for the other usage errors in main.
        return status == 0 ? 0 : 2;
    }
    const auto format = given.json ? app::TranscriptFormat::Json : app::TranscriptFormat::Text;
    if (cli.got_subcommand("run")) {
        // The option is not marked as required, so a bare "lumora run" parses and arrives here
        // with an empty scenario.
        if (given.run.scenario.empty()) {
            std::cerr << "lumora run: give the SCENARIO file\nRun with --help for more "
                         "information.\n";
            return 2;
        }
        given.run.format = format;
        return app::RunCommand(given.run, std::cout, std::cerr);
    }
    if (cli.got_subcommand("demo")) {
        given.demo.format = format;
        // For demo, --json by itself already asks for whole transcripts; --verbose then adds
        // nothing.
        given.demo.report =
            given.json || given.verbose ? app::DemoReport::Transcripts : app::DemoReport::Summary;
        return app::DemoCommand(given.demo, std::cout, std::cerr);
    }
    if (cli.got_subcommand("objects"))
        return app::ObjectsCommand(given.objects_scene, std::cout, std::cerr);
    if (cli.got_subcommand("vocabulary"))
        return app::VocabularyCommand(std::cout);
    if (cli.got_subcommand("app"))
        return app::AppCommand(given.window, std::cerr);
    // Reached when no command was given, which require_subcommand(0, 1) allows.
    std::cerr
        << "lumora: give a command: run, demo, objects, vocabulary or app\nRun with --help for "
           "more information.\n";
    return 2;
}
