// The progress line on a terminal.
#include "driver/progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/interrupt.h"

namespace {

std::string clock_text(double seconds)
{
    // Rounds to the nearest second before splitting, so 59.6 gives 1:00 and not 0:60; 3725 gives
    // 1:02:05. Negative times count as 0.
    const long s = seconds > 0 ? (long)(seconds + 0.5) : 0;
    char buf[32];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

// Standard error and standard output are one terminal.
bool same_terminal()
{
    // For a terminal, st_rdev identifies the device itself. Only standard output is tested with
    // isatty here; the caller has already tested standard error.
    struct stat out, err;
    return isatty(STDOUT_FILENO) && fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

}  // namespace

std::string progress_text(long completed, long total, double elapsed_seconds)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "Attempts %ld of %ld completed, %s elapsed", completed, total,
                  clock_text(elapsed_seconds).c_str());
    std::string text = buf;
    // The time left is the mean time per completed attempt times the attempts remaining: 3 of 12
    // in 60 seconds gives 20 * 9, "about 3:00 left". With none completed the division would be by
    // zero.
    if (completed > 0 && completed < total)
        text += ", about " + clock_text(elapsed_seconds / (double)completed * (double)(total - completed)) + " left";
    return text;
}

progress_line::progress_line(FILE *err, long total, bool on_terminal, bool console_on_terminal, int columns)
    : err_(err),
      total_(total),
      shown_(on_terminal),
      console_on_terminal_(console_on_terminal),
      columns_(columns),
      start_(clock::now())
{
}

progress_line progress_line::for_stderr(long total)
{
    const bool on_terminal = isatty(STDERR_FILENO) != 0;
    struct winsize ws = {};
    // 0 stands for an unknown width, and draw() then does not shorten the text.
    const int columns = on_terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
    return progress_line(stderr, total, on_terminal, on_terminal && same_terminal(), columns);
}

progress_line::~progress_line() { finish(); }

void progress_line::put(const std::string &bytes)
{
    // A line that cannot be drawn is no reason to stop a run.
    (void)std::fwrite(bytes.data(), 1, bytes.size(), err_);
    std::fflush(err_);
}

void progress_line::draw(clock::time_point now)
{
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string text = progress_text(completed_, total_, elapsed);
    // The last column stays free: a character there may wrap the line.
    if (columns_ > 1 && text.size() > (size_t)columns_ - 1) text.resize((size_t)columns_ - 1);
    const size_t width = text.size();
    // If the last line had 50 characters and this one has 46, four blanks are added. width_ then
    // becomes 46, as the blanks have already cleared the rest.
    if (text.size() < width_) text.append(width_ - text.size(), ' ');  // clears what a longer line left
    put("\r" + text);
    width_ = width;
    last_draw_ = now;
    visible_ = true;
    // Tells the signal handler that its message needs a line break first; needed once per open
    // line.
    if (!drawn_) note_open_error_line(true);
    drawn_ = true;
}

// Blanks out the progress line so that console text does not run into it. drawn_ stays set, so
// finish() still draws the final state and ends the line.
void progress_line::before_console()
{
    if (!visible_ || !console_on_terminal_) return;
    put("\r" + std::string(width_, ' ') + "\r");
    visible_ = false;
    width_ = 0;
}

void progress_line::attempt_completed(clock::time_point now)
{
    // Counted even when nothing is shown. The first completion draws at once, later ones only when
    // MIN_REDRAW has passed.
    completed_++;
    if (!shown_) return;
    if (!drawn_ || now - last_draw_ >= MIN_REDRAW) draw(now);
}

void progress_line::finish()
{
    if (!drawn_) return;
    // Draws once more because the last completions may have fallen within MIN_REDRAW. Clearing
    // drawn_ below makes a second call, such as the destructor's, do nothing.
    draw(clock::now());
    put("\n");
    drawn_ = false;
    visible_ = false;
    note_open_error_line(false);
}
