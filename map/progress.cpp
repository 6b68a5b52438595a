/*
 * Keeps the user informed while chromosomes are mapped. begin, stage and end each take the mutex,
 * update the shared state and, on a terminal, redraw or clear the line; on other streams end alone
 * prints. finish closes a line still standing.
 */
#include "map/progress.h"

#include <unistd.h>

namespace pmap {

progress_t::progress_t(std::FILE *f, size_t total)
    : f_(f), tty_(isatty(fileno(f)) != 0), total_(total), start_(std::chrono::steady_clock::now())
{
}

double progress_t::elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// The caller must hold m_: std::mutex is not recursive, so draw cannot lock it again. The codes in
// front return to the line's start and erase it, so a shorter text leaves no remains.
void progress_t::draw()
{
    std::fprintf(f_, "\r\033[K%zu of %zu chromosomes done; chromosome %s: %s; %.1f s", done_, total_, chr_.c_str(),
                 stage_.c_str(), elapsed());
    std::fflush(f_);
    drawn_ = true;
}

void progress_t::begin(const std::string &chr)
{
    std::lock_guard<std::mutex> lock(m_);
    chr_ = chr;
    stage_ = "starting";
    if (tty_) draw();
}

void progress_t::stage(const char *what)
{
    std::lock_guard<std::mutex> lock(m_);
    stage_ = what;
    if (tty_) draw();
}

void progress_t::end(const std::string &chr)
{
    std::lock_guard<std::mutex> lock(m_);
    done_++;
    if (tty_) {
        // Cleared, so that the chromosome's summary on standard output
        // starts a clean line; the next chromosome draws it again.
        std::fprintf(f_, "\r\033[K");
        std::fflush(f_);
        drawn_ = false;
        return;
    }
    std::fprintf(f_, "chromosome %s mapped (%zu of %zu), %.1f s elapsed\n", chr.c_str(), done_, total_, elapsed());
    std::fflush(f_);
}

void progress_t::finish()
{
    std::lock_guard<std::mutex> lock(m_);
    if (tty_ && drawn_) {
        std::fprintf(f_, "\n");
        std::fflush(f_);
    }
    drawn_ = false;
}

}  // namespace pmap
