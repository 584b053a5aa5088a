// vantor-sim serve: encoding one frame's state and HUD for one probe; a real server on a
// free loopback port with one client at 60 states a second (the server thread's share of a
// core) and with 16 clients (the simulation's pace against the wall clock).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/fixtures.h"
#include "serve/module_lines.h"
#include "serve/server.h"

namespace vantor::bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

serve::FlightOptions PerihelionFlight(double frame_s)
{
    serve::FlightOptions o;
    o.root = Root();
    o.scenario = PerihelionScenario().string();
    o.frame_s = frame_s;
    return o;
}

// One frame's messages for one probe: the shared state and the HUD for one viewport.
void ServeEncodeFrame(benchmark::State &state)
{
    serve::Flight f(PerihelionFlight(0.02));
    f.Tick();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string s = f.State();
        const std::string h = f.Hud(1024, 768);
        bytes = s.size() + h.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ServeEncodeFrame)->Unit(benchmark::kMicrosecond);

// Its two parts.
void ServeEncodeState(benchmark::State &state)
{
    serve::Flight f(PerihelionFlight(0.02));
    f.Tick();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.State());
}
BENCHMARK(ServeEncodeState)->Unit(benchmark::kMicrosecond);

void ServeEncodeHud(benchmark::State &state)
{
    serve::Flight f(PerihelionFlight(0.02));
    f.Tick();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Hud(1024, 768));
}
BENCHMARK(ServeEncodeHud)->Unit(benchmark::kMicrosecond);

// The state's share that names the probe's line fields: its three lines read, checked
// against their own text and written by name (the lines as the module saved them).
void ServeEncodeModuleLines(benchmark::State &state)
{
    serve::Flight f(PerihelionFlight(0.02));
    f.Tick();
    const auto lines = f.Sim().ModuleLines("VantorCraft");
    for (auto _ : state) {
        serve::JsonOut j;
        j.Object();
        serve::WriteModuleLines(j, lines);
        j.End();
        benchmark::DoNotOptimize(j.Take());
    }
}
BENCHMARK(ServeEncodeModuleLines)->Unit(benchmark::kMicrosecond);

double ThreadCpuSeconds(pthread_t t)
{
    clockid_t id;
    if (pthread_getcpuclockid(t, &id) != 0) return 0;
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A server flying the perihelion probe with n clients reading everything for `seconds`.
void Serve(benchmark::State &state, int clients, double frame_s)
{
    constexpr double kSeconds = 3;
    for (auto _ : state) {
        serve::ServerOptions o;
        o.flight = PerihelionFlight(frame_s);
        o.port = 0;
        std::ostringstream log;
        serve::Server server(o, log);
        std::thread run([&] { server.Run(false); });
        std::atomic<bool> stop{false};
        std::atomic<long> states{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < clients; ++i)
            readers.emplace_back([&] {
                asio::io_context ioc;
                beast::websocket::stream<tcp::socket> ws(ioc);
                tcp::resolver r(ioc);
                asio::connect(ws.next_layer(), r.resolve("127.0.0.1", std::to_string(server.Port())));
                ws.handshake("127.0.0.1:" + std::to_string(server.Port()), "/ws");
                beast::flat_buffer b;
                while (!stop) {
                    beast::error_code ec;
                    ws.read(b, ec);
                    if (ec) break;
                    if (beast::buffers_to_string(b.data()).starts_with("{\"behind\"")) ++states;
                    b.consume(b.size());
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // connected, meshes aside
        const long states0 = states;
        const double cpu0 = ThreadCpuSeconds(run.native_handle());
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double cpu = ThreadCpuSeconds(run.native_handle()) - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const long got = states - states0;
        stop = true;
        server.Stop();
        run.join();
        for (std::thread &t : readers)
            t.join();
        state.counters["server_core_share_pct"] = 100 * cpu / wall;
        state.counters["states_per_s_per_client"] = static_cast<double>(got) / wall / clients;
    }
}
BENCHMARK_CAPTURE(Serve, one_probe_60_states, 1, 1.0 / 60)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Serve, sixteen_clients, 16, 0.02)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace vantor::bench
