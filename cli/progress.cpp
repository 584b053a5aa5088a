/*
 * Draws a single line on stderr and redraws it in place. Update asks Due first, so it can be
 * called far more often than the line changes; shown_ tells Clear, and through it the destructor,
 * whether there is a line to wipe.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace vantor::cli {

namespace {
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)), start_s_(WallSeconds())
{
}

ProgressBar::~ProgressBar()
{
    Clear();
}

bool ProgressBar::Due() const
{
    constexpr double kShowAfter = 1.0; // [s] short runs show no bar
    constexpr double kRedraw = 0.1;    // [s]
    if (!enabled_) return false;
    const double now = WallSeconds();
    return now - start_s_ >= kShowAfter && now - last_s_ >= kRedraw;
}

void ProgressBar::Update(double fraction, std::string_view label)
{
    if (!Due()) return;
    last_s_ = WallSeconds();
    constexpr int kWidth = 30; // [chars]
    const double f = std::clamp(fraction, 0.0, 1.0);
    // The clamp keeps both repeat counts from going negative, which would become a huge string
    // length. A fraction of 0.5 fills 15 of the 30.
    const int filled = static_cast<int>(f * kWidth);
    std::string bar = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
    char pct[16];
    std::snprintf(pct, sizeof pct, "%3d%% ", static_cast<int>(f * 100));
    bar += pct;
    bar += label;
    // Erases what a longer earlier label left behind.
    bar += "\033[K";
    std::fputs(bar.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::Clear()
{
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

} // namespace vantor::cli
