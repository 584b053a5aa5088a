// The server's message handler: any bytes, one client message a line, a frame after each,
// from a stage carrying the probe. Every reply must be a JSON object with a type, the state
// and the HUD must encode, and nothing may throw out of the handler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz/harness.h"
#include "serve/flight.h"

using namespace vantor;

namespace {

constexpr char kScenario[] =
    "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.0\nEND_ENVIRONMENT\n"
    "BEGIN_FOCUS\n  Ship Stage\nEND_FOCUS\nBEGIN_SHIPS\nStage:VantorCraft/vantor_stage\n"
    "  STATUS Orbiting Sun\n  RPOS 149597870700.0 0.0 0.0\n  RVEL 0.0 0.0 29780.0\n"
    "  AROT 0 0 0\n  VROT 0 0 0\n  PRPLEVEL 0:1.0 1:1.0\n  ENST 0\nEND\nEND_SHIPS\n";

// The scenario and the saves live in a folder of the process's own, gone at its exit.
struct WorkFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantor-fuzz-serve-" + std::to_string(::getpid()));
    WorkFolder()
    {
        std::filesystem::create_directories(dir / "saves");
        std::ofstream(dir / "stage.scn") << kScenario;
    }
    ~WorkFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const std::filesystem::path &WorkDir()
{
    static const WorkFolder folder;
    return folder.dir;
}

void CheckMessage(const std::string &text, const char *what)
{
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("type") || !j["type"].is_string())
        fuzz::Fail(std::string(what) + " is not a JSON object with a type", text.substr(0, 2000));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<serve::Flight> flight;
    flight.reset(); // one simulation at a time
    serve::FlightOptions o;
    o.root = fuzz::FuzzRoot();
    o.scenario = (WorkDir() / "stage.scn").string();
    o.saves = WorkDir() / "saves";
    flight = std::make_unique<serve::Flight>(o);
    serve::ClientView view;

    std::string_view rest(reinterpret_cast<const char *>(data), size);
    for (int line = 0; line < 64 && !rest.empty(); ++line) {
        const std::size_t nl = rest.find('\n');
        const std::string_view msg = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        try {
            flight->Handle(1, view, msg);
            flight->Tick();
        } catch (const std::exception &e) {
            fuzz::Fail("the message handler threw", std::string(e.what()) + "\nmessage: " + std::string(msg));
        }
        for (const serve::Outgoing &out : flight->TakeOutbox())
            CheckMessage(out.text, "a reply");
    }
    CheckMessage(flight->State(), "the state");
    CheckMessage(flight->Hud(view.width, view.height), "the HUD");
    return 0;
}
