/*
 * Binds the command line of "serve" to a ServerOptions and runs a server from it. CLI11 keeps
 * references to the option fields, so the ServeCommand that owns them must outlive parsing. Run
 * then fills in the default root, constructs the server, prints its address and blocks until the
 * server stops. The result or the exception becomes the exit status.
 */
#include "serve/command.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <ostream>

#include "cli/exit.h"
#include "cli/files.h"
#include "run/run.h"
#include "serve/server.h"

namespace vantor::serve {

namespace {

class ServeCommand final : public cli::Subcommand {
public:
    explicit ServeCommand(CLI::App &app);
    bool Parsed() const override { return app_->parsed(); }
    int Run(std::ostream &out, std::ostream &err) override;

private:
    CLI::App *app_ = nullptr;
    ServerOptions options_;
    std::filesystem::path root_;
};

ServeCommand::ServeCommand(CLI::App &app)
{
    // A reference to the member, not a copy: the options added below write through it later, when
    // the command line is parsed.
    ServerOptions &o = options_;
    CLI::App *s = app.add_subcommand("serve", "Fly a scenario in real time from a browser or a script.");
    app_ = s;
    s->add_option("SCENARIO", o.flight.scenario, "Scenario to load (default Vantor/Mission)");
    s->add_option("--root", root_, "Installation tree (default: the one beside the executable)");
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

int ServeCommand::Run(std::ostream &out, std::ostream &err)
{
    ServerOptions o = options_;
    o.flight.root = root_.empty() ? cli::DefaultRoot(cli::CurrentExecutable()) : root_;
    return cli::Guarded(err, [&] {
        Server server(o, err);
        // Printed and flushed before Run blocks, so a script waiting on the output can read the
        // address at once.
        out << "vantor-sim serve: " << (o.flight.scenario.empty() ? "Vantor/Mission" : o.flight.scenario)
            << " at " << server.Url() << "  (Ctrl-C stops)" << std::endl;
        // An error from the constructor above passes through unchanged; the inner try covers the
        // serving phase alone.
        try {
            const int sig = server.Run();
            // SIGINT is 2, so Ctrl-C gives 128 + 2 = 130; a zero result gives kExitOk.
            return sig ? 128 + sig : cli::kExitOk;
        } catch (const sim::Error &e) {
            // Input was checked when the server started; what goes wrong now is a failure.
            throw cli::Failure(std::string("serve: ") + e.what());
        }
    });
}

} // namespace

std::unique_ptr<cli::Subcommand> AddServeCommand(CLI::App &app)
{
    return std::make_unique<ServeCommand>(app);
}

} // namespace vantor::serve
