/*
 * Turns the command line into server options, builds the server from them and runs it until it
 * stops. The constructor must come before the app parses and Run after it, since parsing is what
 * fills the options. Run works on a copy, so the parsed values stay as they were.
 */
#include "serve_command.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <ostream>

#include "run.h"
#include "server.h"

namespace vantor::serve {

// CLI11 writes through references to these fields while it parses, so the object must stay in
// place until then.
struct ServeCommand {
    CLI::App *app = nullptr;
    ServerOptions options;
    std::filesystem::path root;
};

ServeSubcommand::ServeSubcommand(CLI::App &app) : cmd_(std::make_unique<ServeCommand>())
{
    ServerOptions &o = cmd_->options;
    CLI::App *s = app.add_subcommand("serve", "Fly a scenario in real time from a browser or a script.");
    cmd_->app = s;
    s->add_option("SCENARIO", o.flight.scenario, "Scenario to load (default Vantor/Mission)");
    s->add_option("--root", cmd_->root, "Installation tree (default: the one beside the executable)");
    s->add_option("--port", o.port, "TCP port (0: any free one)")->default_val(o.port);
    s->add_option("--listen", o.listen, "Address to listen on; other than loopback needs a token")
        ->default_val(o.listen);
    s->add_option("--token", o.token, "Token every request must carry (generated off loopback)");
    s->add_option("--frame", o.flight.frame_s, "Frame length in seconds of wall time")
        ->default_val(o.flight.frame_s);
    s->add_option("--warp", o.flight.warp, "Starting time acceleration")->default_val(o.flight.warp);
    s->add_option("--saves", o.flight.saves, "Folder of saves (default <root>/Scenarios/Saved)");
    s->add_option("--journal", o.flight.journal,
                  "Record every command here (the run command's script language)");
    s->add_option("--web", o.web, "Folder of the page's files (default <root>/web)");
}

// Defined here because unique_ptr needs the complete ServeCommand to delete it, and the header
// only declares it.
ServeSubcommand::~ServeSubcommand() = default;

bool ServeSubcommand::Parsed() const
{
    return cmd_->app->parsed();
}

int ServeSubcommand::Run(std::ostream &out, std::ostream &err) const
{
    ServerOptions o = cmd_->options;
    o.flight.root = cmd_->root.empty() ? cli::DefaultRoot(cli::CurrentExecutable()) : cmd_->root;
    std::unique_ptr<Server> server;
    try {
        server = std::make_unique<Server>(o, err);
    } catch (const sim::Error &e) {
        err << "vantor-sim: " << e.what() << '\n';
        return 2;
    }
    // Printed once the server listens, so the address shows the real port even when 0 was asked
    // for; endl flushes it before Run blocks.
    out << "vantor-sim serve: " << (o.flight.scenario.empty() ? "Vantor/Mission" : o.flight.scenario)
        << " at " << server->Url() << "  (Ctrl-C stops)" << std::endl;
    try {
        const int sig = server->Run();
        // Ctrl-C is signal 2 and gives 130.
        return sig ? 128 + sig : 0;
    } catch (const std::exception &e) {
        err << "vantor-sim: serve: " << e.what() << '\n';
        return 1;
    }
}

} // namespace vantor::serve
